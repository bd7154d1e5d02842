#pragma once

// The editor's design rectangles, in whole units of the design coordinates (origin at the
// canvas point (66, 62) of the 1392 x 1024 canvas). Fixed places are constants; repeated
// geometry is a small function of its index. The window size never enters here.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kavro::layout
{
struct Rect
{
    int x, y, w, h;
    juce::Rectangle<int> toJuce() const noexcept { return { x, y, w < 0 ? 0 : w, h < 0 ? 0 : h }; }
    constexpr bool operator== (const Rect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
inline Rect fromJuce (juce::Rectangle<int> r) noexcept { return { r.getX(), r.getY(), r.getWidth(), r.getHeight() }; }

inline constexpr Rect kEmpty { 0, 0, 0, 0 };

// Canvas and window.
inline constexpr int kCanvasWidth = 1392, kCanvasHeight = 1024;
inline constexpr int kCanvasOriginX = 66, kCanvasOriginY = 62;
inline constexpr int kInitialWidth = 1044, kInitialHeight = 768;
inline constexpr int kMinWidth = 900, kMinHeight = 662, kMaxWidth = 2000, kMaxHeight = 1471;
inline constexpr double kAspectRatio = 1.359375; // 1392 / 1024

// Top strip.
inline constexpr Rect kProductName { 28, 42, 520, 36 }, kVuMeter { 1064, 50, 168, 20 }, kManager { 770, 42, 104, 36 };

// VOICE section.
inline constexpr Rect kMono { 41, 136, 94, 34 }, kMidiReset { 41, 174, 94, 22 };
inline constexpr Rect kGlideCaption { 136, 134, 66, 16 }, kGlideKnob { 149, 150, 40, 42 };
inline constexpr Rect kTriggerCaption { 202, 134, 88, 16 }, kTriggerChoice { 205, 156, 82, 28 };
inline constexpr Rect kUnisonCaption { 290, 134, 62, 16 }, kUnisonChoice { 294, 156, 54, 28 };
inline constexpr Rect kDetuneCaption { 352, 134, 74, 16 }, kDetuneKnob { 366, 150, 46, 42 };
inline constexpr Rect kSpreadCaption { 426, 134, 74, 16 }, kSpreadKnob { 440, 150, 46, 42 };
inline constexpr Rect kWidthCaption { 500, 134, 76, 16 }, kWidthKnob { 514, 150, 48, 42 };
inline constexpr Rect kFull { 512, 99, 52, 22 };

// MAIN section: eight columns of 76 units.
constexpr Rect mainCaption (int k) noexcept { return { 612 + 76 * k, 134, 76, 16 }; }
constexpr Rect mainKnob (int k) noexcept { return { 626 + 76 * k, 150, 48, 42 }; }

// Keyboard strip.
inline constexpr Rect kPitchWheelCaption { 35, 770, 41, 13 }, kPitchWheel { 42, 783, 27, 83 };
inline constexpr Rect kModWheelCaption { 80, 770, 41, 13 }, kModWheel { 87, 783, 27, 83 };
inline constexpr Rect kKeyboard { 127, 770, 1084, 96 };

inline constexpr Rect kFilterBypass { 698, 219, 38, 20 };

// Lower-left page area.
inline constexpr Rect kLowerLeftArea { 32, 602, 446, 149 };
constexpr Rect lowerLeftPageButton (int k) noexcept { return { 32 + 74 * k, 577, 70, 22 }; }
inline constexpr Rect kBpmCaption { 333, 577, 28, 22 }, kBpmValue { 362, 578, 56, 20 }, kHostButton { 423, 578, 46, 20 };
// The arpeggiator panel overlaps the scope's area by 4 units to the right and 7 below.
constexpr Rect arpeggiatorPanelArea (Rect lowerLeft) noexcept { return { lowerLeft.x, lowerLeft.y, lowerLeft.w + 4, lowerLeft.h + 7 }; }
constexpr Rect macroCaption (int k) noexcept { return { 44 + 105 * ((k - 1) % 4), 607 + 69 * ((k - 1) / 4), 105, 16 }; }
constexpr Rect macroKnob (int k) noexcept { return { 72 + 105 * ((k - 1) % 4), 625 + 69 * ((k - 1) / 4), 48, 48 }; }

// PRESET / MIX section.
inline constexpr Rect kStatusTitle { 46, 272, 154, 23 }, kStatusMessage { 46, 289, 154, 30 };
inline constexpr Rect kStatusDisplayArea { 41, 260, 164, 65 };
// What a status line may grow into when its text is too long for it: the display window's
// width, above the message line for the title, below the title for the message.
inline constexpr Rect kStatusTitleRoom { 41, 260, 164, 29 }, kStatusMessageRoom { 41, 289, 164, 36 };
inline constexpr Rect kCategory { 38, 340, 170, 28 }, kPresetCaption { 38, 370, 170, 15 }, kPreset { 38, 386, 170, 28 };
inline constexpr Rect kPreviousPreset { 40, 421, 81, 22 }, kNextPreset { 125, 421, 81, 22 };
inline constexpr Rect kPatchNameCaption { 38, 448, 170, 16 }, kPatchName { 40, 467, 166, 22 };
inline constexpr Rect kSave { 40, 500, 81, 22 }, kRename { 125, 500, 81, 22 };
inline constexpr Rect kUndo { 40, 526, 81, 22 }, kShift { 125, 526, 81, 22 };
// The frame around the patch name: 4 units wider on each side, 3 taller above and below.
constexpr Rect patchNameFrame (Rect field) noexcept
{
    return { field.x - 4, field.y - 3, field.w + 8 < 0 ? 0 : field.w + 8, field.h + 6 < 0 ? 0 : field.h + 6 };
}

// OSC section.
inline constexpr Rect kHardSync { 414, 219, 56, 20 }, kWaveCaption { 242, 250, 228, 18 }, kWaveChoice { 284, 269, 144, 24 };
inline constexpr Rect kOctaveCaptionAlone { 242, 301, 228, 18 }, kOscKnob1Alone { 276, 319, 160, 58 };
inline constexpr Rect kOctaveCaptionWithSync { 242, 301, 114, 18 }, kOscKnob1WithSync { 273, 319, 52, 52 };
inline constexpr Rect kSyncWaveCaption { 356, 301, 114, 18 }, kSyncWaveKnob { 391, 321, 44, 44 };
inline constexpr Rect kSyncWaveValue { 356, 367, 114, 14 }, kFormantLock { 381, 331, 64, 24 };
inline constexpr Rect kSubOctave { 304, 334, 104, 30 };
inline constexpr Rect kRingModCaption { 245, 453, 65, 20 }, kRingMod { 310, 453, 157, 20 };
inline constexpr std::array<Rect, 3> kOscKnobCaptions { { { 242, 385, 76, 16 }, { 318, 385, 76, 16 }, { 394, 385, 76, 16 } } };
inline constexpr std::array<Rect, 3> kOscKnobs { { { 254, 403, 52, 48 }, { 330, 403, 52, 48 }, { 406, 403, 52, 48 } } };
inline constexpr Rect kEditSourceCaption { 242, 477, 228, 16 };
constexpr Rect sourcePageButton (int k) noexcept { return { 246 + 56 * k, 498, 52, 22 }; }
constexpr Rect sourceBypassButton (int k) noexcept { return { 254 + 56 * k, 523, 36, 20 }; }

// FILTER section.
inline constexpr Rect kCutoffCaption { 506, 258, 228, 18 }, kCutoffKnob { 534, 276, 172, 92 };
inline constexpr std::array<Rect, 3> kFilterKnobCaptions { { { 506, 368, 76, 18 }, { 582, 368, 76, 18 }, { 658, 368, 76, 18 } } };
inline constexpr std::array<Rect, 3> kFilterKnobs { { { 514, 388, 60, 50 }, { 590, 388, 60, 50 }, { 666, 388, 60, 50 } } };
inline constexpr Rect kFilterModelCaption { 506, 442, 228, 18 }, kStateModeCaption { 506, 497, 228, 18 };
// Model buttons by slot left to right: STATE, LDR24, LDR12, OTA24.
constexpr Rect filterModelSlot (int slot) noexcept { return { 508 + 57 * slot, 463, 53, 26 }; }
constexpr int filterModelSlotOf (int model) noexcept { return model == 3 ? 0 : model + 1; }
constexpr Rect stateModeButton (int k) noexcept { return { 509 + 76 * k, 518, 70, 26 }; }

// ENVELOPE section.
inline constexpr Rect kAmpPage { 1153, 257, 64, 34 }, kCutPage { 1153, 293, 64, 34 };
inline constexpr int kClassicX = 1145, kClassicWidth = 72;
// CLASSIC sits beside the filter BYP, taking its top and height.
constexpr Rect classicFromFilterBypass (Rect bypass) noexcept { return { kClassicX, bypass.y, kClassicWidth, bypass.h < 1 ? 0 : bypass.h }; }
// Columns 0..5: A, D, S, R, CURVE, AMT; page 0 AMP hides AMT, page 1 CUT shares the width.
constexpr Rect envelopeCaption (int page, int k) noexcept
{
    if (k == 5)
        return page == 0 ? Rect { 1150, 310, 0, 18 } : Rect { 1085, 310, 65, 18 };
    return page == 0 ? Rect { 770 + 76 * k, 310, 76, 18 } : Rect { 770 + 63 * k, 310, 63, 18 };
}
constexpr Rect envelopeKnob (int page, int k) noexcept
{
    if (k == 5)
        return page == 0 ? Rect { 1158, 256, 0, 54 } : Rect { 1093, 256, 49, 54 };
    return page == 0 ? Rect { 778 + 76 * k, 256, 60, 54 } : Rect { 778 + 63 * k, 256, 47, 54 };
}

// MODULATION section.
inline constexpr Rect kLfoSync { 1141, 397, 76, 32 }, kLfoRetrig { 1141, 431, 76, 32 }, kLfoBipolar { 1141, 465, 76, 32 };
constexpr Rect lfoPageButton (int k) noexcept { return { 778 + 120 * k, 520, 112, 26 }; }
constexpr Rect lfoCaption (int k) noexcept { return { 770 + 92 * k, 394, 92, 16 }; }
constexpr Rect lfoKnob (int k) noexcept { return { 783 + 92 * k, 412, 66, 90 }; }

// FX / MATRIX section.
inline constexpr Rect kLowerPanelFx { 512, 579, 58, 24 }, kLowerPanelMatrix { 574, 579, 88, 24 };
constexpr Rect fxSubPageButton (int k) noexcept { return { 671 + 28 * k, 579, 24, 24 }; }
constexpr Rect matrixPageButton (int k) noexcept { return { 671 + 28 * k, 579, 24, 24 }; }
constexpr Rect fxUnitButton (int k) noexcept { return { 506, 616 + 24 * k, 92, 21 }; }
constexpr Rect fxBypassButton (int k) noexcept { return { 602, 616 + 24 * k, 30, 21 }; }
inline constexpr Rect kActiveEffectCaption { 652, 617, 568, 16 };
inline constexpr double kFxUnitButtonFontSize = 12.0;
// Two rows of six cells; cell 5 of each row is 97 wide at x 1125.
constexpr Rect fxCell (int index) noexcept
{
    const int row = index / 6, c = index % 6;
    return c < 5 ? Rect { 650 + 95 * c, 634 + 59 * row, 95, 55 } : Rect { 1125, 634 + 59 * row, 97, 55 };
}
constexpr Rect fxCaption (int index) noexcept { const auto c = fxCell (index); return { c.x + 1, c.y, c.w - 2, 15 }; }
constexpr Rect fxKnob (int index) noexcept { const auto c = fxCell (index); return { c.x + 3, c.y + 16, c.w - 6, c.h - 14 }; }
constexpr Rect fxModeSelector (int unit) noexcept { return unit == 1 || unit == 2 ? Rect { 800, 708, 220, 26 } : kEmpty; }
constexpr Rect fxSyncButton (int unit) noexcept
{
    // REVERB puts it inside the last cell of the second row.
    return unit == 3 ? Rect { fxCell (11).x + 6, fxCell (11).y + 30, fxCell (11).w - 12, 24 } : Rect { 1150, 579, 70, 24 };
}

// Modulation matrix: four slot columns sliced from the top.
inline constexpr std::array<Rect, 4> kMatrixColumns { { { 596, 616, 156, 132 }, { 752, 616, 156, 132 },
                                                         { 908, 616, 157, 132 }, { 1065, 616, 157, 132 } } };
enum MatrixRow { slotLabelRow, sourceRow, offsetRow, modifierRow, depthRow, destinationRow, numMatrixRows };
std::array<Rect, numMatrixRows> matrixColumnSlices (Rect column) noexcept;
inline constexpr std::array<Rect, 5> kMatrixRowCaptions { { { 504, 631, 92, 23 }, { 504, 654, 92, 23 }, { 504, 677, 92, 23 },
                                                             { 504, 700, 92, 23 }, { 504, 723, 92, 25 } } };
} // namespace kavro::layout
