#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kavro::ui
{
// Component property keys the editor puts on controls; the look and feel reads them at each paint.
namespace props
{
inline const juce::Identifier midiParameter { "kavroMidiParameter" };
inline const juce::Identifier modActive { "kavroModActive" };
inline const juce::Identifier modPosition { "kavroModPosition" };
inline const juce::Identifier buttonSize { "kavroButtonSize" };
inline const juce::Identifier buttonFontSize { "kavroButtonFontSize" };
inline const juce::Identifier buttonTextOffsetY { "kavroButtonTextOffsetY" };
inline const juce::Identifier bypassStatus { "kavroBypassStatus" };
inline const juce::Identifier compactChoice { "kavroCompactChoice" };
inline const juce::Identifier centreSelectedText { "kavroCentreSelectedText" };
inline const juce::Identifier performanceWheel { "kavroPerformanceWheel" };
inline const juce::Identifier hideRotaryTicks { "hideRotaryTicks" };
} // namespace props

namespace colours
{
inline constexpr juce::uint32 amber = 0xffffc91c;
inline constexpr juce::uint32 red = 0xffc82d31;
inline constexpr juce::uint32 windowFill = 0xff151515;
inline constexpr juce::uint32 statusTitle = 0xffffc65b;
inline constexpr juce::uint32 statusMessage = 0xffffd36c;
inline constexpr juce::uint32 controlText = 0xffffcc24;
inline constexpr juce::uint32 caption = 0xffffd55c;
inline constexpr juce::uint32 grey = 0xff9a9a9a;
} // namespace colours

// The look and feel's own colours, applied in this order by the constructor.
struct ColourSetting
{
    int colourId;
    juce::uint32 argb;
};
extern const std::array<ColourSetting, 11> kLookAndFeelColours;

// What a choice box's pop-up menu asks of the look and feel, by menu style.
struct ChoiceMenuOptions
{
    int minimumWidth;
    int standardItemHeight;
};
ChoiceMenuOptions choiceMenuOptions (int menuStyle, int boxWidth) noexcept;

// Section heading size of the compact menus: bold text width rounded up plus 24, 26 high.
juce::Point<int> compactMenuHeaderSize (const juce::String& text, const juce::Font& boldMenuFont);

// Label bounds of a choice box with centred text: equal room on both sides of the arrow area.
juce::Rectangle<int> centredChoiceLabelBounds (int boxWidth, int boxHeight) noexcept;
juce::Rectangle<int> compactChoiceLabelBounds (int boxWidth, int boxHeight) noexcept;

// The choice box's open-V arrow: centre and half width.
struct ChoiceArrow
{
    float centreX, centreY, halfWidth;
};
ChoiceArrow choiceArrowGeometry (int width, bool compact, int buttonX, int buttonY, int buttonW, int buttonH) noexcept;

// The editor's one look and feel class; menu style 0 for standard menus, 1 for the
// matrix choices' compact grouped menus.
class SynthLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit SynthLookAndFeel (int menuStyle);
    ~SynthLookAndFeel() override;

    int getMenuStyle() const noexcept { return menuStyle; }

    juce::Font getPopupMenuFont() override;
    // JUCE 7 has no virtual for this; compact-menu headings ask it directly.
    void getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Knobs and performance wheels (KnobDrawing.cpp).
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // Bypass switches and plate buttons (ButtonDrawing.cpp).
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // For tests and benchmarks: the button rasters can be switched off (plates are then sliced
    // on every paint), their builds are counted, and their allocation can be replaced.
    void setButtonRasterCacheEnabled (bool enabled) noexcept { buttonRasterCacheEnabled = enabled; }
    int getButtonRasterBuildCount() const noexcept { return buttonRasterBuilds; }
    std::function<juce::Image (int width, int height)> makeButtonRaster;

    // Artwork: the program embeds none, so each is an invalid image and drawing uses vector forms.
    enum ImageRole
    {
        smallOff, smallOn, smallHover, smallDown,
        standardOff, standardOn, standardHover, standardDown,
        largeOff, largeOn, largeHover, largeDown,
        knobImage, wheelImage, wheelMarkerImage,
        numImages
    };
    const juce::Image& getImage (ImageRole role) const noexcept { return images[(size_t) role]; }
    void setImage (ImageRole role, juce::Image image) { images[(size_t) role] = std::move (image); }

private:
    const juce::uint8 menuStyle;
    std::array<juce::Image, numImages> images;
    bool buttonRasterCacheEnabled = true;
    int buttonRasterBuilds = 0;

    void drawPlate (juce::Graphics&, juce::Button&, const juce::Image& plate, bool small);
};

// Loads an embedded picture by name; a build without artwork finds nothing (invalid image).
juce::Image loadEmbeddedImage (const char* resourceName);
} // namespace kavro::ui
