// The hover bubble through the editor: the mouse resting on a knob shows its name and value
// beside it, the poll re-texts it when the value or what its text depends on moves, and page
// switches and the typed value entry hide it.

#include "EditorTestSupport.h"

using namespace kavro::test;
using kavro::ui::knobHoverPopupBounds;
using kavro::ui::knobHoverPopupWidth;

namespace
{
using Editor = KavroSynthesizerAudioProcessorEditor;

void hover (juce::Component& knob)
{
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    sendMouse (knob, Mouse::enter, centre, juce::ModifierKeys());
    sendMouse (knob, Mouse::move, centre, juce::ModifierKeys());
}

void leave (juce::Component& knob) { sendMouse (knob, Mouse::exit, { -5.0f, -5.0f }, juce::ModifierKeys()); }
} // namespace

TEST (KnobHoverPopup, WidthAndPlacement)
{
    EXPECT_EQ (knobHoverPopupWidth ("Cutoff", "12000 Hz"), 128);
    EXPECT_EQ (knobHoverPopupWidth ("", ""), 128);
    EXPECT_EQ (knobHoverPopupWidth ("Cutoff", juce::String::repeatedString ("W", 40)), 184);
    EXPECT_EQ (knobHoverPopupWidth (juce::String::repeatedString ("W", 60), "1"), 184) << "the title counts too";
    const int middle = knobHoverPopupWidth ("Phaser Rate", "12345678901234");
    EXPECT_GT (middle, 128);
    EXPECT_LT (middle, 184);

    struct Case
    {
        juce::Rectangle<int> knob;
        int width;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { { 100, 300, 60, 60 }, 128, { 66, 248, 128, 46 } },    // above, centred
        { { 100, 70, 60, 60 }, 128, { 66, 18, 128, 46 } },      // top at 70: still above
        { { 100, 69, 60, 60 }, 128, { 66, 135, 128, 46 } },     // in the top band: below
        { { 100, -30, 20, 20 }, 128, { 46, 18, 128, 46 } },     // below, but kept at 18
        { { 0, 300, 20, 20 }, 128, { 18, 248, 128, 46 } },      // left edge
        { { 1230, 300, 20, 20 }, 184, { 1058, 248, 184, 46 } }, // right edge: ends at 1242
        { { 600, 950, 40, 40 }, 150, { 545, 836, 150, 46 } },   // low knob: top at most 836
        { { 101, 300, 61, 40 }, 147, { 58, 248, 147, 46 } },    // halves truncated
    };
    for (const auto& c : cases)
        EXPECT_EQ (knobHoverPopupBounds (c.knob, c.width), c.expected) << c.knob.toString();
}

TEST (KnobHoverPopup, EveryShownKnobGetsItsBubbleBesideIt)
{
    OpenEditor open;
    int hovered = 0;
    for (auto* child : open->getChildren())
    {
        auto* knob = dynamic_cast<Editor::HoverSlider*> (child);
        if (knob == nullptr || ! knob->isVisible())
            continue;
        ++hovered;
        hover (*knob);
        const auto& bubble = open->knobHoverPopup;
        ASSERT_TRUE (bubble.isVisible()) << knob->getTitle();
        EXPECT_EQ (bubble.title, open->statusTitle.getText());
        EXPECT_EQ (bubble.value, open->statusMessage.getText());
        EXPECT_FALSE (bubble.value.isEmpty()) << knob->getTitle();
        const int width = knobHoverPopupWidth (bubble.title, bubble.value);
        EXPECT_EQ (bubble.getBounds(), knobHoverPopupBounds (knob->getBounds(), width)) << knob->getTitle();
        EXPECT_EQ (open->getIndexOfChildComponent (&bubble) > open->getIndexOfChildComponent (knob), true);
        leave (*knob);
        EXPECT_FALSE (bubble.isVisible());
    }
    EXPECT_GE (hovered, 36);

    // Leaving another knob leaves the bubble where it is.
    hover (open->cutoffKnob);
    leave (open->filterKnobs[0]);
    EXPECT_TRUE (open->knobHoverPopup.isVisible());
}

TEST (KnobHoverPopup, PollFollowsTheValueAndWhatItsTextDependsOn)
{
    OpenEditor open;
    const auto& bubble = open->knobHoverPopup;

    // The value moved by the host.
    hover (open->cutoffKnob);
    open.setFromHost ("cutoff", 1000.0f);
    open.tick();
    EXPECT_EQ (bubble.value, "1000 Hz");

    // FX SYNC re-texts the second FX knob although its value stays.
    open->setFxUnitPage (0);
    hover (open->fxKnobs[1]);
    EXPECT_EQ (bubble.value, "0.80 Hz");
    click (open->fxSyncButton);
    open.tick();
    EXPECT_EQ (bubble.title, "PHASER RATE");
    EXPECT_EQ (bubble.value, "1/2");

    // CHORUS and ENSEMBLE re-title every knob of the chorus page.
    open->setFxUnitPage (1);
    for (size_t k : { 0u, 3u })
    {
        hover (open->fxKnobs[k]);
        const auto caption = open->fxCaptions[k].getText();
        EXPECT_EQ (bubble.title, "CHORUS " + caption);
        open.setFromHost ("fxChorusMode", 1.0f);
        open.tick();
        EXPECT_EQ (bubble.title, "ENSEMBLE " + caption);
        open.setFromHost ("fxChorusMode", 0.0f);
        open.tick();
        EXPECT_EQ (bubble.title, "CHORUS " + caption);
    }
}

TEST (KnobHoverPopup, HiddenByPagesHiddenKnobsAndTheValueEntry)
{
    OpenEditor open;
    const auto& bubble = open->knobHoverPopup;

    hover (open->lfoKnobs[0]);
    ASSERT_TRUE (bubble.isVisible());
    open->setLfoPage (1);
    EXPECT_FALSE (bubble.isVisible()) << "a page switch hides it at once";

    hover (open->fxKnobs[2]);
    ASSERT_TRUE (bubble.isVisible());
    open->fxKnobs[2].setVisible (false);
    open.tick();
    EXPECT_FALSE (bubble.isVisible()) << "a hidden knob loses its bubble at the next tick";
    open->fxKnobs[2].setVisible (true);

    // A left double click opens the entry; while it is open, hovering shows nothing.
    hover (open->cutoffKnob);
    const auto centre = open->cutoffKnob.getLocalBounds().getCentre().toFloat();
    sendMouse (open->cutoffKnob, Mouse::doubleClick, centre, juce::ModifierKeys::leftButtonModifier, centre, 2);
    pumpMessages (20);
    ASSERT_NE (open->findKnobValueEntry(), nullptr);
    EXPECT_FALSE (bubble.isVisible());
    hover (open->filterKnobs[0]);
    open.tick();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_EQ (open->hoveredKnob, nullptr);
    open->closeKnobValueEntry();
}

TEST (KnobHoverPopup, Screenshots)
{
    for (const auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471) })
    {
        OpenEditor open;
        open->setSize (size.x, size.y);
        pumpMessages (30);
        open->setFxUnitPage (1);
        hover (open->fxKnobs[1]);
        ASSERT_TRUE (open->knobHoverPopup.isVisible());
        writeScreenshot (*open, "hover-bubble-" + juce::String (size.x) + "x" + juce::String (size.y));
    }
}
