/*
 * Takes the real processor through construction, preparation, release and a first block, then
 * checks its bus layouts, its stored patch name and the launch of an external program. Each test
 * makes its own processor with a chosen wrapper type, so no state passes between tests. Inside the
 * table-driven tests one processor serves all rows, so a row also shows that the previous call's
 * result is replaced. The launch tests swap the program's location for one in a temporary folder
 * and delete that folder at the end.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/MakeProcessor.h"
#include "support/DefunctChildren.h"
#include "support/SoftwareManagerLocation.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using kavro::test::makeProcessor;

TEST (ProcessorLifecycle, NewProcessorIsUnpreparedOnProgramZero)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (processor->getName(), "Kavro Synthesizer V1");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getNumPrograms(), 51);
    EXPECT_FALSE (processor->isPrepared());
    // The request is pending from construction on. The tests below show that both prepareToPlay
    // and releaseResources clear it.
    EXPECT_TRUE (processor->loadResetRequested.load());
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 8.0);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getSynth().getNumVoices(), 40);
    EXPECT_EQ (processor->getSynth().getNumSounds(), 1);
}

TEST (ProcessorLifecycle, PrepareReplacesUnusableSampleRatesAndSizesBlocks)
{
    // The first two fields are what the host passes in, the other three what the processor must
    // end up with. The block size has a floor of 32768, so 64 is raised to it while 65536 is kept.
    struct Case { double sampleRate; int blockSize; double preparedRate; int preparedBlock; int stride; };
    // The strides match the rate divided by 48000, rounded to even and never below 1: 192000 gives
    // 4, and 24000 gives 0.5, which rounds to 0 and is lifted to 1. Zero, negative, non-finite and
    // tiny rates fall back to 44100.
    const Case cases[] = {
        { 44100.0, 512, 44100.0, 32768, 1 },
        { 48000.0, 65536, 48000.0, 65536, 1 },
        { 96000.0, 64, 96000.0, 32768, 2 },
        { 192000.0, 64, 192000.0, 32768, 4 },
        { 120000.0, 64, 120000.0, 32768, 2 }, // 2.5 rounds to even
        { 24000.0, 64, 24000.0, 32768, 1 },
        { 0.0, 0, 44100.0, 32768, 1 },
        { -48000.0, -5, 44100.0, 32768, 1 },
        { 1.0, 512, 44100.0, 32768, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 512, 44100.0, 32768, 1 },
        { std::numeric_limits<double>::infinity(), 512, 44100.0, 32768, 1 },
    };

    // Shared by all rows on purpose: each call prepares an already prepared processor, so values
    // left from the row before would be noticed.
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    for (const auto& c : cases)
    {
        processor->prepareToPlay (c.sampleRate, c.blockSize);
        SCOPED_TRACE (c.sampleRate);
        EXPECT_TRUE (processor->isPrepared());
        EXPECT_FALSE (processor->loadResetRequested.load());
        EXPECT_DOUBLE_EQ (processor->getCurrentSampleRate(), c.preparedRate);
        // The synth keeps a sample rate of its own, so it must receive the replaced rate too, not
        // the one the host passed in.
        EXPECT_DOUBLE_EQ (processor->getSynth().getSampleRate(), c.preparedRate);
        EXPECT_EQ (processor->getMaxBlockSize(), c.preparedBlock);
        EXPECT_EQ (processor->scopeStride, c.stride);
        // Both limits follow the rate in use, not the requested one: a request of 0 gives 22050
        // and 21609, from 44100.
        EXPECT_FLOAT_EQ (processor->nyquistLimits[0], (float) (0.5 * c.preparedRate));
        EXPECT_FLOAT_EQ (processor->nyquistLimits[1], (float) (0.49 * c.preparedRate));
    }
}

TEST (ProcessorLifecycle, ReleaseWithoutPrepareStaysUnprepared)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // A host may release before it ever prepares. The call must not mark the processor as
    // prepared, yet it does clear the pending load reset.
    processor->releaseResources();
    EXPECT_FALSE (processor->isPrepared());
    EXPECT_FALSE (processor->loadResetRequested.load());

    processor->prepareToPlay (44100.0, 512);
    processor->releaseResources();
    EXPECT_FALSE (processor->isPrepared());
}

TEST (ProcessorLifecycle, UnpreparedProcessorClearsItsBuffer)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    juce::AudioBuffer<float> buffer (2, 64);
    // The buffer's memory starts uninitialised, so it is cleared first, and then one sample per
    // channel is set. Without that non-zero sample, a processBlock that left the buffer alone
    // would also pass.
    for (int ch = 0; ch < 2; ++ch)
        buffer.clear (ch, 0, 64), buffer.setSample (ch, 10, 0.5f);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    // Without a channel argument the magnitude covers both channels, so 0 means that each sample
    // was cleared.
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (ProcessorLifecycle, StandaloneFlagFollowsTheWrapperType)
{
    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    standalone->prepareToPlay (44100.0, 512);
    // Read only after prepareToPlay in both halves, so the test promises nothing about the flag
    // before that call.
    EXPECT_TRUE (standalone->getSynth().isRunningStandalone());

    auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    plugin->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (plugin->getSynth().isRunningStandalone());
}

TEST (ProcessorLifecycle, AcceptsMonoAndStereoOutputOnly)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Builds a layout with one output bus and no input bus, as the processor has no audio inputs.
    auto layoutWith = [] (juce::AudioChannelSet output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (output);
        return layout;
    };

    EXPECT_TRUE (processor->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (processor->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::createLCR())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (processor->isBusesLayoutSupported (layoutWith (juce::AudioChannelSet::disabled())));
    // Differs from the line above: here the list of output buses is empty, while there it holds
    // one disabled bus. Both must be refused.
    EXPECT_FALSE (processor->isBusesLayoutSupported (juce::AudioProcessor::BusesLayout {}));
}

TEST (ProcessorLifecycle, UserPatchInfoKeepsOnlyTheBareFileName)
{
    struct Case { const char* file; const char* stored; };
    // Both kinds of slash count as separators on every platform, and the text after the last one
    // is kept. A remainder of "." or ".." is not a file name and becomes empty, so "patches/.." is
    // stored as "".
    const Case cases[] = {
        { "Bright Lead.kavropatch", "Bright Lead.kavropatch" },
        { "", "" },
        { "C:\\Patches\\sub/Bright Lead.kavropatch", "Bright Lead.kavropatch" },
        { "/home/user/patches\\Bright Lead.kavropatch", "Bright Lead.kavropatch" },
        { "../../etc/passwd", "passwd" },
        { "..", "" },
        { ".", "" },
        { "patches/..", "" },
        { "patches\\.", "" },
    };

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    for (const auto& c : cases)
    {
        // Taken before each call, so the check is for exactly one step per call, even when the
        // stored name stays the same.
        const int before = processor->getUserPatchChangeCounter();
        processor->setUserPatchInfo ("Bright Lead", c.file, false);
        const auto [name, file] = processor->getUserPatchInfo();
        EXPECT_EQ (name, "Bright Lead");
        EXPECT_EQ (file, juce::String (c.stored)) << c.file;
        EXPECT_EQ (processor->getUserPatchChangeCounter(), before + 1);
    }
}

TEST (ProcessorLifecycle, UserPatchInfoNotifiesTheHostOnlyWhenAsked)
{
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts only changes flagged as non-parameter state, so other host updates would not
        // disturb the numbers.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++nonParameterChanges;
        }
        int nonParameterChanges = 0;
    };

    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    Listener listener;
    processor->addListener (&listener);
    // The flag affects the notification alone. The count is read straight after each call, so the
    // notification has to arrive before setUserPatchInfo returns.
    processor->setUserPatchInfo ("A", "a.kavropatch", false);
    EXPECT_EQ (listener.nonParameterChanges, 0);
    processor->setUserPatchInfo ("B", "b.kavropatch", true);
    EXPECT_EQ (listener.nonParameterChanges, 1);
    // Locals are destroyed in reverse order, so the listener goes before the processor. Without
    // this line the processor would be left with a dangling pointer.
    processor->removeListener (&listener);
}

TEST (ProcessorLifecycle, SoftwareManagerLaunchSaysWhetherItStarted)
{
    using Launch = KavroSynthesizerAudioProcessor::ManagerLaunch;
    using kavro::test::ManagerProgram;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    // Must come before the loop, which overwrites the location with test programs.
    EXPECT_EQ (SoftwareManagerLocation::get (*processor).getFullPathName(),
               "/opt/Kavro Audio/Kavro Software Manager/Kavro Software Manager");

    // Used for its unique path. Its destructor does not delete a folder's contents, hence the
    // recursive delete at the end.
    const juce::TemporaryFile folder;
    struct Case { ManagerProgram program; Launch expected; };
    const Case cases[] = {
        { ManagerProgram::absent, Launch::notInstalled },
        { ManagerProgram::notExecutable, Launch::couldNotStart },
        // Present and marked executable, but nothing the system can run: no shell steps in.
        { ManagerProgram::notAProgram, Launch::couldNotStart },
        { ManagerProgram::startable, Launch::started },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Each case gets a subfolder named after its index, so no case can find the program of an
        // earlier one.
        const auto program = kavro::test::makeManagerProgram (folder.getFile().getChildFile (juce::String ((int) i)),
                                                              cases[i].program);
        SoftwareManagerLocation::set (*processor, program);
        EXPECT_EQ (processor->launchSoftwareManager(), cases[i].expected) << i;
    }
    folder.getFile().deleteRecursively();
}

TEST (ProcessorLifecycle, TheStartedSoftwareManagerNeitherBlocksNorStaysDefunct)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const juce::TemporaryFile folder;
    const auto program = kavro::test::makeManagerProgram (folder.getFile(), kavro::test::ManagerProgram::runsForAWhile);
    SoftwareManagerLocation::set (*processor, program);
    // Stops the test if nothing was started, since the checks below would then wait for a marker
    // that never comes.
    ASSERT_EQ (processor->launchSoftwareManager(), KavroSynthesizerAudioProcessor::ManagerLaunch::started);
    // The program leaves the "ended" marker when it is done, so its absence right after the launch
    // shows that the call returned earlier.
    EXPECT_FALSE (folder.getFile().getChildFile ("ended").exists()) << "the launch waited for the manager";

    // Polls for at most 100 times 50 ms, about 5 seconds, and leaves as soon as the marker
    // appears.
    for (int i = 0; i < 100 && ! folder.getFile().getChildFile ("ended").exists(); ++i)
        juce::Thread::sleep (50);
    EXPECT_TRUE (folder.getFile().getChildFile ("started").exists());
    // The marker can appear slightly before the process itself is gone, so this leaves time for it
    // to exit and be collected.
    juce::Thread::sleep (200);
    // On POSIX systems an exited child stays defunct until its parent waits for it, so 0 means the
    // launch also takes care of that.
    EXPECT_EQ (kavro::test::countDefunctChildren(), 0);
    folder.getFile().deleteRecursively();
}

} // namespace
