// When the oscillator banks get built: at the first voice preparation, once, however many
// threads prepare at the same time; never when a voice is built and never by a reader.
// Each case runs in a fresh process, where nothing has built the banks yet.

#include "OscillatorTestSupport.h"

#include "voice/BasicSynthVoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace kavro;
using namespace kavro::test;

// Each result is folded into ok and leaves the child as its exit code, because the parent process
// sees only the exit status and not expectations that fail in the child.
TEST (OscillatorBanksDeathTest, AreBuiltAtTheFirstPreparationAndSilentBefore)
{
    // The threadsafe style re-executes the test binary for the child. A plain fork would inherit
    // banks that earlier tests had built in this process, and the null checks would fail.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            FormantLockReadState state;
            const auto inc = kTwoPi * 0.01;
            auto ok = getWavetableBank() == nullptr && getFormantLockBank() == nullptr;

            {
                BasicSynthVoice voice (0, nullptr);
                SyncOscillatorUnit unit;
                ok = ok && getWavetableBank() == nullptr && getFormantLockBank() == nullptr;
                ok = ok && osc1WavetableSample (1.0, inc, 0.5f) == 0.0f;
                ok = ok && osc2WavetableSample (1.0, inc, 48000.0, 0.5f, 0.5f, state) == 0.0f;
                ok = ok && getWavetableBank() == nullptr;

                voice.prepareVoice (48000.0, 512, 2);
            }

            ok = ok && getWavetableBank() != nullptr && getFormantLockBank() != nullptr;
            ok = ok && osc1WavetableSample (1.0, inc, 0.5f) != 0.0f;
            ok = ok && osc2WavetableSample (1.0, inc, 48000.0, 0.5f, 1.0f, state) != 0.0f;
            std::_Exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// Six threads race for the first build. Whoever wins, they must all see the same two pointers, and
// one more call afterwards must leave the wavetable pointer unchanged.
TEST (OscillatorBanksDeathTest, ConcurrentFirstPreparationsBuildOneSetOfBanks)
{
    // The fresh process matters here too: with inherited banks the threads would have nothing to
    // race for.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            constexpr int numThreads = 6;
            std::vector<const WavetableBank*> seen ((size_t) numThreads);
            std::vector<const FormantLockBank*> seenFormant ((size_t) numThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < numThreads; ++t)
                threads.emplace_back ([&, t] {
                    // The call may return only once the banks can be read, also in a thread that
                    // lost the race. Returning early would let that thread record null and fail
                    // the comparison with seen[0].
                    ensureOscillatorBanksBuilt();
                    // The vectors are sized before the threads start and each thread writes only
                    // element t, so no lock is needed. The joins make the values visible to the
                    // checks.
                    seen[(size_t) t] = getWavetableBank();
                    seenFormant[(size_t) t] = getFormantLockBank();
                });
            for (auto& thread : threads)
                thread.join();

            auto ok = seen[0] != nullptr && seenFormant[0] != nullptr;
            for (int t = 0; t < numThreads; ++t)
                ok = ok && seen[(size_t) t] == seen[0] && seenFormant[(size_t) t] == seenFormant[0];
            ensureOscillatorBanksBuilt();
            ok = ok && getWavetableBank() == seen[0];
            std::_Exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
