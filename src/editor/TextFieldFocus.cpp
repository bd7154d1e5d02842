#include "editor/TextFieldFocus.h"

namespace kavro::ui
{
TextFieldFocusHold::TextFieldFocusHold()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TextFieldFocusHold::~TextFieldFocusHold()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* area = watchedArea.getComponent())
        area->removeMouseListener (this);
    release();
}

void TextFieldFocusHold::watchClicksIn (juce::Component& area)
{
    watchedArea = &area;
    area.addMouseListener (this, true);
}

void TextFieldFocusHold::holdFocusedField (bool pressed)
{
    auto* focused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    if (auto* area = watchedArea.getComponent(); focused != nullptr && area != nullptr && area->isParentOf (focused))
        hold (*focused);
    else if (pressed)
        release(); // the user chose another component (a release can come after the focus event)
}

void TextFieldFocusHold::hold (juce::TextEditor& newField)
{
    if (field.getComponent() != &newField)
    {
        release();
        field = &newField;
        newField.addListener (this);
    }
    toldLost = false;
}

void TextFieldFocusHold::globalFocusChanged (juce::Component*)
{
    // A field hears of its focus loss through a message posted after this one: decide after it.
    if (field != nullptr)
        triggerAsyncUpdate();
}

void TextFieldFocusHold::textEditorFocusLost (juce::TextEditor&)
{
    toldLost = true;
}

void TextFieldFocusHold::handleAsyncUpdate()
{
    auto* f = field.getComponent();
    if (f == nullptr || ! f->isShowing())
    {
        release();
        return;
    }
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == f)
    {
        toldLost = false;
        return;
    }
    auto* window = f->getTopLevelComponent();
    const bool inItsWindow = focused != nullptr && (focused == window || window->isParentOf (focused));
    if (! inItsWindow)
    {
        // Told: the window lost the display's focus, or the user went to another window. Not
        // told: the field never had the focus, and its window's focus event is still to come.
        if (toldLost)
            release();
        return;
    }
    // Only the window's focus event moves the focus without telling the field; when it finds no
    // component to give the focus back to, the window itself takes it.
    const bool passedOnByFocusEvent = ! toldLost || focused == window;
    release();
    if (passedOnByFocusEvent)
        f->grabKeyboardFocus();
}

void TextFieldFocusHold::release()
{
    cancelPendingUpdate();
    if (auto* f = field.getComponent())
        f->removeListener (this);
    field = nullptr;
    toldLost = false;
}
} // namespace kavro::ui
