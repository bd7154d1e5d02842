// The design rectangles: repeated geometry against the layout's own examples, and every
// child placed at its rectangle, whatever the window size.

#include "EditorTestSupport.h"

using namespace kavro::layout;
using namespace kavro::test;

namespace
{
std::string str (Rect r)
{
    return "(" + std::to_string (r.x) + ", " + std::to_string (r.y) + ", " + std::to_string (r.w) + ", " + std::to_string (r.h) + ")";
}
#define EXPECT_RECT(actual, ...) EXPECT_EQ (str (actual), str (Rect { __VA_ARGS__ }))
} // namespace

TEST (EditorLayout, RepeatedGeometry)
{
    EXPECT_RECT (mainCaption (0), 612, 134, 76, 16);
    EXPECT_RECT (mainKnob (7), 1158, 150, 48, 42);
    EXPECT_RECT (macroCaption (1), 44, 607, 105, 16);
    EXPECT_RECT (macroKnob (4), 387, 625, 48, 48);
    EXPECT_RECT (macroKnob (5), 72, 694, 48, 48);
    EXPECT_RECT (macroCaption (8), 359, 676, 105, 16);
    EXPECT_RECT (lowerLeftPageButton (3), 254, 577, 70, 22);
    EXPECT_RECT (sourcePageButton (3), 414, 498, 52, 22);
    EXPECT_RECT (sourceBypassButton (1), 310, 523, 36, 20);
    EXPECT_RECT (fxUnitButton (3), 506, 688, 92, 21);
    EXPECT_RECT (fxBypassButton (2), 602, 664, 30, 21);
    EXPECT_RECT (lfoCaption (3), 1046, 394, 92, 16);
    EXPECT_RECT (lfoKnob (0), 783, 412, 66, 90);
    EXPECT_RECT (lfoPageButton (2), 1018, 520, 112, 26);

    EXPECT_RECT (fxCaption (0), 651, 634, 93, 15);
    EXPECT_RECT (fxKnob (0), 653, 650, 89, 41);
    EXPECT_RECT (fxCaption (5), 1126, 634, 95, 15);
    EXPECT_RECT (fxKnob (5), 1128, 650, 91, 41);
    EXPECT_RECT (fxKnob (11), 1128, 709, 91, 41);
    EXPECT_RECT (fxSyncButton (3), 1131, 723, 85, 24);
    EXPECT_RECT (fxSyncButton (0), 1150, 579, 70, 24);
    for (int unit : { 0, 3 })
        EXPECT_RECT (fxModeSelector (unit), 0, 0, 0, 0);
    for (int unit : { 1, 2 })
        EXPECT_RECT (fxModeSelector (unit), 800, 708, 220, 26);

    // The model buttons stand STATE, LDR24, LDR12, OTA24 from the left.
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (3)), 508, 463, 53, 26);
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (0)), 565, 463, 53, 26);
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (2)), 679, 463, 53, 26);
}

TEST (EditorLayout, EnvelopeColumnsByPage)
{
    EXPECT_RECT (envelopeCaption (0, 4), 1074, 310, 76, 18);
    EXPECT_RECT (envelopeKnob (0, 0), 778, 256, 60, 54);
    EXPECT_RECT (envelopeCaption (0, 5), 1150, 310, 0, 18);
    EXPECT_RECT (envelopeKnob (0, 5), 1158, 256, 0, 54);
    EXPECT_RECT (envelopeCaption (1, 4), 1022, 310, 63, 18);
    EXPECT_RECT (envelopeKnob (1, 1), 841, 256, 47, 54);
    EXPECT_RECT (envelopeCaption (1, 5), 1085, 310, 65, 18);
    EXPECT_RECT (envelopeKnob (1, 5), 1093, 256, 49, 54);
}

TEST (EditorLayout, MatrixColumnsSlicedFromTheTop)
{
    const auto first = matrixColumnSlices (kMatrixColumns[0]);
    EXPECT_RECT (first[slotLabelRow], 598, 616, 152, 15);
    EXPECT_RECT (first[sourceRow], 599, 632, 150, 21);
    EXPECT_RECT (first[offsetRow], 603, 656, 142, 19);
    EXPECT_RECT (first[modifierRow], 599, 678, 150, 21);
    EXPECT_RECT (first[depthRow], 603, 702, 142, 19);
    EXPECT_RECT (first[destinationRow], 599, 724, 150, 23);
    const auto fourth = matrixColumnSlices (kMatrixColumns[3]);
    EXPECT_RECT (fourth[slotLabelRow], 1067, 616, 153, 15);
    EXPECT_RECT (fourth[destinationRow], 1068, 724, 151, 23);
    // A column too short for its rows leaves nothing negative.
    for (const auto& r : matrixColumnSlices ({ 0, 0, 10, 30 }))
        EXPECT_TRUE (r.w >= 0 && r.h >= 0) << str (r);
}

TEST (EditorLayout, DependentRectangles)
{
    EXPECT_RECT (patchNameFrame (kPatchName), 36, 464, 174, 28);
    EXPECT_RECT (patchNameFrame ({ 10, 10, -20, -8 }), 6, 7, 0, 0);
    EXPECT_RECT (arpeggiatorPanelArea (kLowerLeftArea), 32, 602, 450, 156);
    EXPECT_RECT (classicFromFilterBypass (kFilterBypass), 1145, 219, 72, 20);
    EXPECT_RECT (classicFromFilterBypass ({ 698, 300, 38, 0 }), 1145, 300, 72, 0);
}

TEST (EditorLayout, ChildrenSitAtTheirRectanglesAtAnySize)
{
    OpenEditor open;
    open->setStatus ("Filter Model", "LDR24"); // a text that fits its line
    struct Case { juce::Component* c; Rect r; };
    const Case cases[] = {
        { &open->productName, kProductName },       { &open->vuMeter, kVuMeter },
        { &open->monoButton, kMono },               { &open->triggerChoice, kTriggerChoice },
        { &open->mainKnobs[3], mainKnob (3) },      { &open->keyboard, kKeyboard },
        { &open->patchNameField, kPatchName },      { &open->statusMessage, kStatusMessage },
        { &open->cutoffKnob, kCutoffKnob },         { &open->classicButton, { 1145, 219, 72, 20 } },
        { &open->filterModelButtons[3], { 508, 463, 53, 26 } }, { &open->filterModelButtons[2], { 679, 463, 53, 26 } },
        { &open->outputScope, kLowerLeftArea },     { &open->arpeggiatorPanel, { 32, 602, 450, 156 } },
        { &open->fxKnobs[11], { 1128, 709, 91, 41 } }, { &open->matrixDestinationChoices[3], { 1068, 724, 151, 23 } },
        { &open->bankCaption, kEmpty },             { &open->ringModSlider, kRingMod },
    };
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (1500, 1103), juce::Point<int> (900, 662) })
    {
        open->setSize (size.x, size.y);
        for (const auto& c : cases)
            EXPECT_EQ (str (fromJuce (c.c->getBounds())), str (c.r)) << c.c->getName() << " at " << size.x;
    }
}

TEST (EditorLayout, PageDependentRectangles)
{
    OpenEditor open;
    auto bounds = [] (juce::Component& c) { return str (fromJuce (c.getBounds())); };

    // AMP hides AMT; CUT shares the width; back to AMP restores the five columns exactly.
    std::vector<std::string> amp;
    for (int k = 0; k < 6; ++k)
        amp.push_back (bounds (open->envelopeKnobs[(size_t) k]) + bounds (open->envelopeCaptions[(size_t) k]));
    EXPECT_EQ (open->envelopeKnobs[5].getWidth(), 0);
    EXPECT_EQ (open->envelopeCaptions[5].getWidth(), 0);
    open->setEnvelopePage (1);
    EXPECT_EQ (bounds (open->envelopeKnobs[5]), str ({ 1093, 256, 49, 54 }));
    open->setEnvelopePage (0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (bounds (open->envelopeKnobs[(size_t) k]) + bounds (open->envelopeCaptions[(size_t) k]), amp[(size_t) k]) << k;

    // The FX mode selector only for CHORUS and DELAY; REVERB moves FX SYNC into the knob rows.
    for (int unit : { 0, 1, 2, 3 })
    {
        open->setFxUnitPage (unit);
        EXPECT_EQ (bounds (open->fxModeChoice), str (fxModeSelector (unit))) << unit;
        EXPECT_EQ (bounds (open->fxSyncButton), str (fxSyncButton (unit))) << unit;
        for (auto& b : open->fxUnitButtons)
            EXPECT_EQ ((double) b.getProperties()[kavro::ui::props::buttonFontSize], 12.0);
    }

    // Oscillator knob 1 makes room once a sync control shows.
    open->syncWaveKnob.setVisible (false);
    open->formantLockButton.setVisible (false);
    open->resized();
    EXPECT_EQ (bounds (open->oscKnob1), str ({ 276, 319, 160, 58 }));
    open->formantLockButton.setVisible (true);
    open->resized();
    EXPECT_EQ (bounds (open->oscKnob1), str ({ 273, 319, 52, 52 }));
    EXPECT_EQ (bounds (open->formantLockButton), str (kFormantLock));
}
