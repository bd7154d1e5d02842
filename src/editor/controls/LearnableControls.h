#pragma once

// The editor's knob, button and choice classes. A right click on a control bound to a
// parameter ("kavroMidiParameter") opens the editor's MIDI-learn menu instead of acting on
// the control; a choice reports its selection at once instead of through the combo box's
// asynchronous change message. Message thread only.

#include "editor/controls/SynthLookAndFeel.h"

#include <functional>
#include <type_traits>

namespace kavro::ui
{
class HoverSlider;

// What the controls ask of the editor they live in (the editor is the only implementer).
class ControlHost
{
public:
    virtual ~ControlHost() = default;
    virtual void showMidiLearnMenu (juce::Component& control) = 0;
    virtual void showKnobValueEntry (HoverSlider& knob) = 0;
};

inline bool isBoundToParameter (const juce::Component& c)
{
    return c.getProperties().contains (props::midiParameter);
}

template <typename Base>
class MidiControl : public Base
{
public:
    using Base::Base;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
        {
            midiLearnClick = false;
            Base::mouseDown (e);
            return;
        }
        midiLearnClick = isBoundToParameter (*this);
        if (! midiLearnClick)
        {
            Base::mouseDown (e);
            return;
        }
        if (auto* host = this->template findParentComponentOfClass<ControlHost>())
            host->showMidiLearnMenu (*this);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! midiLearnClick)
            Base::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (midiLearnClick)
        {
            midiLearnClick = false;
            return;
        }
        Base::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu() && isBoundToParameter (*this))
            return;
        Base::mouseDoubleClick (e);
    }

    // A slider keeps modifier-key changes to itself; the editor above it needs them for Shift.
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override
    {
        Base::modifierKeysChanged (modifiers);
        if constexpr (std::is_base_of_v<juce::Slider, Base>)
            juce::Component::modifierKeysChanged (modifiers);
    }

    bool midiLearnClick = false;
};

// A knob that reports the mouse resting on it and opens the typed value entry on a double click.
class HoverSlider : public MidiControl<juce::Slider>
{
public:
    HoverSlider() = default;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    std::function<void (HoverSlider&)> onHover, onHoverEnd;
};

// The selected-id value of an ImmediateChoice: every change, by the user or by code, passes here.
class SelectedId : public juce::Value::ValueSource
{
public:
    juce::var getValue() const override { return id; }
    void setValue (const juce::var& newValue) override;

    int id = 0;
    bool muted = false;
    std::function<void (int)> onSelect;
};

class ImmediateChoice : public MidiControl<juce::ComboBox>
{
public:
    ImmediateChoice();
    ~ImmediateChoice() override;

    // Shows an item without running onSelect (and does nothing when it is already shown).
    void selectMuted (int itemId);

    SelectedId& selection() noexcept { return *selectedIdSource; }
    juce::ReferenceCountedObjectPtr<SelectedId> selectedIdSource;
};
} // namespace kavro::ui
