#pragma once

// The call-out dialog in which the bank, author, category and tags of one user patch are
// edited. APPLY hands the four texts on as typed; the patch library checks and writes them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kavro::ui
{
class PresetMetadataEditor : public juce::Component
{
public:
    using ApplyFunction = std::function<void (const juce::String& bank, const juce::String& author,
                                              const juce::String& category, const juce::String& tags)>;

    static constexpr int kWidth = 390, kHeight = 248;

    PresetMetadataEditor (const juce::String& bank, const juce::String& author, const juce::String& category,
                          const juce::String& rawTags);
    ~PresetMetadataEditor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ApplyFunction onApply; // empty: APPLY only closes

    juce::Label bankLabel, authorLabel, categoryLabel, tagsLabel;
    juce::TextEditor bankField, authorField, tagsField;
    juce::ComboBox categoryChoice;
    juce::TextButton applyButton { "APPLY" }, cancelButton { "CANCEL" };

private:
    void apply();
    void close();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMetadataEditor)
};
} // namespace kavro::ui
