#pragma once

// Counts the repaints a component asks for. Every juce::Component::repaint reaches the
// component's cached image first, so a pass-through cached image sees each one; painting
// itself is unchanged.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kavro::test
{
class RepaintProbe : private juce::CachedComponentImage
{
public:
    // The component owns the probe from here on; it must not be buffered to an image.
    static RepaintProbe& attach (juce::Component& c)
    {
        auto* probe = new RepaintProbe (c);
        c.setCachedComponentImage (probe);
        return *probe;
    }

    int count = 0;

private:
    explicit RepaintProbe (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    juce::Component& component;
};
} // namespace kavro::test
