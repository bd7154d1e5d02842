// Screenshots of the whole editor on its LOGO, MACROS and SCOPE pages at two sizes, with a
// played note in the scope and the meter at half level, probed for the colours the user sees.

#include "EditorTestSupport.h"
#include "GeneratedArtwork.h"

using namespace kavro;
using namespace kavro::test;

namespace
{
int coloursIn (const juce::Image& image, KavroSynthesizerAudioProcessorEditor& editor, juce::Component& c, juce::uint32 argb)
{
    return countNearColour (image, editor.getLocalArea (&c, c.getLocalBounds()), argb);
}
} // namespace

TEST (EditorScreenshots, LogoMacrosAndScopePagesWithANoteAndTheMeter)
{
    OpenEditor open;
    auto& e = *open;
    struct Page
    {
        int index;
        const char* name;
    };
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (2000, 1471) })
    {
        e.setSize (size.x, size.y);
        for (const auto& page : { Page { 0, "logo" }, Page { 2, "macros" }, Page { 3, "scope" } })
        {
            SCOPED_TRACE (juce::String (page.name) + " at " + size.toString());
            e.setLowerLeftPage (page.index);
            pumpMessages (20);
            if (page.index == 3)
            {
                playNote (*open.processor, 6);
                e.outputScope.pullSnapshot (*open.processor);
            }
            e.vuMeter.setLevels (0.5f, 0.5f);
            const auto file = writeScreenshot (e, "editor-" + juce::String (page.name) + "-" + juce::String (size.x) + "x"
                                                      + juce::String (size.y));
            const auto image = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (image.isValid());
            ASSERT_EQ (image.getWidth(), size.x);

            EXPECT_GT (coloursIn (image, e, e.vuMeter, 0xffecc15b), 0);
            EXPECT_GT (coloursIn (image, e, e.vuMeter, 0xffffac37), 0);
            EXPECT_EQ (coloursIn (image, e, e.vuMeter, 0xffea6e47), 0);
            ASSERT_FALSE (e.sourceBypassButtons[0].getToggleState());
            EXPECT_GT (coloursIn (image, e, e.sourceBypassButtons[0], 0xff30301d), 0);
            // The page buttons: the chosen one on the red plate, the others on the dark one.
            auto& chosen = e.lowerLeftPageButtons[(size_t) page.index];
            auto& other = e.lowerLeftPageButtons[page.index == 1 ? 0 : 1];
            EXPECT_GT (coloursIn (image, e, chosen, 0xff71191c), 0);
            EXPECT_EQ (coloursIn (image, e, chosen, 0xff242321), 0);
            EXPECT_GT (coloursIn (image, e, other, 0xff242321), 0);
            if (page.index == 3)
                EXPECT_GT (coloursIn (image, e, e.outputScope, 0xff111415), 0);
        }
        open.processor->releaseResources();
    }
}
