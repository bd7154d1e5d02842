#pragma once

// The on-screen piano keyboard: JUCE's keyboard (layout, mouse and computer-keyboard input,
// notes into the processor's keyboard state) with every key drawn from a picture, one per key
// state and key colour, and octave names on the C keys. Message thread only.

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>

namespace kavro::ui
{
// Key states, the index of a key's picture.
enum KeyState
{
    keyIdle = 0,
    keyMouseOver = 1,
    keyNoteOn = 2,
    keyNoteOnMouseDown = 3 // note on while the mouse holds the key down
};
int keyStateIndex (bool isDown, bool isOver, bool mouseButtonDown) noexcept;

// The octave name a white key carries: "C3" on note 60, nothing on keys other than C.
juce::String keyLabel (int midiNoteNumber);

// Pixel sizes of the key pictures.
inline constexpr int kWhiteKeyImageWidth = 64, kWhiteKeyImageHeight = 384;
inline constexpr int kBlackKeyImageWidth = 45, kBlackKeyImageHeight = 269;

struct KeyImageSet
{
    std::array<juce::Image, 4> white, black; // by KeyState
};
// The program's own key pictures, drawn by code: grey keys, the note-on ones with a red mark.
KeyImageSet drawnKeyImages();

// The note-on look made from a picture: neutral pixels (channel spread at most 24) of a white
// key darken to 55 %; visible neutral pixels of a black key lift towards grey. Coloured
// pixels (the red mark) stay as they are. An invalid picture gives an invalid one.
juce::Image retintedKeyImage (const juce::Image& source, bool blackKey);

class RetinaKeyboard : public juce::MidiKeyboardComponent
{
public:
    RetinaKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyOrientation, KeyImageSet images = drawnKeyImages());
    ~RetinaKeyboard() override;

    // Takes the pictures of the idle and mouse-over states as they are and re-tints those of
    // the two note-on states. A state without a valid picture is drawn by JUCE's own key
    // drawing in the colours set on the keyboard.
    void setKeyImages (KeyImageSet images);
    const juce::Image& getKeyImage (bool blackKey, int keyState) const noexcept;

    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    std::array<juce::Image, 4> whiteKeyImages, blackKeyImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RetinaKeyboard)
};
} // namespace kavro::ui
