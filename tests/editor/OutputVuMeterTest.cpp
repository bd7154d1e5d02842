// The VU meter: segment counts, the hold and fall on a given clock, repaints only on change.

#include "EditorTestSupport.h"

using kavro::ui::OutputVuMeter;

TEST (OutputVuMeter, SegmentsForLevels)
{
    struct Case { float level; int lit; };
    for (const auto& c : { Case { 1.0f, 24 }, Case { 0.5f, 21 }, Case { 0.001f, 0 }, Case { 0.0f, 0 }, Case { 2.0f, 24 },
                           Case { 0.004f, 0 }, Case { 0.0045f, 1 }, Case { -1.0f, 0 } })
        EXPECT_EQ (kavro::ui::meterSegmentCount (c.level), c.lit) << c.level;
}

TEST (OutputVuMeter, HoldsFor200MillisecondsThenFalls)
{
    // Also across the wrap of the millisecond counter.
    for (juce::uint32 start : { 1000u, 0xffffff00u })
    {
        OutputVuMeter meter;
        meter.setLevels (1.0f, 0.5f, start);
        EXPECT_EQ (meter.getSegments(), (std::array<int, 2> { 24, 21 }));
        meter.setLevels (-1.0f, -1.0f, start + 200); // still held
        EXPECT_FLOAT_EQ (meter.getLeftLevel(), 1.0f);
        meter.setLevels (-1.0f, -1.0f, start + 201);
        EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.8f);
        meter.setLevels (-1.0f, -1.0f, start + 234);
        EXPECT_FLOAT_EQ (meter.getLeftLevel(), 0.64f);
        for (int tick = 0; tick < 200; ++tick)
            meter.setLevels (-1.0f, -1.0f, start + 300 + 33u * (juce::uint32) tick);
        EXPECT_EQ (meter.getSegments(), (std::array<int, 2> { 0, 0 }));
    }
}

TEST (OutputVuMeter, RepaintsOnlyWhenACountChanges)
{
    OutputVuMeter meter;
    meter.setBounds (0, 0, 168, 20);
    meter.setLevels (0.5f, 0.5f, 0);
    EXPECT_EQ (meter.getRepaintRequests(), 1);
    meter.setLevels (0.51f, 0.5f, 33); // the same counts
    meter.setLevels (-1.0f, -1.0f, 66); // held
    EXPECT_EQ (meter.getRepaintRequests(), 1);
    meter.setLevels (1.0f, 0.5f, 99);
    EXPECT_EQ (meter.getRepaintRequests(), 2);
    meter.setLevels (0.5f, 0.5f, 132);

    // The picture shows exactly the stored counts: 21 lit of 24, in the first two colours only.
    const auto picture = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    auto has = [&] (juce::uint32 argb) {
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 168; ++x)
                if (picture.getPixelAt (x, y).getARGB() == argb)
                    return true;
        return false;
    };
    EXPECT_TRUE (has (0xffecc15b));
    EXPECT_TRUE (has (0xffffac37));
    EXPECT_FALSE (has (0xffea6e47));
}
