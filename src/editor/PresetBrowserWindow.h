#pragma once

// The preset browser's window, its content and the list model. The editor creates them and
// owns them; what the browser lists and does belongs to the patch library.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kavro::ui
{
// The eleven callbacks the list model reads its rows through.
struct PresetListCallbacks
{
    std::function<int()> numRows;
    std::function<juce::String (int)> idText, name, category, bank, author;
    std::function<bool (int)> isCurrent;
    std::function<int (int)> rating;
    std::function<void (int, int)> setRating;
    std::function<void (int)> rowMenu, loadRow;
};

class PresetBrowserListModel : public juce::ListBoxModel
{
public:
    explicit PresetBrowserListModel (PresetListCallbacks callbacks);
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    PresetListCallbacks callbacks;
};

class PresetBrowserWindowContent : public juce::Component
{
public:
    PresetBrowserWindowContent (std::vector<juce::Component*> controls, std::function<int()> currentSortMode,
                                std::function<void (int)> setSortMode);
    void resized() override;

    std::vector<juce::Component*> controls;
    std::function<int()> currentSortMode;
    std::function<void (int)> setSortMode;
};

class PresetBrowserWindow : public juce::DocumentWindow
{
public:
    PresetBrowserWindow();
    void closeButtonPressed() override { setVisible (false); }

    static constexpr const char* kTitle = "Kavro Synthesizer - Preset Browser";
};
} // namespace kavro::ui
