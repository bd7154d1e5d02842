// The per-sample sources (every waveform, sub, noise, the sync unit with hard sync and
// ring modulation) and the audio-thread setters allocate nothing.

#include "OscillatorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocationsOnThisThread = 0;
}

// Counting replacements of the global allocation functions. They are weak so that another
// test file of this binary may bring its own; the test then checks that counting works.
__attribute__ ((weak)) void* operator new (std::size_t size)
{
    ++allocationsOnThisThread;
    if (auto* p = std::malloc (size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

__attribute__ ((weak)) void operator delete (void* p) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete (void* p, std::size_t) noexcept { std::free (p); }

using namespace kavro;
using namespace kavro::test;

TEST (OscillatorAllocation, PerSampleWorkAllocatesNothing)
{
    const auto before = allocationsOnThisThread;
    ::operator delete (::operator new (16));
    if (allocationsOnThisThread == before)
        GTEST_SKIP() << "allocation counting is not active in this binary";

    ensureOscillatorBanksBuilt();
    const auto rate = 48000.0;

    TestOscillator osc1 (true, rate), osc2 (false, rate);
    osc1.increment = incrementForHz (440.0, rate);
    osc2.increment = incrementForHz (3000.0, rate);
    osc1.character = 0.6f;
    osc2.formantLock = 0.5f;
    osc2.wavetablePosition = 0.3f;
    SyncOscillatorUnit crossMod;
    crossMod.setEnabled (true, 0.5f, 0.0);
    crossMod.prepare (rate);
    std::uint32_t noise = 1u;
    NoiseFilterState noiseFilter;
    double subPhase = 0.0;

    const auto start = allocationsOnThisThread;
    float sum = 0.0f;

    for (int waveform = 0; waveform <= 8; ++waveform)
        for (int n = 0; n < 300; ++n)
        {
            const auto phase = osc1.phase;
            const auto a = osc1.render (waveform);
            const auto b = osc2.render (clampOsc2Waveform (waveform));
            sum += crossMod.process (a, b, phase, osc1.increment, osc2.increment, waveform, 0.4, 0.8f);
            sum += renderSubOscillator (subPhase, osc1.increment, -2, n % 2 == 0);
            sum += noiseSample (noise, waveform % 4, noiseFilter);
        }

    crossMod.setEnabled (false, 0.0f, 1.0);
    crossMod.rearm (2.0);
    osc1.syncUnit->setShape (0.8f);
    osc1.syncUnit->setSyncWave (2);
    sum += osc1.syncUnit->processOscillatorSync (1.0, 0.1);

    EXPECT_EQ (allocationsOnThisThread - start, 0);
    EXPECT_TRUE (std::isfinite (sum));
}
