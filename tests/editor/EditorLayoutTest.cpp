// The design rectangles: repeated geometry against the layout's own examples, and every
// child placed at its rectangle, whatever the window size.

#include "EditorTestSupport.h"

using namespace kavro::layout;
using namespace kavro::test;

namespace
{
// Turns a rectangle into text, so a failed comparison prints all four numbers side by side.
std::string str (Rect r)
{
    return "(" + std::to_string (r.x) + ", " + std::to_string (r.y) + ", " + std::to_string (r.w) + ", " + std::to_string (r.h) + ")";
}
// Variadic because the commas between the four numbers would otherwise split them into separate
// macro arguments.
#define EXPECT_RECT(actual, ...) EXPECT_EQ (str (actual), str (Rect { __VA_ARGS__ }))
} // namespace

// Samples the functions that compute repeated rectangles, mostly at the ends of a row, where a
// wrong spacing adds up to the largest error.
TEST (EditorLayout, RepeatedGeometry)
{
    EXPECT_RECT (mainCaption (0), 612, 134, 76, 16);
    // Columns are 76 apart and the knob sits 14 inside its column: 612 + 7 * 76 + 14 = 1158.
    EXPECT_RECT (mainKnob (7), 1158, 150, 48, 42);
    // Macros are counted from 1 here, unlike the main knobs, so macroCaption (1) belongs to
    // macroCaptions[0].
    EXPECT_RECT (macroCaption (1), 44, 607, 105, 16);
    EXPECT_RECT (macroKnob (4), 387, 625, 48, 48);
    // The fifth macro starts the second row: back at the first x of 72, and 69 lower, 625 + 69 =
    // 694.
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
    // Columns are 95 apart, 651 + 5 * 95 = 1126. The last one is 95 wide instead of 93.
    EXPECT_RECT (fxCaption (5), 1126, 634, 95, 15);
    EXPECT_RECT (fxKnob (5), 1128, 650, 91, 41);
    EXPECT_RECT (fxKnob (11), 1128, 709, 91, 41);
    // Only unit 3 has its sync button down in the knob rows; unit 0 keeps it in the header.
    EXPECT_RECT (fxSyncButton (3), 1131, 723, 85, 24);
    EXPECT_RECT (fxSyncButton (0), 1150, 579, 70, 24);
    // An all-zero rectangle stands for a control that has no place with this unit.
    for (int unit : { 0, 3 })
        EXPECT_RECT (fxModeSelector (unit), 0, 0, 0, 0);
    for (int unit : { 1, 2 })
        EXPECT_RECT (fxModeSelector (unit), 800, 708, 220, 26);

    // The model buttons stand STATE, LDR24, LDR12, OTA24 from the left.
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (3)), 508, 463, 53, 26);
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (0)), 565, 463, 53, 26);
    EXPECT_RECT (filterModelSlot (filterModelSlotOf (2)), 679, 463, 53, 26);
}

// Both pages fill the same 380 units from x 770. Page 0 has five columns of 76 and a sixth of no
// width. Page 1 has six: five of 63 and a last one of 65 that takes the remainder, ending at 1150.
TEST (EditorLayout, EnvelopeColumnsByPage)
{
    EXPECT_RECT (envelopeCaption (0, 4), 1074, 310, 76, 18);
    EXPECT_RECT (envelopeKnob (0, 0), 778, 256, 60, 54);
    EXPECT_RECT (envelopeCaption (0, 5), 1150, 310, 0, 18);
    // Knobs sit 8 inside their column on each side. For a column of no width that would give -16,
    // so the width is held at 0.
    EXPECT_RECT (envelopeKnob (0, 5), 1158, 256, 0, 54);
    EXPECT_RECT (envelopeCaption (1, 4), 1022, 310, 63, 18);
    EXPECT_RECT (envelopeKnob (1, 1), 841, 256, 47, 54);
    EXPECT_RECT (envelopeCaption (1, 5), 1085, 310, 65, 18);
    EXPECT_RECT (envelopeKnob (1, 5), 1093, 256, 49, 54);
}

// A column is cut into rows of 15, 23, 23, 23, 23 and the remaining 25. Choices are then inset by
// 1 on each side, sliders by 5 across and 2 down: 598 + 5 = 603 and 152 - 10 = 142.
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

// These rectangles are derived from another one, so moving the source moves them too.
TEST (EditorLayout, DependentRectangles)
{
    // The frame is the field grown by 4 left and right and by 3 above and below: 40 - 4 = 36 and
    // 166 + 8 = 174.
    EXPECT_RECT (patchNameFrame (kPatchName), 36, 464, 174, 28);
    // The position still shifts by 4 and 3, but -20 + 8 and -8 + 6 are negative and become 0.
    EXPECT_RECT (patchNameFrame ({ 10, 10, -20, -8 }), 6, 7, 0, 0);
    EXPECT_RECT (arpeggiatorPanelArea (kLowerLeftArea), 32, 602, 450, 156);
    EXPECT_RECT (classicFromFilterBypass (kFilterBypass), 1145, 219, 72, 20);
    // The top and the height come from the bypass button, even a height of 0; the width of 72 does
    // not follow it.
    EXPECT_RECT (classicFromFilterBypass ({ 698, 300, 38, 0 }), 1145, 300, 72, 0);
}

// getBounds reports design units, so the same rectangles must hold at every window size; the scale
// lives in the transform.
TEST (EditorLayout, ChildrenSitAtTheirRectanglesAtAnySize)
{
    OpenEditor open;
    open->setStatus ("Filter Model", "LDR24"); // a text that fits its line
    struct Case { juce::Component* c; Rect r; };
    // Mixes layout constants, computed rectangles and literal numbers, so each way of placing a
    // control is covered by a few examples.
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

// Pages and visibility change some rectangles. Each switch is tried on one live editor, so
// leftovers from an earlier page would show.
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
    // The sixth column gets its width back on this page, while the others narrow to make room for
    // it.
    open->setEnvelopePage (1);
    EXPECT_EQ (bounds (open->envelopeKnobs[5]), str ({ 1093, 256, 49, 54 }));
    open->setEnvelopePage (0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (bounds (open->envelopeKnobs[(size_t) k]) + bounds (open->envelopeCaptions[(size_t) k]), amp[(size_t) k]) << k;

    // The FX mode selector only for CHORUS and DELAY; REVERB moves FX SYNC into the knob rows.
    for (int unit : { 0, 1, 2, 3 })
    {
        // Changing the unit must redo the layout by itself; resized is not called here.
        open->setFxUnitPage (unit);
        EXPECT_EQ (bounds (open->fxModeChoice), str (fxModeSelector (unit))) << unit;
        EXPECT_EQ (bounds (open->fxSyncButton), str (fxSyncButton (unit))) << unit;
        // The font size is kept as a component property, and it must be the same for all the
        // buttons whichever unit is chosen.
        for (auto& b : open->fxUnitButtons)
            EXPECT_EQ ((double) b.getProperties()[kavro::ui::props::buttonFontSize], 12.0);
    }

    // Oscillator knob 1 makes room once a sync control shows.
    open->syncWaveKnob.setVisible (false);
    open->formantLockButton.setVisible (false);
    // Changing a child's visibility does not lay out its parent again, so the test asks for it.
    open->resized();
    EXPECT_EQ (bounds (open->oscKnob1), str ({ 276, 319, 160, 58 }));
    open->formantLockButton.setVisible (true);
    open->resized();
    // With a sync control showing, the knob shrinks from 160 x 58 to 52 x 52 and moves to x 273.
    EXPECT_EQ (bounds (open->oscKnob1), str ({ 273, 319, 52, 52 }));
    EXPECT_EQ (bounds (open->formantLockButton), str (kFormantLock));
}

// The design rectangles as the layout table gives them, written out literally and kept apart
// from the code's constants: a control moved by a unit, or two swapped, fails here.
TEST (EditorLayout, EveryFixedControlAtItsGoldenRectangle)
{
    // The editor keeps its starting pages, because several rows of the table hold only there: the
    // sixth envelope column has no width and fxModeChoice is empty.
    OpenEditor open;
    auto& e = *open;
    e.setStatus ("Filter Model", "LDR24"); // texts that fit their lines
    struct Golden { const char* name; juce::Component* c; Rect r; };
// Writes the member's name once and uses it both as the text for failure messages and to take its
// address.
#define G(member, x, y, w, h) Golden { #member, &e.member, { x, y, w, h } }
    // Hidden controls are listed too, since only bounds are compared. That is why some rows repeat
    // a rectangle: fxSubPageButtons[0] and matrixPageButtons[0] share (671, 579), and only one of
    // them is meant to show at a time.
    const Golden golden[] = {
        G (productName, 28, 42, 520, 36), G (vuMeter, 1064, 50, 168, 20), G (managerButton, 770, 42, 104, 36),
        // VOICE
        G (monoButton, 41, 136, 94, 34), G (midiResetButton, 41, 174, 94, 22),
        G (glideCaption, 136, 134, 66, 16), G (glideKnob, 149, 150, 40, 42),
        G (triggerCaption, 202, 134, 88, 16), G (triggerChoice, 205, 156, 82, 28),
        G (unisonCaption, 290, 134, 62, 16), G (unisonChoice, 294, 156, 54, 28),
        G (detuneCaption, 352, 134, 74, 16), G (detuneKnob, 366, 150, 46, 42),
        G (spreadCaption, 426, 134, 74, 16), G (spreadKnob, 440, 150, 46, 42),
        G (widthCaption, 500, 134, 76, 16), G (widthKnob, 514, 150, 48, 42), G (fullButton, 512, 99, 52, 22),
        // MAIN
        G (mainCaptions[0], 612, 134, 76, 16), G (mainKnobs[0], 626, 150, 48, 42),
        G (mainCaptions[1], 688, 134, 76, 16), G (mainKnobs[1], 702, 150, 48, 42),
        G (mainCaptions[2], 764, 134, 76, 16), G (mainKnobs[2], 778, 150, 48, 42),
        G (mainCaptions[3], 840, 134, 76, 16), G (mainKnobs[3], 854, 150, 48, 42),
        G (mainCaptions[4], 916, 134, 76, 16), G (mainKnobs[4], 930, 150, 48, 42),
        G (mainCaptions[5], 992, 134, 76, 16), G (mainKnobs[5], 1006, 150, 48, 42),
        G (mainCaptions[6], 1068, 134, 76, 16), G (mainKnobs[6], 1082, 150, 48, 42),
        G (mainCaptions[7], 1144, 134, 76, 16), G (mainKnobs[7], 1158, 150, 48, 42),
        // Keyboard strip
        G (pitchWheelCaption, 35, 770, 41, 13), G (pitchWheel, 42, 783, 27, 83),
        G (modWheelCaption, 80, 770, 41, 13), G (modWheel, 87, 783, 27, 83), G (keyboard, 127, 770, 1084, 96),
        G (filterBypassButton, 698, 219, 38, 20),
        // Lower-left page area
        G (lowerLeftPageButtons[0], 32, 577, 70, 22), G (lowerLeftPageButtons[1], 106, 577, 70, 22),
        G (lowerLeftPageButtons[2], 180, 577, 70, 22), G (lowerLeftPageButtons[3], 254, 577, 70, 22),
        G (bpmCaption, 333, 577, 28, 22), G (bpmValue, 362, 578, 56, 20), G (hostTempoButton, 423, 578, 46, 20),
        G (outputScope, 32, 602, 446, 149), G (arpeggiatorPanel, 32, 602, 450, 156),
        G (macroCaptions[0], 44, 607, 105, 16), G (macroKnobs[0], 72, 625, 48, 48),
        G (macroCaptions[1], 149, 607, 105, 16), G (macroKnobs[1], 177, 625, 48, 48),
        G (macroCaptions[2], 254, 607, 105, 16), G (macroKnobs[2], 282, 625, 48, 48),
        G (macroCaptions[3], 359, 607, 105, 16), G (macroKnobs[3], 387, 625, 48, 48),
        G (macroCaptions[4], 44, 676, 105, 16), G (macroKnobs[4], 72, 694, 48, 48),
        G (macroCaptions[5], 149, 676, 105, 16), G (macroKnobs[5], 177, 694, 48, 48),
        G (macroCaptions[6], 254, 676, 105, 16), G (macroKnobs[6], 282, 694, 48, 48),
        G (macroCaptions[7], 359, 676, 105, 16), G (macroKnobs[7], 387, 694, 48, 48),
        G (bankCaption, 0, 0, 0, 0), G (spareLabel, 0, 0, 0, 0),
        // PRESET / MIX
        G (statusTitle, 46, 272, 154, 23), G (statusMessage, 46, 289, 154, 30),
        G (categoryBox, 38, 340, 170, 28), G (presetCaption, 38, 370, 170, 15), G (presetBox, 38, 386, 170, 28),
        G (previousPresetButton, 40, 421, 81, 22), G (nextPresetButton, 125, 421, 81, 22),
        G (patchNameCaption, 38, 448, 170, 16), G (patchNameField, 40, 467, 166, 22),
        G (saveButton, 40, 500, 81, 22), G (renameButton, 125, 500, 81, 22),
        G (undoButton, 40, 526, 81, 22), G (shiftButton, 125, 526, 81, 22),
        // OSC (page OSC 1, no sync control shown)
        G (hardSyncButton, 414, 219, 56, 20), G (waveCaption, 242, 250, 228, 18), G (waveChoice, 284, 269, 144, 24),
        G (octaveCaption, 242, 301, 228, 18), G (oscKnob1, 276, 319, 160, 58),
        G (subOctaveButton, 304, 334, 104, 30), G (ringModCaption, 245, 453, 65, 20), G (ringModSlider, 310, 453, 157, 20),
        G (oscKnobCaptions[0], 242, 385, 76, 16), G (oscKnobs[0], 254, 403, 52, 48),
        G (oscKnobCaptions[1], 318, 385, 76, 16), G (oscKnobs[1], 330, 403, 52, 48),
        G (oscKnobCaptions[2], 394, 385, 76, 16), G (oscKnobs[2], 406, 403, 52, 48),
        G (editSourceCaption, 242, 477, 228, 16),
        G (sourcePageButtons[0], 246, 498, 52, 22), G (sourceBypassButtons[0], 254, 523, 36, 20),
        G (sourcePageButtons[1], 302, 498, 52, 22), G (sourceBypassButtons[1], 310, 523, 36, 20),
        G (sourcePageButtons[2], 358, 498, 52, 22), G (sourceBypassButtons[2], 366, 523, 36, 20),
        G (sourcePageButtons[3], 414, 498, 52, 22), G (sourceBypassButtons[3], 422, 523, 36, 20),
        // FILTER
        G (cutoffCaption, 506, 258, 228, 18), G (cutoffKnob, 534, 276, 172, 92),
        G (filterKnobCaptions[0], 506, 368, 76, 18), G (filterKnobs[0], 514, 388, 60, 50),
        G (filterKnobCaptions[1], 582, 368, 76, 18), G (filterKnobs[1], 590, 388, 60, 50),
        G (filterKnobCaptions[2], 658, 368, 76, 18), G (filterKnobs[2], 666, 388, 60, 50),
        G (filterModelCaption, 506, 442, 228, 18),
        G (filterModelButtons[3], 508, 463, 53, 26), G (filterModelButtons[0], 565, 463, 53, 26),
        G (filterModelButtons[1], 622, 463, 53, 26), G (filterModelButtons[2], 679, 463, 53, 26),
        G (stateModeCaption, 506, 497, 228, 18), G (stateModeButtons[0], 509, 518, 70, 26),
        G (stateModeButtons[1], 585, 518, 70, 26), G (stateModeButtons[2], 661, 518, 70, 26),
        // ENVELOPE (page AMP)
        G (classicButton, 1145, 219, 72, 20), G (ampPageButton, 1153, 257, 64, 34), G (cutPageButton, 1153, 293, 64, 34),
        G (envelopeCaptions[0], 770, 310, 76, 18), G (envelopeKnobs[0], 778, 256, 60, 54),
        G (envelopeCaptions[1], 846, 310, 76, 18), G (envelopeKnobs[1], 854, 256, 60, 54),
        G (envelopeCaptions[2], 922, 310, 76, 18), G (envelopeKnobs[2], 930, 256, 60, 54),
        G (envelopeCaptions[3], 998, 310, 76, 18), G (envelopeKnobs[3], 1006, 256, 60, 54),
        G (envelopeCaptions[4], 1074, 310, 76, 18), G (envelopeKnobs[4], 1082, 256, 60, 54),
        G (envelopeCaptions[5], 1150, 310, 0, 18), G (envelopeKnobs[5], 1158, 256, 0, 54),
        // MODULATION
        G (lfoSyncButton, 1141, 397, 76, 32), G (lfoRetrigButton, 1141, 431, 76, 32), G (bipolarButton, 1141, 465, 76, 32),
        G (lfoPageButtons[0], 778, 520, 112, 26), G (lfoPageButtons[1], 898, 520, 112, 26),
        G (lfoPageButtons[2], 1018, 520, 112, 26),
        G (lfoCaptions[0], 770, 394, 92, 16), G (lfoKnobs[0], 783, 412, 66, 90),
        G (lfoCaptions[1], 862, 394, 92, 16), G (lfoKnobs[1], 875, 412, 66, 90),
        G (lfoCaptions[2], 954, 394, 92, 16), G (lfoKnobs[2], 967, 412, 66, 90),
        G (lfoCaptions[3], 1046, 394, 92, 16), G (lfoKnobs[3], 1059, 412, 66, 90),
        // FX / MATRIX header and unit column (unit PHASER)
        G (lowerPanelFxButton, 512, 579, 58, 24), G (lowerPanelMatrixButton, 574, 579, 88, 24),
        G (fxSubPageButtons[0], 671, 579, 24, 24), G (fxSubPageButtons[1], 699, 579, 24, 24),
        G (matrixPageButtons[0], 671, 579, 24, 24), G (matrixPageButtons[1], 699, 579, 24, 24),
        G (matrixPageButtons[2], 727, 579, 24, 24), G (matrixPageButtons[3], 755, 579, 24, 24),
        G (fxUnitButtons[0], 506, 616, 92, 21), G (fxBypassButtons[0], 602, 616, 30, 21),
        G (fxUnitButtons[1], 506, 640, 92, 21), G (fxBypassButtons[1], 602, 640, 30, 21),
        G (fxUnitButtons[2], 506, 664, 92, 21), G (fxBypassButtons[2], 602, 664, 30, 21),
        G (fxUnitButtons[3], 506, 688, 92, 21), G (fxBypassButtons[3], 602, 688, 30, 21),
        G (activeEffectCaption, 652, 617, 568, 16),
        G (fxCaptions[0], 651, 634, 93, 15), G (fxKnobs[0], 653, 650, 89, 41),
        G (fxCaptions[1], 746, 634, 93, 15), G (fxKnobs[1], 748, 650, 89, 41),
        G (fxCaptions[2], 841, 634, 93, 15), G (fxKnobs[2], 843, 650, 89, 41),
        G (fxCaptions[3], 936, 634, 93, 15), G (fxKnobs[3], 938, 650, 89, 41),
        G (fxCaptions[4], 1031, 634, 93, 15), G (fxKnobs[4], 1033, 650, 89, 41),
        G (fxCaptions[5], 1126, 634, 95, 15), G (fxKnobs[5], 1128, 650, 91, 41),
        G (fxCaptions[6], 651, 693, 93, 15), G (fxKnobs[6], 653, 709, 89, 41),
        G (fxCaptions[7], 746, 693, 93, 15), G (fxKnobs[7], 748, 709, 89, 41),
        G (fxCaptions[8], 841, 693, 93, 15), G (fxKnobs[8], 843, 709, 89, 41),
        G (fxCaptions[9], 936, 693, 93, 15), G (fxKnobs[9], 938, 709, 89, 41),
        G (fxCaptions[10], 1031, 693, 93, 15), G (fxKnobs[10], 1033, 709, 89, 41),
        G (fxCaptions[11], 1126, 693, 95, 15), G (fxKnobs[11], 1128, 709, 91, 41),
        G (fxModeChoice, 0, 0, 0, 0), G (fxSyncButton, 1150, 579, 70, 24),
        // Modulation matrix
        G (matrixSlotLabels[0], 598, 616, 152, 15), G (matrixSourceChoices[0], 599, 632, 150, 21),
        G (matrixOffsetSliders[0], 603, 656, 142, 19), G (matrixModifierChoices[0], 599, 678, 150, 21),
        G (matrixDepthSliders[0], 603, 702, 142, 19), G (matrixDestinationChoices[0], 599, 724, 150, 23),
        G (matrixSlotLabels[1], 754, 616, 152, 15), G (matrixSourceChoices[1], 755, 632, 150, 21),
        G (matrixOffsetSliders[1], 759, 656, 142, 19), G (matrixModifierChoices[1], 755, 678, 150, 21),
        G (matrixDepthSliders[1], 759, 702, 142, 19), G (matrixDestinationChoices[1], 755, 724, 150, 23),
        G (matrixSlotLabels[2], 910, 616, 153, 15), G (matrixSourceChoices[2], 911, 632, 151, 21),
        G (matrixOffsetSliders[2], 915, 656, 143, 19), G (matrixModifierChoices[2], 911, 678, 151, 21),
        G (matrixDepthSliders[2], 915, 702, 143, 19), G (matrixDestinationChoices[2], 911, 724, 151, 23),
        G (matrixSlotLabels[3], 1067, 616, 153, 15), G (matrixSourceChoices[3], 1068, 632, 151, 21),
        G (matrixOffsetSliders[3], 1072, 656, 143, 19), G (matrixModifierChoices[3], 1068, 678, 151, 21),
        G (matrixDepthSliders[3], 1072, 702, 143, 19), G (matrixDestinationChoices[3], 1068, 724, 151, 23),
        G (matrixRowCaptions[0], 504, 631, 92, 23), G (matrixRowCaptions[1], 504, 654, 92, 23),
        G (matrixRowCaptions[2], 504, 677, 92, 23), G (matrixRowCaptions[3], 504, 700, 92, 23),
        G (matrixRowCaptions[4], 504, 723, 92, 25),
    };
#undef G
    // The second size keeps the fixed shape, 1177 * 1.359375 = 1600, but has a larger scale, so a
    // control placed in window pixels would fail.
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (1600, 1177) })
    {
        e.setSize (size.x, size.y);
        for (const auto& g : golden)
            EXPECT_EQ (str (fromJuce (g.c->getBounds())), str (g.r)) << g.name << " at " << size.x;
    }
}

// No two controls a user can press, drag or type into overlap where both show, on either
// lower panel and any lower-left page: one moved onto another is caught without its number.
TEST (EditorLayout, VisibleControlsDoNotOverlap)
{
    OpenEditor open;
    auto& e = *open;
    // Gathers the controls anew on each call, because the page and the panel decide which children
    // are visible.
    auto overlaps = [&e] (const char* state) {
        std::vector<juce::Component*> controls;
        // Looks at direct children only. The type test leaves out captions, which may lie over a
        // control.
        for (auto* child : e.getChildren())
            if (child->isVisible() && child->getWidth() > 0 && child->getHeight() > 0
                && (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                    || dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::TextEditor*> (child) != nullptr))
                controls.push_back (child);
        // Starting j after i compares each pair once and never a control with itself. All bounds
        // are in the same design units, and rectangles that merely touch do not count as
        // intersecting.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE (controls[i]->getBounds().intersects (controls[j]->getBounds()))
                    << state << ": " << controls[i]->getTitle() << " " << controls[i]->getBounds().toString() << " and "
                    << controls[j]->getTitle() << " " << controls[j]->getBounds().toString();
    };
    // Four lower-left pages with two lower panels give eight states, each checked on the same
    // editor.
    for (int page : { 0, 1, 2, 3 })
    {
        e.setLowerLeftPage (page);
        for (bool matrix : { false, true })
        {
            e.setLowerPanelPage (matrix);
            // The text pointer belongs to a temporary string that lives until the end of this
            // statement, which is long enough because overlaps uses it only during the call.
            overlaps ((juce::String ("page ") + juce::String (page) + (matrix ? " MATRIX" : " FX")).toRawUTF8());
        }
    }
}
