/*
 * Paints piano keys from pictures picked by key state. The constructor hands its picture set to
 * setKeyImages, which re-tints the note-on pictures once and stores all of them, so painting only
 * looks up and stretches a picture. Both paint methods get their index from keyStateIndex and hand
 * the key to JUCE's own drawing when the picture is invalid.
 */
#include "editor/controls/RetinaKeyboard.h"

#include "editor/controls/SynthLookAndFeel.h"

namespace kavro::ui
{
namespace
{
constexpr int kMiddleCOctave = 3; // note 60 reads "C3"
constexpr float kLabelFontHeight = 9.0f;
constexpr float kLabelStripHeight = 14.0f; // at most; the key's bottom strip
constexpr juce::uint32 kLabelColour = 0xff454949, kLabelColourDown = 0xfff0f0f0;

// Re-tint: neutral means a channel spread of at most this (8-bit channels).
constexpr int kNeutralSpread = 24;
// A neutral level v becomes 0.55 v on white keys and 0.55 v + 100 on black ones: 240 turns into
// 132, and 40 into 122. Even 255 gives only about 240 with the lift, so the result fits an 8-bit
// channel.
constexpr double kNoteOnScale = 0.55;
constexpr double kBlackKeyLift = 100.0;

// Both marks must stay well above the neutral spread, or the re-tint would grey them. Their
// spreads are 155 and 187 against a limit of 24.
constexpr juce::uint32 kMarkColour = colours::red;         // note on
constexpr juce::uint32 kMarkColourMouseDown = 0xffe1262c;  // note on, held by the mouse

juce::Colour grey (int level) { return juce::Colour::greyLevel ((float) level / 255.0f); }

// Paints back to front: face, side edges, lip, bed shadow, then the mark, which therefore stays
// unshaded. The greys of the note-on states are not final, since setKeyImages darkens them
// afterwards.
juce::Image drawWhiteKeyImage (int state)
{
    constexpr int w = kWhiteKeyImageWidth, h = kWhiteKeyImageHeight;
    // Relies on both note-on states coming last in KeyState.
    const bool down = state >= keyNoteOn, over = state == keyMouseOver;
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);

    // Face: light grey, a little darker towards the player, lighter under the mouse.
    g.setGradientFill ({ grey (over ? 247 : 238), 0.0f, 0.0f, grey (over ? 228 : 214), 0.0f, (float) h, false });
    g.fillRect (0, 0, w, h);
    g.setColour (grey (250));
    g.fillRect (0, 0, 2, h);
    g.setColour (grey (150));
    g.fillRect (w - 2, 0, 2, h);

    // Front lip; a pressed key shows less of it.
    const int lip = down ? 10 : 22;
    g.setColour (grey (198));
    g.fillRect (2, h - lip, w - 4, lip);
    g.setColour (grey (168));
    g.fillRect (2, h - lip, w - 4, 2);

    // Shadow of the key bed at the top; a pressed key sinks deeper into it.
    const float shadow = state == keyNoteOnMouseDown ? 44.0f : down ? 30.0f : 12.0f;
    g.setGradientFill ({ juce::Colours::black.withAlpha (0.45f), 0.0f, 0.0f,
                         juce::Colours::black.withAlpha (0.0f), 0.0f, shadow, false });
    g.fillRect (0.0f, 0.0f, (float) w, shadow);

    // The red mark above the label strip (the bottom 56 pixels).
    if (down)
    {
        g.setColour (juce::Colour (state == keyNoteOnMouseDown ? kMarkColourMouseDown : kMarkColour));
        // The mark spans rows 310 to 322 of 384, clear of the label strip that starts at row 328.
        // Those 56 rows match the 14-unit label strip when a key is drawn 96 units high.
        g.fillRoundedRectangle (14.0f, (float) h - 74.0f, (float) w - 28.0f, 12.0f, 3.0f);
    }
    return image;
}

// Starts from a clear image so the area outside the rounded front corners stays transparent and
// the white keys behind show through.
juce::Image drawBlackKeyImage (int state)
{
    constexpr float w = (float) kBlackKeyImageWidth, h = (float) kBlackKeyImageHeight;
    const bool down = state >= keyNoteOn, over = state == keyMouseOver;
    juce::Image image (juce::Image::ARGB, kBlackKeyImageWidth, kBlackKeyImageHeight, true);
    juce::Graphics g (image);

    // Body with rounded front corners; what lies outside them stays clear.
    juce::Path body;
    body.addRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 4.0f, false, false, true, true);
    g.setGradientFill ({ grey (over ? 54 : 42), 0.0f, 0.0f, grey (over ? 30 : 16), 0.0f, h, false });
    g.fillPath (body);

    // Top face, shorter while pressed.
    const float faceBottom = h - (down ? 10.0f : 26.0f);
    g.setGradientFill ({ grey (over ? 72 : 60), 0.0f, 0.0f, grey (over ? 44 : 32), 0.0f, faceBottom, false });
    g.fillRoundedRectangle (5.0f, 0.0f, w - 10.0f, faceBottom, 3.0f);
    g.setColour (grey (over ? 96 : 82));
    g.fillRect (6.0f, faceBottom - 2.0f, w - 12.0f, 1.5f);

    if (down)
    {
        g.setColour (juce::Colour (state == keyNoteOnMouseDown ? kMarkColourMouseDown : kMarkColour));
        g.fillRoundedRectangle (11.0f, faceBottom - 34.0f, w - 22.0f, 9.0f, 2.5f);
    }
    return image;
}
} // namespace

// The mouse variant needs the note on, the pointer over this key and a button held. A note
// arriving by MIDI under a merely hovering pointer therefore gives keyNoteOn.
int keyStateIndex (bool isDown, bool isOver, bool mouseButtonDown) noexcept
{
    if (isDown)
        return isOver && mouseButtonDown ? keyNoteOnMouseDown : keyNoteOn;
    return isOver ? keyMouseOver : keyIdle;
}

juce::String keyLabel (int midiNoteNumber)
{
    // Multiples of 12 are the C keys. Note 0 reads "C-2" and note 120 reads "C8".
    if (midiNoteNumber % 12 != 0)
        return {};
    return juce::MidiMessage::getMidiNoteName (midiNoteNumber, true, true, kMiddleCOctave);
}

KeyImageSet drawnKeyImages()
{
    KeyImageSet set;
    for (int s = 0; s < 4; ++s)
    {
        set.white[(size_t) s] = drawWhiteKeyImage (s);
        set.black[(size_t) s] = drawBlackKeyImage (s);
    }
    return set;
}

juce::Image retintedKeyImage (const juce::Image& source, bool blackKey)
{
    // A picture that failed to load or be drawn has no pixels to visit.
    if (! source.isValid())
        return {};

    // juce::Image handles share their pixels, so writing without a copy would also change the
    // caller's picture.
    auto image = source.createCopy();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const double offset = blackKey ? kBlackKeyLift : 0.0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y); // un-premultiplied
            const int r = c.getRed(), gr = c.getGreen(), b = c.getBlue();
            const int spread = juce::jmax (r, gr, b) - juce::jmin (r, gr, b);
            // The comparison is strict, so a spread of exactly 24 is still tinted. Fully clear
            // pixels are skipped for black keys only, which leaves their cut-away corners alone.
            if (spread > kNeutralSpread || (blackKey && c.getAlpha() == 0))
                continue;
            auto tint = [offset] (int v) { return (juce::uint8) juce::roundToInt (v * kNoteOnScale + offset); };
            pixels.setPixelColour (x, y, juce::Colour (tint (r), tint (gr), tint (b), c.getAlpha()));
        }
    return image;
}

RetinaKeyboard::RetinaKeyboard (juce::MidiKeyboardState& keyboardState, Orientation keyOrientation, KeyImageSet images)
    : juce::MidiKeyboardComponent (keyboardState, keyOrientation)
{
    setKeyImages (std::move (images));
}

RetinaKeyboard::~RetinaKeyboard()
{
    for (auto* set : { &whiteKeyImages, &blackKeyImages })
        for (auto& image : *set)
            image = {};
}

// Expects pictures that have not been tinted yet. Feeding back note-on pictures from getKeyImage
// would tint them twice, taking a white key's 240 to 132 and then to 73.
void RetinaKeyboard::setKeyImages (KeyImageSet images)
{
    for (size_t s = 0; s < 4; ++s)
    {
        const bool noteOn = s >= (size_t) keyNoteOn;
        whiteKeyImages[s] = noteOn ? retintedKeyImage (images.white[s], false) : images.white[s];
        blackKeyImages[s] = noteOn ? retintedKeyImage (images.black[s], true) : images.black[s];
    }
    repaint();
}

// Out-of-range states are clamped to the nearest valid one. The reference points into this
// keyboard, so it must not outlive it, and a later setKeyImages changes what it shows.
const juce::Image& RetinaKeyboard::getKeyImage (bool blackKey, int keyState) const noexcept
{
    return (blackKey ? blackKeyImages : whiteKeyImages)[(size_t) juce::jlimit (0, 3, keyState)];
}

void RetinaKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                    juce::Colour lineColour, juce::Colour textColour)
{
    const auto& image = whiteKeyImages[(size_t) keyStateIndex (isDown, isOver, isMouseButtonDown())];
    // Returns before the label code, because JUCE's drawing brings its own text.
    if (! image.isValid())
    {
        juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour);
        return;
    }
    g.drawImage (image, area);

    const auto text = keyLabel (note);
    if (text.isEmpty())
        return;
    // A key lower than 14 units gives its whole height to the label, so the strip never starts
    // above the key.
    const float s = juce::jmin (area.getHeight(), kLabelStripHeight);
    g.setColour (juce::Colour (isDown ? kLabelColourDown : kLabelColour));
    g.setFont (kLabelFontHeight);
    g.drawText (text, juce::Rectangle<float> (area.getX(), area.getBottom() - s, area.getWidth(), s),
                juce::Justification::centred, true);
}

// No label step is needed here, since keyLabel is empty for every note other than C.
void RetinaKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                    juce::Colour noteFillColour)
{
    const auto& image = blackKeyImages[(size_t) keyStateIndex (isDown, isOver, isMouseButtonDown())];
    if (! image.isValid())
    {
        juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
        return;
    }
    g.drawImage (image, area);
}
} // namespace kavro::ui
