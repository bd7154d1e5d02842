// The on-screen keyboard: its key pictures and their note-on re-tint, the octave names, the
// key states under the mouse and MIDI, playing through the processor, the stop-all, and the
// keys drawn by JUCE's own key drawing where a picture is missing.

#include "EditorTestSupport.h"
#include "RepaintProbe.h"

#include "processor/PluginProcessor.h"

using namespace kavro::test;
using kavro::ui::RetinaKeyboard;

namespace
{
constexpr juce::uint32 kRed = 0xffc82d31;

// A mouse event as the window receives it: the mouse source's state (button down, component
// under the mouse) follows, as it does for a real mouse.
void mouseAt (juce::Component& c, juce::Point<float> local, juce::ModifierKeys buttons)
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    auto* peer = c.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&c, local);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                            juce::MouseInputSource::defaultPressure, 0.0f, ++time);
}

// The lower part of a white key: below the black keys, above the label strip.
juce::Point<float> whiteKeyFront (RetinaKeyboard& kb, int note)
{
    const auto key = kb.getRectangleForKey (note);
    return { key.getCentreX(), key.getY() + key.getHeight() * 0.8f };
}

int sumOfDifferences (const juce::Image& a, const juce::Image& b, int y, int x0, int x1)
{
    int sum = 0;
    for (int x = x0; x < x1; ++x)
    {
        const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
        sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
    }
    return sum;
}

// Which of the four white-key pictures the keyboard shows on a key (-1: none), found by
// drawing each into the key's area and comparing the key's front, where the red mark lies.
int shownWhiteKeyState (RetinaKeyboard& kb, int note = 60)
{
    const auto shown = kb.createComponentSnapshot (kb.getLocalBounds(), true, 1.0f);
    const auto key = kb.getRectangleForKey (note);
    const int top = juce::roundToInt (key.getY() + key.getHeight() * 0.72f);
    const int bottom = juce::roundToInt (key.getY() + key.getHeight() * 0.84f);
    int best = -1, bestDifference = 1 << 30;
    for (int s = 0; s < 4; ++s)
    {
        juce::Image candidate (juce::Image::ARGB, kb.getWidth(), kb.getHeight(), true);
        juce::Graphics g (candidate);
        g.drawImage (kb.getKeyImage (false, s), key);
        int d = 0;
        for (int y = top; y < bottom; ++y)
            d += sumOfDifferences (shown, candidate, y, (int) key.getX() + 3, (int) key.getRight() - 3);
        if (d < bestDifference)
            std::tie (best, bestDifference) = std::make_tuple (s, d);
    }
    return bestDifference < 50 ? best : -1;
}

void writeImage (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "picture: " << file.getFullPathName() << std::endl;
}

bool isRed (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90; }

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

void processBlock (KavroSynthesizerAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer midi = {})
{
    if (! processor.isPrepared())
        processor.prepareToPlay (44100.0, buffer.getNumSamples());
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (RetinaKeyboard, RetintPixelTable)
{
    struct Case
    {
        bool black;
        juce::uint32 in, out;
    };
    const Case cases[] = {
        // White keys: neutral pixels darken to 55 %, coloured ones stay.
        { false, 0xffc8c8c8, 0xff6e6e6e }, // (200, 200, 200) -> (110, 110, 110)
        { false, 0xffc8b0c8, 0xff6e616e }, // spread 24 is still neutral
        { false, 0xffc8afc8, 0xffc8afc8 }, // spread 25 stays
        { false, 0xffc82d31, 0xffc82d31 }, // the red mark stays
        { false, 0xffffffff, 0xff8c8c8c },
        { false, 0x00000000, 0x00000000 },
        // Black keys: neutral visible pixels lift towards grey, clear ones stay clear.
        { true, 0xff141414, 0xff6f6f6f }, // (20, 20, 20) -> (111, 111, 111)
        { true, 0xff000000, 0xff646464 },
        { true, 0xff180000, 0xff716464 }, // spread 24
        { true, 0xff190000, 0xff190000 }, // spread 25 stays
        { true, 0xffc82d31, 0xffc82d31 },
        { true, 0x00000000, 0x00000000 },
    };
    juce::Image image (juce::Image::ARGB, (int) std::size (cases), 1, true);
    for (int x = 0; x < (int) std::size (cases); ++x)
        image.setPixelAt (x, 0, juce::Colour (cases[x].in));
    const auto white = kavro::ui::retintedKeyImage (image, false);
    const auto black = kavro::ui::retintedKeyImage (image, true);
    for (int x = 0; x < (int) std::size (cases); ++x)
    {
        const auto& c = cases[x];
        SCOPED_TRACE (juce::String::toHexString ((int) c.in).toStdString() + (c.black ? " black" : " white"));
        EXPECT_EQ ((c.black ? black : white).getPixelAt (x, 0).getARGB(), c.out);
    }
    // The source is left alone, and a missing picture gives a missing picture.
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xffc8c8c8u);
    EXPECT_FALSE (kavro::ui::retintedKeyImage ({}, false).isValid());
}

TEST (RetinaKeyboard, KeyPicturesAreDrawnAtTheirSizesWithARedMarkWhenSounding)
{
    juce::MidiKeyboardState state;
    RetinaKeyboard kb (state, juce::MidiKeyboardComponent::horizontalKeyboard);
    const auto drawn = kavro::ui::drawnKeyImages();
    for (bool black : { false, true })
    {
        const int w = black ? 45 : 64, h = black ? 269 : 384;
        for (int s = 0; s < 4; ++s)
        {
            SCOPED_TRACE (juce::String (black ? "black " : "white ") + juce::String (s));
            const auto& image = kb.getKeyImage (black, s);
            ASSERT_TRUE (image.isValid());
            writeImage (image, juce::String ("key-") + (black ? "black-" : "white-") + juce::String (s));
            EXPECT_EQ (image.getWidth(), w);
            EXPECT_EQ (image.getHeight(), h);
            const int red = countPixels (image, image.getBounds(), isRed);
            if (s < 2)
            {
                EXPECT_EQ (red, 0);
                // Idle and mouse-over pictures are used as drawn.
                const auto& original = (black ? drawn.black : drawn.white)[(size_t) s];
                int difference = 0;
                for (int y = 0; y < h; ++y)
                    difference += sumOfDifferences (image, original, y, 0, w);
                EXPECT_EQ (difference, 0);
            }
            else
            {
                EXPECT_GT (red, 100); // the mark survives the re-tint
            }
        }
        // A sounding white key is darker than an idle one; a sounding black key lighter.
        const auto idle = kb.getKeyImage (black, 0).getPixelAt (w / 2, h / 2).getBrightness();
        const auto sounding = kb.getKeyImage (black, 2).getPixelAt (w / 2, h / 2).getBrightness();
        EXPECT_TRUE (black ? sounding > idle + 0.2f : sounding < idle - 0.2f) << idle << " " << sounding;
    }
    // The black key's front corners stay clear through the re-tint.
    EXPECT_EQ (kb.getKeyImage (true, 2).getPixelAt (0, 268).getAlpha(), 0);
    EXPECT_EQ (kb.getKeyImage (true, 0).getPixelAt (0, 268).getAlpha(), 0);
}

TEST (RetinaKeyboard, OctaveNamesOnTheCKeysOnly)
{
    EXPECT_EQ (kavro::ui::keyLabel (0), "C-2");
    EXPECT_EQ (kavro::ui::keyLabel (60), "C3");
    EXPECT_EQ (kavro::ui::keyLabel (120), "C8");

    // Every key drawn alone into the same area: only the C keys differ from a plain key, and
    // only in the bottom strip, dark on an idle key and light on a sounding one.
    juce::MidiKeyboardState state;
    RetinaKeyboard kb (state, juce::MidiKeyboardComponent::horizontalKeyboard);
    const juce::Rectangle<float> area (0.0f, 0.0f, 16.0f, 96.0f);
    auto drawKey = [&] (int note, bool down) {
        juce::Image image (juce::Image::ARGB, 16, 96, true);
        juce::Graphics g (image);
        kb.drawWhiteNote (note, g, area, down, false, {}, {});
        return image;
    };
    for (bool down : { false, true })
    {
        const auto plain = drawKey (62, down);
        for (int note = 0; note < 128; ++note)
        {
            SCOPED_TRACE (note);
            const auto image = drawKey (note, down);
            int changedRows = 0, changedAboveStrip = 0;
            for (int y = 0; y < 96; ++y)
                if (sumOfDifferences (image, plain, y, 0, 16) > 0)
                    (y < 82 ? changedAboveStrip : changedRows) += 1;
            EXPECT_EQ (changedAboveStrip, 0);
            EXPECT_EQ (changedRows > 0, note % 12 == 0);
        }
        const auto c3 = drawKey (60, down);
        int darker = 0, lighter = 0;
        for (int y = 82; y < 96; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const float d = c3.getPixelAt (x, y).getBrightness() - plain.getPixelAt (x, y).getBrightness();
                darker += d < -0.15f ? 1 : 0;
                lighter += d > 0.15f ? 1 : 0;
            }
        EXPECT_GT (down ? lighter : darker, 3);
        EXPECT_EQ (down ? darker : lighter, 0);
    }
}

TEST (RetinaKeyboard, KeyStatesUnderTheMouseAndMidi)
{
    OpenEditor open;
    auto& kb = open->keyboard;
    juce::AudioBuffer<float> buffer (2, 512);
    processBlock (*open.processor, buffer);
    const auto front = whiteKeyFront (kb, 60);
    const auto elsewhere = whiteKeyFront (kb, 67);

    mouseAt (kb, elsewhere, {});
    EXPECT_EQ (shownWhiteKeyState (kb), 0);
    mouseAt (kb, front, {});
    EXPECT_EQ (shownWhiteKeyState (kb), 1);

    // Held by MIDI while the mouse only hovers: picture 2.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processBlock (*open.processor, buffer, midi);
    ASSERT_TRUE (open.processor->keyboardState.isNoteOn (1, 60));
    EXPECT_EQ (shownWhiteKeyState (kb), 2);

    // Pressed with the mouse: picture 3.
    mouseAt (kb, front, juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (kb.isMouseButtonDown());
    EXPECT_EQ (shownWhiteKeyState (kb), 3);

    mouseAt (kb, front, {});
    mouseAt (kb, elsewhere, {});
    EXPECT_FALSE (open.processor->keyboardState.isNoteOn (1, 60));
    EXPECT_EQ (shownWhiteKeyState (kb), 0);
}

TEST (RetinaKeyboard, MousePressSoundsInTheNextBlockAndStopAllClearsTheKeys)
{
    OpenEditor open;
    auto& processor = *open.processor;
    auto& kb = open->keyboard;
    juce::AudioBuffer<float> buffer (2, 512);
    processBlock (processor, buffer);
    processBlock (processor, buffer);
    ASSERT_EQ (processor.countActiveVoices(), 0);
    ASSERT_LT (buffer.getMagnitude (0, 512), 1.0e-6f);

    mouseAt (kb, whiteKeyFront (kb, 60), juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    processBlock (processor, buffer);
    EXPECT_GT (processor.countActiveVoices(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 512), 1.0e-4f);
    EXPECT_EQ (shownWhiteKeyState (kb), 3);

    // A second key held by MIDI, then the stop-all.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    processBlock (processor, buffer, midi);
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 64));
    auto& probe = RepaintProbe::attach (kb);
    processor.allNotesOffRequested.store (true);
    processBlock (processor, buffer);
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
    EXPECT_EQ (processor.countActiveVoices(), 0);

    // The next poll takes the flag and redraws the whole keyboard; the one after does nothing.
    probe.count = 0;
    open.tick();
    EXPECT_FALSE (processor.keyboardRepaintRequested.load());
    EXPECT_EQ (probe.count, 1);
    probe.count = 0;
    open.tick();
    EXPECT_EQ (probe.count, 0);
    EXPECT_EQ (shownWhiteKeyState (kb), 1); // still under the mouse, no longer sounding

    mouseAt (kb, whiteKeyFront (kb, 60), {});
}

TEST (RetinaKeyboard, KeysWithoutAPictureAreDrawnByJuceInTheEditorsColours)
{
    // A keyboard built without pictures draws (the re-tint has nothing to visit).
    juce::MidiKeyboardState state;
    RetinaKeyboard bare (state, juce::MidiKeyboardComponent::horizontalKeyboard, {});
    bare.setSize (400, 96);
    EXPECT_TRUE (bare.createComponentSnapshot (bare.getLocalBounds()).isValid());

    OpenEditor open;
    auto& kb = open->keyboard;
    auto front = [&] (const juce::Image& image, int note) {
        const auto p = whiteKeyFront (kb, note);
        return image.getPixelAt ((int) p.x, (int) p.y).getARGB();
    };
    const auto blackKey = kb.getRectangleForKey (61).getSmallestIntegerContainer();

    // No pictures at all.
    kb.setKeyImages ({});
    auto shown = kb.createComponentSnapshot (kb.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (front (shown, 60), 0xffd8d8d8u);
    EXPECT_GT (countPixels (shown, blackKey, [] (juce::Colour c) { return c.getARGB() == 0xff191919u; }), 0);
    EXPECT_GT (countPixels (shown, kb.getLocalBounds(), [] (juce::Colour c) { return c.getARGB() == 0xff444444u; }), 0);

    // Only the sounding pictures missing: a held key gets JUCE's red overlay at 0.82, the
    // others keep their pictures.
    auto images = kavro::ui::drawnKeyImages();
    images.white[2] = images.white[3] = images.black[2] = images.black[3] = {};
    kb.setKeyImages (images);
    open.processor->keyboardState.noteOn (1, 60, 0.8f);
    shown = kb.createComponentSnapshot (kb.getLocalBounds(), true, 1.0f);
    const auto expected = juce::Colour (0xffd8d8d8).overlaidWith (juce::Colour (kRed).withAlpha (0.82f));
    const auto held = juce::Colour (front (shown, 60));
    EXPECT_NEAR (held.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (held.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (held.getBlue(), expected.getBlue(), 2);
    EXPECT_EQ (shownWhiteKeyState (kb), -1); // no picture matches
    EXPECT_EQ (shownWhiteKeyState (kb, 62), 0); // a key not sounding keeps its picture
    open.processor->keyboardState.noteOff (1, 60, 0.0f);
}

TEST (RetinaKeyboard, HeldKeysInTheEditorScreenshots)
{
    OpenEditor open;
    auto& kb = open->keyboard;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0); // C3, a white key
    midi.addEvent (juce::MidiMessage::noteOn (1, 66, 0.8f), 0); // F#3, a black key
    processBlock (*open.processor, buffer, midi);

    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471) })
    {
        open->setSize (size.x, size.y);
        pumpMessages (30);
        const auto file = writeScreenshot (*open, "editor-keyboard-held-" + juce::String (size.x) + "x" + juce::String (size.y));
        const auto image = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (image.isValid());
        auto redIn = [&] (int note) {
            const auto key = open->getLocalArea (&kb, kb.getRectangleForKey (note).getSmallestIntegerContainer());
            return countPixels (image, key, isRed);
        };
        SCOPED_TRACE (size.x);
        EXPECT_GT (redIn (60), 0);
        EXPECT_GT (redIn (66), 0);
        for (int idle : { 59, 62, 64, 69, 71 }) // keys whose area no held black key covers
            EXPECT_EQ (redIn (idle), 0) << idle;
    }
}
