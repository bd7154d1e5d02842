// Pure functions of the editor frame: the content transform, the entry clamp, the wheel
// positions, caption heights and the patch file a stored name may name.

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

using namespace kavro::ui;

// The scale is the smaller of w / 1392 and h / 1024, and the canvas is centred in what is left.
// The design origin sits 66 and 62 units inside it: at 1600 x 768 the shift is 278 + 66 * 0.75 =
// 327.5 across and 46.5 down.
TEST (ContentTransform, ScalesTheCanvasToFitAndCentresIt)
{
    struct Case { float w, h, scale, tx, ty; };
    const Case cases[] = {
        { 1044.0f, 768.0f, 0.75f, 49.5f, 46.5f },
        { 900.0f, 662.0f, 0.646484375f, (900.0f - 1392.0f * 0.646484375f) * 0.5f + 66.0f * 0.646484375f, 62.0f * 0.646484375f },
        { 2000.0f, 1471.0f, 1.4365234375f, (2000.0f - 1392.0f * 1.4365234375f) * 0.5f + 66.0f * 1.4365234375f, 62.0f * 1.4365234375f },
        { 1600.0f, 768.0f, 0.75f, 327.5f, 46.5f },
    };
    for (const auto& c : cases)
    {
        const auto t = contentTransformFor (c.w, c.h);
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_FLOAT_EQ (t.mat00, c.scale);
        EXPECT_FLOAT_EQ (t.mat11, c.scale);
        EXPECT_FLOAT_EQ (t.mat02, c.tx);
        EXPECT_FLOAT_EQ (t.mat12, c.ty);
    }
    // The design origin lands at the translation.
    auto p = juce::Point<float> (0.0f, 0.0f).transformedBy (contentTransformFor (1044.0f, 768.0f));
    EXPECT_EQ (p, juce::Point<float> (49.5f, 46.5f));
}

TEST (ContentTransform, EntryIsPulledInsideAnEightPixelMargin)
{
    struct Case { juce::Rectangle<int> in, out; };
    // Size is cut first, then position. A width of 200 at x 950 must end by 1044 - 8 = 1036, so it
    // moves to 836; a width of 1100 shrinks to 1044 - 16 = 1028 and starts at 8.
    const Case cases[] = {
        { { 950, 100, 200, 50 }, { 836, 100, 200, 50 } },
        { { 100, 100, 1100, 50 }, { 8, 100, 1028, 50 } },
        { { 3, 100, 200, 50 }, { 8, 100, 200, 50 } },
        { { 100, 2, 200, 900 }, { 100, 8, 200, 752 } },
        { { 400, 300, 200, 100 }, { 400, 300, 200, 100 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clampEntryBounds (c.in, 1044, 768), c.out) << c.in.toString();
    // A window smaller than the margins leaves nothing negative.
    EXPECT_EQ (clampEntryBounds ({ 20, 20, 50, 50 }, 10, 10), juce::Rectangle<int> (8, 8, 0, 0));
}

// The two halves have different lengths: 8192 steps below the centre and 8191 above. Dividing the
// upper half by 8192 would stop just short of 1.0 at 16383.
TEST (Wheels, ProcessorValuesBecomeWheelPositions)
{
    struct Case { int value; double position; };
    for (const auto& c : { Case { 8192, 0.0 }, Case { 0, -1.0 }, Case { 16383, 1.0 }, Case { 4096, -0.5 } })
        EXPECT_DOUBLE_EQ (pitchWheelPosition (c.value), c.position) << c.value;
    EXPECT_DOUBLE_EQ (modWheelPosition (127), 1.0);
    EXPECT_DOUBLE_EQ (modWheelPosition (0), 0.0);
}

// Sizes of 10.5 and below come out as 11.5, those from 11 up to 12 as 12, and larger ones
// unchanged.
TEST (Captions, SmallSizesAreRaisedToStayLegible)
{
    struct Case { float size, height; };
    for (const auto& c : { Case { 9.0f, 11.5f }, Case { 9.5f, 11.5f }, Case { 10.5f, 11.5f }, Case { 11.0f, 12.0f },
                           Case { 11.5f, 12.0f }, Case { 12.0f, 12.0f }, Case { 13.0f, 13.0f }, Case { 16.0f, 16.0f },
                           Case { 24.0f, 24.0f } })
        EXPECT_FLOAT_EQ (captionFontHeight (c.size), c.height) << c.size;
}

TEST (UserPatchFile, OnlyAFileDirectlyInsideThePatchFolder)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("User Patches");
    // A leading "~" is a name here, never the home folder.
    for (const char* name : { "~", "~Pad", "Pad.kavropatch", "Bright Lead" })
    {
        const auto f = userPatchFileFor (folder, name);
        EXPECT_EQ (f.getParentDirectory(), folder) << name;
        // The name is kept letter for letter, with no extension added to names that lack one.
        EXPECT_EQ (f.getFileName(), juce::String (name)) << name;
        EXPECT_NE (f, juce::File::getSpecialLocation (juce::File::userHomeDirectory)) << name;
    }
    // An empty name or a dot would mean the folder itself, and the others would lead out of it or
    // below it. Each is refused with an empty File, which callers can test for. The last name
    // contains a single backslash.
    for (const char* name : { "", ".", "..", "../Pad", "sub/Pad", "/etc/passwd", "a\\b" })
        EXPECT_EQ (userPatchFileFor (folder, name), juce::File()) << name;
}
