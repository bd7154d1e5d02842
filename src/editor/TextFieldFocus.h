#pragma once

// Keeps the keyboard focus in a text field through its window's own focus event, in the
// editor's window (standalone or inside a host's) and in the preset browser's. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kavro::ui
{
// A window that lacks the display's focus asks for it when it is clicked or opened, and the
// framework handles the display's answer later: it then gives the keyboard focus to the
// component that had it when the window last lost the display's focus, or to the window itself
// when that one is gone. A text field that took the focus in between would show its text
// selected while the keys went elsewhere. A held field takes the focus back when that event has
// passed it on: to another component of its window without the field being told it lost it, or
// to the window itself. The hold ends once the field loses the focus in any other way.
class TextFieldFocusHold : private juce::FocusChangeListener,
                           private juce::TextEditor::Listener,
                           private juce::MouseListener,
                           private juce::AsyncUpdater
{
public:
    TextFieldFocusHold();
    ~TextFieldFocusHold() override;

    // Every click in the area (press, release or double click, on it or any component inside)
    // that leaves one of its text fields with the focus holds that field: the click is what
    // asked for the window's focus. A press that leaves another component with it ends the hold.
    void watchClicksIn (juce::Component& area);

    // The field has just been given the keyboard focus, or asked for it, while its window may
    // still be waiting for the display's focus.
    void hold (juce::TextEditor& field);

private:
    void mouseDown (const juce::MouseEvent&) override { holdFocusedField (true); }
    void mouseUp (const juce::MouseEvent&) override { holdFocusedField (false); }
    void mouseDoubleClick (const juce::MouseEvent&) override { holdFocusedField (false); }
    void holdFocusedField (bool pressed);
    void globalFocusChanged (juce::Component* focused) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void handleAsyncUpdate() override;
    void release();

    juce::Component::SafePointer<juce::Component> watchedArea;
    juce::Component::SafePointer<juce::TextEditor> field;
    bool toldLost = false; // the field heard of a focus loss since it last had the focus
};
} // namespace kavro::ui
