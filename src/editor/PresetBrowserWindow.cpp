#include "editor/PresetBrowserWindow.h"

namespace kavro::ui
{
PresetBrowserListModel::PresetBrowserListModel (PresetListCallbacks c) : callbacks (std::move (c)) {}

int PresetBrowserListModel::getNumRows()
{
    return callbacks.numRows ? callbacks.numRows() : 0;
}

void PresetBrowserListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
        g.fillAll (juce::Colour (0xff5c1719));
    g.setColour (juce::Colour (0xffffcc24));
    g.drawText (callbacks.name ? callbacks.name (row) : juce::String(), 8, 0, width - 16, height,
                juce::Justification::centredLeft, true);
}

void PresetBrowserListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (callbacks.loadRow)
        callbacks.loadRow (row);
}

void PresetBrowserListModel::returnKeyPressed (int row)
{
    if (row < getNumRows() && callbacks.loadRow)
        callbacks.loadRow (row);
}

PresetBrowserWindowContent::PresetBrowserWindowContent (std::vector<juce::Component*> c, std::function<int()> current,
                                                        std::function<void (int)> set)
    : controls (std::move (c)), currentSortMode (std::move (current)), setSortMode (std::move (set))
{
    setSize (720, 430);
    for (auto* control : controls)
        addAndMakeVisible (control);
}

void PresetBrowserWindowContent::resized()
{
    // A plain arrangement: the control row on top, the list below. The patch library lays it out fully.
    auto area = getLocalBounds().reduced (8);
    auto top = area.removeFromTop (26);
    juce::Component* list = controls.empty() ? nullptr : controls.back();
    const int buttonWidth = controls.size() > 1 ? top.getWidth() / (int) (controls.size() - 1) : 0;
    for (auto* control : controls)
        if (control != list)
            control->setBounds (top.removeFromLeft (buttonWidth).reduced (2, 0));
    if (list != nullptr)
        list->setBounds (area.withTrimmedTop (6));
}

PresetBrowserWindow::PresetBrowserWindow()
    : juce::DocumentWindow (kTitle, juce::Colour (0xff171b1c), juce::DocumentWindow::closeButton, true)
{
}
} // namespace kavro::ui
