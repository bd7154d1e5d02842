// Frequency responses of the four filter models as a voice runs them, the
// coefficient cutoff at low sample rates, and the drive-compensation memo.

#include "VoiceTestHarness.h"

#include "voice/VoiceFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace kavro;

namespace
{
// Feeds a single voice's filter section directly and compares measured gains, cached values or raw
// samples with fixed expectations. A FilterSetup names the case; FilterRig turns it into voice
// settings, prepares the voice and begins one block, after which process() yields one sample per
// call. gainDb measures one frequency through process(), and slopePerOctave and peakAround are
// built on gainDb. Successive measurements on one rig share its filter memory, so they lean on the
// settling time in gainDb. A test that changes settings later and needs new block values calls
// beginBlock() again.
constexpr double kTwoPi = 6.283185307179586476925;

// The tests fill this by position, as in { model, 0, cutoff, 0.05f, 1.0f }, so the order of the
// fields is part of its use.
struct FilterSetup
{
    FilterModel model = FilterModel::Ladder24;
    int response = 0; // State 12: 0 LP, 1 BP, 2 HP
    float cutoffHz = 1000.0f;
    float resonance = 0.05f;
    float drive = 1.0f;
};

// Labels a failing case, for example "Ladder24 fc 400 res 0.050000" or "State12BP fc 1000 res
// 0.050000". The model's enumerator value indexes the table, so the table must keep the order of
// FilterModel, and a new model needs a new entry.
std::string nameOf (const FilterSetup& s)
{
    static const char* const models[] = { "Ladder24", "Ladder12", "Ota24", "State12" };
    static const char* const responses[] = { "LP", "BP", "HP" };
    return std::string (models[(int) s.model]) + (s.model == FilterModel::State12 ? responses[s.response] : "")
         + " fc " + std::to_string ((int) s.cutoffHz) + " res " + std::to_string (s.resonance);
}

// A prepared voice whose filter section is fed directly, one sample at a
// time, as the render does it (coefficient cadence, then the filter section).
class FilterRig
{
public:
    // The settings go in before prepareVoice, and the tests count on cutoff, resonance and drive
    // standing at their values from the first block on: several read the coefficient cache or the
    // memo without processing a sample.
    FilterRig (double sampleRate, const FilterSetup& setup) : rate (sampleRate), voice (0, nullptr)
    {
        auto settings = voicetest::defaultSettings();
        settings[settingCutoff] = setup.cutoffHz;
        settings[settingResonance] = setup.resonance;
        settings[settingFilterModel] = (float) setup.model;
        settings[settingSvfResponse] = (float) setup.response;
        settings[settingDrive] = setup.drive;
        settings[settingFilterEnvAmount] = 0.0f; // the setting alone decides the cutoff
        voice.setVoiceParameters (settings);
        voice.prepareVoice (sampleRate, voicetest::kBlockSize, 2);
        beginBlock();
    }

    void beginBlock()
    {
        // The drive is taken from the ramp's target, which equals the running value only once the
        // ramp has arrived. A test with a moving drive therefore overwrites the rig's drive before
        // each sample.
        block = voice.beginFilterBlock();
        drive = filterDriveFrom (VoiceAccess::driveAmountSmoothed (voice).getTarget(),
                                 VoiceAccess::analogValues (voice).shape[shapeG4]);
    }

    float process (float x)
    {
        // The coefficients step first, so the sample is filtered with the values of its own step.
        // Swapping the two calls would run the first sample on coefficients that have not been
        // stepped.
        voice.stepFilterCoefficients (0.0f, filterRampsIdle, 0.0f);
        return voice.filterSectionSample (x, drive, 1.0f, block);
    }

    // Gain in dB of the fundamental of a steady sine of frequency hz (a
    // multiple of 5 Hz, so the 0.2 s window holds whole cycles).
    double gainDb (double hz, float amplitude)
    {
        // The first quarter second is thrown away, which lets the onset of the sine and the
        // remains of an earlier measurement die down. At 48 kHz that is 12000 samples, followed by
        // a window of 9600.
        const int settle = (int) (0.25 * rate);
        const int window = (int) (0.2 * rate);
        const double w = kTwoPi * hz / rate;
        double s = 0.0, c = 0.0;
        for (int n = 0; n < settle + window; ++n)
        {
            const double angle = w * (double) n;
            const float y = process (amplitude * (float) std::sin (angle));
            if (n >= settle)
            {
                // Correlating with sine and cosine picks out the fundamental whatever its phase
                // shift; over whole cycles, harmonics and any constant offset sum to nearly
                // nothing.
                s += (double) y * std::sin (angle);
                c += (double) y * std::cos (angle);
            }
        }
        // An output of amplitude A over N samples gives sqrt(s² + c²) = A · N / 2, hence the
        // factor 2 / N.
        const double magnitude = 2.0 * std::sqrt (s * s + c * c) / (double) window;
        // The floor turns total silence into -240 dB instead of minus infinity, so differences of
        // two gains stay finite.
        return 20.0 * std::log10 (std::max (magnitude / (double) amplitude, 1.0e-12));
    }

    double rate;
    BasicSynthVoice voice;
    // Stays as the last beginBlock() left it, however many samples run, unless a test edits it by
    // hand.
    FilterBlockValues block;
    float drive = 0.0f;
    // Handed on to the coefficient step as it stands. The rig does not work it out, so a test that
    // starts a ramp must clear it.
    bool filterRampsIdle = true;
};

constexpr float kSmallSignal = 0.02f; // keeps the ladder's own saturation out of the picture

// Divides the gain difference by the distance in octaves: from 4 fc to 8 fc this is log2(2) = 1,
// from 2 fc to 8 fc it would be 2. A falling response gives a negative slope. C++ leaves open
// which of the two gains is measured first.
double slopePerOctave (FilterRig& rig, double fromHz, double toHz)
{
    return (rig.gainDb (toHz, kSmallSignal) - rig.gainDb (fromHz, kSmallSignal)) / std::log2 (toHz / fromHz);
}

// Largest gain over a sixth-octave grid from fc / 2 to 2 fc.
struct Peak
{
    // Lies far below the -240 dB floor of gainDb, so the first grid point is taken in any case.
    double gainDb = -1.0e9;
    double hz = 0.0;
};

Peak peakAround (FilterRig& rig, double cutoffHz)
{
    Peak peak;
    for (int k = -6; k <= 6; ++k)
    {
        // Rounding to 5 Hz meets gainDb's need for whole cycles. With a cutoff of 1000 Hz, k = 1
        // gives 1122.46 Hz, which becomes 1120 Hz.
        const double hz = 5.0 * std::round (cutoffHz * std::pow (2.0, k / 6.0) / 5.0);
        const double g = rig.gainDb (hz, kSmallSignal);
        if (g > peak.gainDb)
            peak = { g, hz };
    }
    return peak;
}

// Deterministic noise in -1..1.
struct TestNoise
{
    // Each instance starts from the same state, so every run of a test sees the same samples.
    std::uint32_t state = 0x2545F491u;
    float next()
    {
        // The unsigned arithmetic wraps modulo 2^32 by definition, which keeps the sequence the
        // same on each platform.
        state = state * 1664525u + 1013904223u;
        // State 0 maps to -1 and state 2^31 to 0; the largest state lands just under 1 and rounds
        // to 1 as a float.
        return (float) ((double) state / 2147483648.0 - 1.0);
    }
};

constexpr FilterModel kAllModels[] = { FilterModel::Ladder24, FilterModel::Ladder12, FilterModel::Ota24,
                                       FilterModel::State12 };
} // namespace


//==============================================================================
// Responses

namespace
{
// slopeFrom, slopeTo and passband are multiples of the cutoff.
struct ResponseCase
{
    FilterModel model;
    int response;
    double slopeFrom;
    double slopeTo;
    // Positive where the gain rises with frequency, as on the lower skirt of the band-pass.
    double expectedSlopeDb; // per octave
    double passband;        // where the gain is near 0 dB (0: no such band)
};

// One pole is worth about 6 dB per octave. The four-pole models thus fall by 24 and the two-pole
// ones by 12, while the band-pass spends one pole on each side. Slopes are taken two to three
// octaves from the cutoff, clear of the bend around it.
constexpr ResponseCase kResponseCases[] = {
    { FilterModel::Ladder24, 0, 4.0, 8.0, -24.0, 0.125 },
    { FilterModel::Ladder12, 0, 4.0, 8.0, -12.0, 0.125 },
    { FilterModel::Ota24, 0, 4.0, 8.0, -24.0, 0.125 },
    { FilterModel::State12, 0, 4.0, 8.0, -12.0, 0.125 },
    { FilterModel::State12, 1, 0.125, 0.25, 6.0, 0.0 },  // band-pass skirt below the centre
    { FilterModel::State12, 1, 4.0, 8.0, -6.0, 0.0 },    // and above it
    { FilterModel::State12, 2, 0.125, 0.25, 12.0, 8.0 }, // high-pass
};

constexpr float kCutoffs[] = { 400.0f, 1000.0f };
} // namespace

TEST (FilterResponse, SlopesAndPassbandOfEveryModelAtTwoCutoffs)
{
    for (const auto& c : kResponseCases)
    {
        for (float cutoff : kCutoffs)
        {
            const FilterSetup setup { c.model, c.response, cutoff, 0.05f, 1.0f };
            SCOPED_TRACE (nameOf (setup));
            FilterRig rig (48000.0, setup);

            // The tolerance grows with the slope: -24 accepts -29.8 to -18.2 and -12 accepts -15.4
            // to -8.6, so a two-pole response cannot pass for a four-pole one.
            EXPECT_NEAR (slopePerOctave (rig, c.slopeFrom * cutoff, c.slopeTo * cutoff), c.expectedSlopeDb,
                         0.2 * std::abs (c.expectedSlopeDb) + 1.0);
            if (c.passband > 0.0)
            {
                EXPECT_NEAR (rig.gainDb (c.passband * cutoff, kSmallSignal), 0.0, 1.0);
            }
        }
    }
}

TEST (FilterResponse, FourPoleModelsFallTwiceAsSteeplyAsTwoPoleModels)
{
    for (float cutoff : kCutoffs)
    {
        // Indexed by the enumerator value, so the four models must number 0 to 3.
        double slopes[4] {};
        for (auto model : kAllModels)
        {
            FilterRig rig (48000.0, { model, 0, cutoff, 0.05f, 1.0f });
            slopes[(int) model] = slopePerOctave (rig, 4.0 * cutoff, 8.0 * cutoff);
        }

        SCOPED_TRACE (cutoff);
        for (auto fourPole : { FilterModel::Ladder24, FilterModel::Ota24 })
            for (auto twoPole : { FilterModel::Ladder12, FilterModel::State12 })
            {
                // Both slopes are negative, so the ratio is positive and ideally 2. This is
                // tighter than the absolute check: -18.2 against -15.4 would pass there, yet the
                // ratio is only 1.18.
                const double ratio = slopes[(int) fourPole] / slopes[(int) twoPole];
                EXPECT_GT (ratio, 1.6);
                EXPECT_LT (ratio, 2.6);
            }
    }
}

TEST (FilterResponse, ResonancePeaksAtTheCutoff)
{
    // Lowest resonance: no peak above the passband; full resonance: a clear
    // peak close to the cutoff (the band-pass output peaks at its centre anyway).
    struct Case
    {
        int response;
        float resonance;
        double minPeakAboveDb;
        double maxPeakAboveDb;
    };
    const Case cases[] = { { 0, 0.05f, -20.0, 2.0 }, { 0, 1.0f, 15.0, 40.0 } };

    for (auto model : kAllModels)
        for (const auto& c : cases)
            for (float cutoff : kCutoffs)
            {
                const FilterSetup setup { model, c.response, cutoff, c.resonance, 1.0f };
                SCOPED_TRACE (nameOf (setup));
                FilterRig rig (48000.0, setup);

                // Three octaves below the cutoff, at 50 and 125 Hz. The peak is judged against
                // this gain of the same rig, so a level shift common to both does not count as
                // resonance.
                const double passband = rig.gainDb (cutoff / 8.0, kSmallSignal);
                const auto peak = peakAround (rig, cutoff);
                EXPECT_GE (peak.gainDb - passband, c.minPeakAboveDb);
                EXPECT_LE (peak.gainDb - passband, c.maxPeakAboveDb);
                // At the lowest resonance the largest grid value is just the flattest spot of the
                // response, so its frequency says nothing about the cutoff.
                if (c.resonance >= 1.0f)
                {
                    // The grid steps by a factor of 1.122. A limit of 1.5 lets the peak sit up to
                    // three steps (1.41) from the cutoff and rejects four (1.59).
                    EXPECT_GT (peak.hz, cutoff / 1.5);
                    EXPECT_LT (peak.hz, cutoff * 1.5);
                }
            }

    // The state-variable band-pass narrows with resonance around the same centre.
    for (float cutoff : kCutoffs)
    {
        FilterRig wide (48000.0, { FilterModel::State12, 1, cutoff, 0.05f, 1.0f });
        FilterRig narrow (48000.0, { FilterModel::State12, 1, cutoff, 1.0f, 1.0f });
        // The drop over the octave above the centre measures the width: the narrower the band, the
        // larger the drop.
        const double wideDrop = wide.gainDb (cutoff, kSmallSignal) - wide.gainDb (2.0 * cutoff, kSmallSignal);
        const double narrowDrop = narrow.gainDb (cutoff, kSmallSignal) - narrow.gainDb (2.0 * cutoff, kSmallSignal);
        EXPECT_GT (narrowDrop, wideDrop + 10.0);
        // Allows one grid step of error and no more: at 1000 Hz the neighbour is 1120 Hz, within
        // 130 Hz, and the next is 1260 Hz.
        EXPECT_NEAR (peakAround (narrow, cutoff).hz, cutoff, 0.13 * cutoff);
    }
}

TEST (FilterResponse, FullResonancePeakIsEachModelsOwn)
{
    // Peak gain over the input at full resonance, 1 kHz cutoff, 48 kHz: each
    // model's own figure, so a weaker or stronger resonance law shows.
    struct Case
    {
        FilterModel model;
        int response;
        double peakDb;
    };
    const Case cases[] = {
        { FilterModel::Ladder24, 0, 28.5 }, { FilterModel::Ladder12, 0, 27.3 }, { FilterModel::Ota24, 0, 21.5 },
        { FilterModel::State12, 0, 19.6 },  { FilterModel::State12, 1, 19.6 },  { FilterModel::State12, 2, 19.6 },
    };

    for (const auto& c : cases)
    {
        const FilterSetup setup { c.model, c.response, 1000.0f, 1.0f, 1.0f };
        SCOPED_TRACE (nameOf (setup));
        FilterRig rig (48000.0, setup);
        // Three dB keeps Ladder24 (28.5) apart from Ota24 (21.5), but not from Ladder12 (27.3).
        EXPECT_NEAR (peakAround (rig, 1000.0f).gainDb, c.peakDb, 3.0);
    }
}

TEST (FilterResponse, GainAtTheCutoffHoldsInTheTopOctaves)
{
    // The state-variable models prewarp their cutoff, so near a quarter of the
    // sample rate the gain at the cutoff is still the one at 1 kHz. The ladder
    // maps its cutoff without prewarp: its gain at the cutoff falls as the
    // cutoff rises, and its figures stand here as numbers.
    constexpr double kRates[] = { 44100.0, 48000.0 };
    constexpr float kTopCutoffs[] = { 9000.0f, 11000.0f };
    struct Case
    {
        FilterModel model;
        int response;
        bool prewarped;
        // The prewarped models leave this at zero; it is not read for them, as they are held to
        // their own 1 kHz figure.
        double ladderDb[2][2]; // [rate][cutoff], dB at the cutoff
    };
    const Case cases[] = {
        { FilterModel::Ladder24, 0, false, { { -11.13, -12.77 }, { -10.61, -11.99 } } },
        { FilterModel::Ladder12, 0, false, { { -3.67, -4.55 }, { -3.39, -4.14 } } },
        { FilterModel::Ota24, 0, true, {} },
        { FilterModel::State12, 0, true, {} },
        { FilterModel::State12, 1, true, {} },
        { FilterModel::State12, 2, true, {} },
    };

    for (const auto& c : cases)
        for (int r = 0; r < 2; ++r)
        {
            FilterRig atOneKilohertz (kRates[r], { c.model, c.response, 1000.0f, 0.05f, 1.0f });
            // Measured at the same sample rate as the top cutoffs it is compared with, on a rig of
            // its own.
            const double ownFigureDb = atOneKilohertz.gainDb (1000.0, kSmallSignal);

            for (int k = 0; k < 2; ++k)
            {
                const FilterSetup setup { c.model, c.response, kTopCutoffs[k], 0.05f, 1.0f };
                SCOPED_TRACE (nameOf (setup) + " at " + std::to_string ((int) kRates[r]));
                FilterRig rig (kRates[r], setup);
                // For Ladder24 at 48 kHz and 11 kHz, r and k are both 1, which selects -11.99 dB.
                EXPECT_NEAR (rig.gainDb (kTopCutoffs[k], kSmallSignal), c.prewarped ? ownFigureDb : c.ladderDb[r][k],
                             0.5);
            }
        }
}

//==============================================================================
// Coefficient cutoff and sample rate

TEST (FilterCoefficients, TopCutoffStaysStableAtLowSampleRates)
{
    for (double rate : { 22050.0, 32000.0 })
        for (auto model : kAllModels)
            for (float resonance : { 0.05f, 1.0f })
            {
                const FilterSetup setup { model, 0, 20000.0f, resonance, 1.0f };
                SCOPED_TRACE (nameOf (setup) + " at " + std::to_string ((int) rate));
                FilterRig rig (rate, setup);

                // The cutoff is held at 0.49 of the rate: 10804.5 Hz at 22.05 kHz and 15680 Hz at
                // 32 kHz, both below the 20 kHz asked for.
                EXPECT_FLOAT_EQ (VoiceAccess::coefficientCache (rig.voice)[0], (float) (0.49 * rate));

                TestNoise noise;
                float peak = 0.0f;
                bool finite = true;
                for (int n = 0; n < (int) rate; ++n)
                {
                    const float y = rig.process (0.5f * noise.next());
                    // Tracked apart from the peak because std::max (peak, NaN) returns peak, so a
                    // NaN would slip through the level check.
                    finite = finite && std::isfinite (y);
                    peak = std::max (peak, std::abs (y));
                }
                EXPECT_TRUE (finite);
                EXPECT_LT (peak, 20.0f);
            }
}

TEST (FilterCoefficients, TopCutoffIsUnchangedFrom44100Up)
{
    for (double rate : voicetest::kSampleRates)
        for (auto model : kAllModels)
        {
            FilterRig rig (rate, { model, 0, 20000.0f, 0.05f, 1.0f });
            // At 44.1 kHz the limit is 0.49 × 44100 = 21609 Hz, above the top cutoff, so the
            // setting must come through exactly.
            EXPECT_EQ (VoiceAccess::coefficientCache (rig.voice)[0], 20000.0f);
        }
}

TEST (FilterCoefficients, PreparationAtALowerRateRecomputesTheStagesAtOnce)
{
    // Prepared first at 96 kHz with the top cutoff, then at 22.05 kHz: the
    // stages must not keep (or recompute from) the old cutoff.
    for (auto model : { FilterModel::Ota24, FilterModel::State12 })
    {
        FilterRig rig (96000.0, { model, 0, 20000.0f, 0.5f, 1.0f });
        // No block is begun and no sample processed after this, so the checks below see what
        // preparation alone leaves behind.
        rig.voice.prepareVoice (22050.0, voicetest::kBlockSize, 2);

        const float expectedHz = (float) (0.49 * 22050.0);
        EXPECT_FLOAT_EQ (VoiceAccess::coefficientCache (rig.voice)[0], expectedHz);
        // State12 runs on stage A alone; Ota24 gets its four poles from stages A and B, so both
        // must be recomputed.
        std::vector<StateVariableStage*> stages { &VoiceAccess::svfStageA (rig.voice) };
        if (model == FilterModel::Ota24)
            stages.push_back (&VoiceAccess::svfStageB (rig.voice));
        for (auto* stage : stages)
        {
            EXPECT_FLOAT_EQ (stage->cutoff, expectedHz);
            // The usual prewarp tan(pi · fc / rate) turns negative above half the rate: 20 kHz at
            // 22.05 kHz gives about -0.30. A positive value shows that the limited cutoff was
            // used.
            EXPECT_GT (stage->g, 0.0f);
            EXPECT_TRUE (std::isfinite (stage->g));
        }
    }
}

TEST (FilterCoefficients, ModulatedCutoffFollowsKeyEnvelopeAndAccent)
{
    struct Case
    {
        const char* name;
        float cutoffHz;
        int note;
        float keyTracking;
        EnvelopeStage stage;
        float envelope;
        float sustain;
        float amount;
        float accent;
        float expectedHz;
    };
    // A full envelope opens by four octaves (100 to 1600 Hz), and the attack adds 0.75 octave.
    // Half the envelope at amount -1 closes by two octaves, 1600 to 400 Hz. Accent multiplies by 1
    // + 0.75 · accent: 0.5 gives 1375 Hz, while 12000 × 1.75 = 21000 Hz stops at 20000. Key
    // tracking counts from note 60; note 0 would take 40 Hz down to 1.25 Hz, but 40 holds.
    const Case cases[] = {
        { "key factor below the floor", 40.0f, 0, 1.0f, EnvelopeStage::Idle, 0.0f, 1.0f, 0.0f, 0.0f, 40.0f },
        { "key tracking up an octave", 1000.0f, 72, 1.0f, EnvelopeStage::Idle, 0.0f, 1.0f, 0.0f, 0.0f, 2000.0f },
        { "attack peak with overshoot", 100.0f, 60, 0.0f, EnvelopeStage::Attack, 1.0f, 0.0f, 1.0f, 0.0f,
          100.0f * std::exp2 (4.75f) },
        { "sustain has no overshoot", 100.0f, 60, 0.0f, EnvelopeStage::Sustain, 1.0f, 0.0f, 1.0f, 0.0f, 1600.0f },
        { "negative amount closes", 1600.0f, 60, 0.0f, EnvelopeStage::Sustain, 0.5f, 0.5f, -1.0f, 0.0f, 400.0f },
        { "accent opens", 1000.0f, 60, 0.0f, EnvelopeStage::Idle, 0.0f, 1.0f, 0.0f, 0.5f, 1375.0f },
        { "accent stops at the top", 12000.0f, 60, 0.0f, EnvelopeStage::Idle, 0.0f, 1.0f, 0.0f, 1.0f, 20000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilterRig rig (48000.0, { FilterModel::Ladder24, 0, c.cutoffHz, 0.05f, 1.0f });
        auto& voice = rig.voice;
        auto settings = voicetest::defaultSettings();
        settings[settingCutoff] = c.cutoffHz;
        settings[settingKeyTracking] = c.keyTracking;
        // The amount under test goes to modulatedCutoff as an argument, so the setting stays at
        // zero.
        settings[settingFilterEnvAmount] = 0.0f;
        voice.setVoiceParameters (settings);
        // Note and envelope state are written directly, without a note start, so that each case
        // controls exactly what the formula sees.
        VoiceAccess::currentNote (voice) = c.note;
        voice.computeMixerGain();
        auto& envelope = VoiceAccess::filterEnvelope (voice);
        envelope.stage = c.stage;
        envelope.sustainLevel = c.sustain;
        envelope.sustainShiftSmoothed = 0.0f;

        EXPECT_NEAR (voice.modulatedCutoff (c.envelope, c.cutoffHz, c.amount, c.accent), c.expectedHz,
                     1.0e-4 * c.expectedHz);
    }
}

//==============================================================================
// Drive compensation of the ladder models

TEST (DriveCompensation, LoudnessAtTheCornersOfDriveAndResonance)
{
    struct Case
    {
        float drive;
        float resonance;
        float expectedDb;
    };
    // The cut grows with the square of the drive: half drive gives -5.5 × 0.25 = -1.375 dB. It
    // vanishes at full resonance and at zero drive.
    const Case cases[] = { { 1.0f, 0.05f, -5.5f }, { 1.0f, 1.0f, 0.0f }, { 0.0f, 0.05f, 0.0f }, { 0.5f, 0.05f, -1.375f } };
    for (const auto& c : cases)
        EXPECT_NEAR (20.0 * std::log10 (ladderCompensationGain (c.drive, c.resonance)), c.expectedDb, 1.0e-4);
}

TEST (DriveCompensation, MemoRefreshesAtEveryBlockStartWhileDriveAndResonanceHoldStill)
{
    FilterRig rig (48000.0, { FilterModel::Ladder24, 0, 1000.0f, 0.05f, 8.0f });
    // A reference, not a copy: the checks after the second block start read the refreshed memo
    // through it.
    const auto& memo = VoiceAccess::ladderCompensationCache (rig.voice);

    // The rig's first block start filled it.
    ASSERT_TRUE (memo.valid);
    EXPECT_EQ (memo.driveKey, 1.0f);
    EXPECT_EQ (memo.resonanceKey, 0.05f);
    EXPECT_TRUE (rig.block.compensationFixed);
    EXPECT_EQ (rig.block.compensation, ladderCompensationGain (1.0f, 0.05f));

    // A stale memo is refreshed by the next block start alone, before any sample.
    VoiceAccess::ladderCompensationCache (rig.voice) = { 0.25f, 0.5f, 0.5f, true };
    // The planted memo claims to be valid, so looking at the flag alone would keep its wrong
    // value; the keys have to be compared or the value recomputed.
    rig.beginBlock();
    EXPECT_EQ (memo.driveKey, 1.0f);
    EXPECT_EQ (memo.value, ladderCompensationGain (1.0f, 0.05f));

    // The state-variable models leave it alone.
    FilterRig ota (48000.0, { FilterModel::Ota24, 0, 1000.0f, 0.05f, 8.0f });
    EXPECT_FALSE (VoiceAccess::ladderCompensationCache (ota.voice).valid);
}

TEST (DriveCompensation, MemoIsLeftAloneWhileDriveOrResonanceRamps)
{
    struct Case
    {
        const char* name;
        int setting;
        float newValue;
    };
    const Case cases[] = { { "drive", settingDrive, 4.0f }, { "resonance", settingResonance, 0.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilterRig rig (48000.0, { FilterModel::Ladder12, 0, 1000.0f, 0.05f, 8.0f });
        // Copied by value, as the live memo is read again after the ramp for comparison.
        const auto before = VoiceAccess::ladderCompensationCache (rig.voice);

        auto settings = voicetest::defaultSettings();
        settings[settingCutoff] = 1000.0f;
        settings[settingResonance] = 0.05f;
        settings[settingFilterModel] = (float) FilterModel::Ladder12;
        settings[settingDrive] = 8.0f;
        settings[settingFilterEnvAmount] = 0.0f;
        // The settings above repeat the rig's own, so this one entry is the only filter setting
        // that starts to move.
        settings[(size_t) c.setting] = c.newValue;
        rig.voice.setVoiceParameters (settings);

        rig.beginBlock();
        rig.filterRampsIdle = false;
        EXPECT_FALSE (rig.block.compensationFixed);

        auto& driveRamp = VoiceAccess::driveAmountSmoothed (rig.voice);
        for (int n = 0; n < 64; ++n)
        {
            // Advances the drive ramp one step per sample, since beginBlock() supplied only its
            // target.
            rig.drive = filterDriveFrom (driveRamp.nextValue(), 1.0f);
            rig.process (0.1f);
        }

        const auto after = VoiceAccess::ladderCompensationCache (rig.voice);
        EXPECT_EQ (after.valid, before.valid);
        EXPECT_EQ (after.value, before.value);
        EXPECT_EQ (after.driveKey, before.driveKey);
        EXPECT_EQ (after.resonanceKey, before.resonanceKey);
    }
}

TEST (FilterSection, BlockValuesGiveTheSamplesOfThePerSampleFormulas)
{
    // Gains, clip and the memoised compensation hoisted out of the call must
    // reproduce the per-sample formulas bit for bit.
    for (auto model : kAllModels)
        for (int response = 0; response < (model == FilterModel::State12 ? 3 : 1); ++response)
            for (float cutoff : { 800.0f, 19500.0f })
            {
                const FilterSetup setup { model, response, cutoff, 0.1f, 5.5f };
                SCOPED_TRACE (nameOf (setup));
                FilterRig hoisted (48000.0, setup);
                FilterRig perSample (48000.0, setup);
                // If the stage values were not fixed for the block, both rigs would take the same
                // path and the comparison would prove nothing.
                ASSERT_TRUE (hoisted.block.stageFixed);
                // Clearing the two flags sends this rig through the per-sample formulas;
                // everything else about the rigs is equal.
                perSample.block.stageFixed = false;
                perSample.block.compensationFixed = false;

                TestNoise noise;
                for (int n = 0; n < 4096; ++n)
                {
                    const float x = 0.7f * noise.next();
                    // Stops at the first difference, because the filter memories diverge from
                    // there and later samples would only repeat the failure.
                    ASSERT_EQ (hoisted.process (x), perSample.process (x)) << "sample " << n;
                }
            }
}
