#pragma once

// Opens the real editor in a desktop window (under Xvfb in the test command) and drives it
// with synthetic mouse events, as a user would.

#include "editor/PluginEditor.h"
#include "support/MakeProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace juce
{
// The framework's own one-message dispatch (the shared code is built without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kavro::test
{
// Runs the message loop for a while, so asynchronous updates and parameter callbacks arrive.
inline void pumpMessages (int milliseconds = 60)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

struct OpenEditor
{
    std::unique_ptr<KavroSynthesizerAudioProcessor> processor = makeProcessor();
    std::unique_ptr<KavroSynthesizerAudioProcessorEditor> editor;

    OpenEditor()
    {
        editor.reset (static_cast<KavroSynthesizerAudioProcessorEditor*> (processor->createEditor()));
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        pumpMessages (30);
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.reset();
    }

    KavroSynthesizerAudioProcessorEditor& operator*() { return *editor; }
    KavroSynthesizerAudioProcessorEditor* operator->() { return editor.get(); }

    void tick() { editor->timerCallback(); }

    float plain (const char* id) { return processor->getParameterTree().getRawParameterValue (id)->load(); }

    // A change as a host makes it: normalised value, notifying listeners, from this thread.
    void setFromHost (const char* id, float plainValue)
    {
        auto* p = processor->getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }
};

// The mouse comes to rest over a component, as its window's peer reports a move.
inline void moveMouseOver (juce::Component& target, juce::Point<int> local = { -1, -1 })
{
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    if (local.x < 0)
        local = target.getLocalBounds().getCentre();
    const auto position = peer->getComponent().getLocalPoint (&target, local).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    pumpMessages (20);
}

// Shift pressed or released alone, as the window's peer reports it on X11: a modifier change only.
inline void setShiftKey (juce::ComponentPeer& peer, bool down)
{
    auto& mods = juce::ModifierKeys::currentModifiers;
    mods = down ? mods.withFlags (juce::ModifierKeys::shiftModifier) : mods.withoutFlags (juce::ModifierKeys::shiftModifier);
    peer.handleModifierKeysChange();
    pumpMessages (10);
}

// A click as the user makes it: the button's handlers run from the message loop.
inline void click (juce::Button& b)
{
    b.triggerClick();
    pumpMessages (20);
}

// Prepares the processor and plays a note on channel 1 for a few blocks, as a host would.
inline void playNote (KavroSynthesizerAudioProcessor& processor, int blocks, int blockSize = 512)
{
    if (! processor.isPrepared())
        processor.prepareToPlay (44100.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    for (int i = 0; i < blocks; ++i)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
}

enum class Mouse { down, drag, up, doubleClick, move, enter, exit };

// Sends one mouse event straight to a component, in its local coordinates.
inline void sendMouse (juce::Component& c, Mouse kind, juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                       juce::Point<float> downPos = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &c, &c, now, downPos, now, clicks, kind == Mouse::drag || pos != downPos);
    switch (kind)
    {
        case Mouse::down: c.mouseDown (e); break;
        case Mouse::drag: c.mouseDrag (e); break;
        case Mouse::up: c.mouseUp (e); break;
        case Mouse::doubleClick: c.mouseDoubleClick (e); break;
        case Mouse::move: c.mouseMove (e); break;
        case Mouse::enter: c.mouseEnter (e); break;
        case Mouse::exit: c.mouseExit (e); break;
    }
}

// A complete drag: press at the centre, move upwards in steps, release.
inline void dragUp (juce::Component& c, float pixels, int steps = 8, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    sendMouse (c, Mouse::down, centre, mods, centre);
    for (int i = 1; i <= steps; ++i)
        sendMouse (c, Mouse::drag, centre.translated (0.0f, -pixels * (float) i / (float) steps), mods, centre);
    sendMouse (c, Mouse::up, centre.translated (0.0f, -pixels), mods, centre);
}

// Records parameter gestures and values as a host sees them.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { events.add ("value"); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    int count (const juce::String& what) const
    {
        int n = 0;
        for (auto& e : events)
            n += e == what ? 1 : 0;
        return n;
    }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray events;
};

// Where screenshots go: a test-artefact folder of the build tree.
inline juce::File artefactFolder()
{
    auto folder = juce::File (KAVRO_TEST_BUILD_DIR).getChildFile ("test-artefacts").getChildFile ("editor");
    folder.createDirectory();
    return folder;
}

inline juce::File writeScreenshot (juce::Component& c, const juce::String& name)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    png.writeImageToStream (image, out);
    out.flush();
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;
    return file;
}
} // namespace kavro::test
