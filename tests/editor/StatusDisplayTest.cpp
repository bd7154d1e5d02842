// The status display's texts as the editor's own font draws them on this machine: a text that
// fits keeps its designed line; a longer one grows inside the display window and is never cut.

#include "EditorTestSupport.h"

#include "editor/ParameterTexts.h"

using namespace kavro::test;
using namespace kavro::ui;

namespace
{
bool showsWhole (const juce::Label& label)
{
    return labelDrawsWholeText (label.getText(), label.getFont(), label.getBounds(), label.getBorderSize(),
                                label.getMinimumHorizontalScale());
}

// The status display window of a screenshot, at the window's scale.
void writeStatusScreenshot (KavroSynthesizerAudioProcessorEditor& e, const juce::String& name)
{
    const auto area = kavro::layout::kStatusDisplayArea.toJuce().toFloat().transformedBy (e.getContentTransform())
                          .getSmallestIntegerContainer();
    const auto image = e.createComponentSnapshot (area, true, 1.0f);
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;
}
} // namespace

TEST (StatusDisplay, TheLongestTextOfEachTableShowsWholeInTheDisplayWindow)
{
    OpenEditor open;
    auto& e = *open;
    std::cout << "status font: " << e.statusMessage.getFont().getTypefacePtr()->getName() << " "
              << e.statusMessage.getFont().getTypefacePtr()->getStyle() << std::endl;

    // Each table's longest text, measured in the line's own font.
    auto longest = [] (const juce::StringArray& texts, const juce::Font& font) {
        juce::String widest;
        for (const auto& t : texts)
            if (font.getStringWidthFloat (t) > font.getStringWidthFloat (widest))
                widest = t;
        return widest;
    };
    juce::StringArray fixedTitles, fixedMessages, parameterTitles, sortModes;
    for (const auto& t : kFixedStatusTexts)
    {
        fixedTitles.add (juce::String (t.title).toUpperCase());
        fixedMessages.add (t.message);
    }
    for (auto* p : open.processor->getParameters())
        parameterTitles.add (p->getName (128).toUpperCase());
    for (auto* mode : kSortModes)
        sortModes.add (mode);

    const auto titleFont = e.statusTitle.getFont().withHeight (kStatusTitleLine.fontHeight);
    const auto messageFont = e.statusMessage.getFont().withHeight (kStatusMessageLine.fontHeight);
    struct Case { const char* table; juce::String title, message; };
    const Case cases[] = {
        { "fixed titles", longest (fixedTitles, titleFont), "1" },
        { "fixed messages", "MANAGER", longest (fixedMessages, messageFont) },
        { "parameter names", longest (parameterTitles, titleFont), "100.0 %" },
        { "sort modes", "SORT", longest (sortModes, messageFont) },
    };
    const auto window = kavro::layout::kStatusDisplayArea.toJuce();
    for (const auto& c : cases)
    {
        e.setStatus (c.title, c.message);
        for (auto* line : { &e.statusTitle, &e.statusMessage })
        {
            EXPECT_TRUE (showsWhole (*line)) << c.table << ": " << line->getText();
            EXPECT_TRUE (window.contains (line->getBounds())) << c.table << ": " << line->getText();
        }
    }

    // Every fixed text, not only the longest, shows whole.
    for (const auto& t : kFixedStatusTexts)
    {
        e.setStatus (t.title, t.message);
        EXPECT_TRUE (showsWhole (e.statusMessage)) << t.message;
    }

    e.setStatus (managerFailedStatus);
    for (auto size : { juce::Point<int> (1044, 768), juce::Point<int> (1600, 1177) })
    {
        e.setSize (size.x, size.y);
        pumpMessages();
        writeStatusScreenshot (e, "status-manager-failed-" + juce::String (size.x));
    }
    e.setStatus (shiftOffStatus);
    writeStatusScreenshot (e, "status-shift-off-1600");
}

TEST (StatusDisplay, ATextThatFitsKeepsItsDesignedLineAndFont)
{
    OpenEditor open;
    open->setStatus ("Filter Model", "LDR24");
    EXPECT_EQ (kavro::layout::fromJuce (open->statusTitle.getBounds()), kavro::layout::kStatusTitle);
    EXPECT_EQ (kavro::layout::fromJuce (open->statusMessage.getBounds()), kavro::layout::kStatusMessage);
    EXPECT_EQ (open->statusTitle.getFont().getHeight(), 13.0f);
    EXPECT_EQ (open->statusMessage.getFont().getHeight(), 16.0f);
    EXPECT_TRUE (open->statusMessage.getFont().isBold());

    // After a long text, a short one returns to the designed line.
    open->setStatus (managerMissingStatus);
    EXPECT_FALSE (kavro::layout::fromJuce (open->statusMessage.getBounds()) == kavro::layout::kStatusMessage);
    open->setStatus ("Lower Panel", "FX");
    EXPECT_EQ (kavro::layout::fromJuce (open->statusMessage.getBounds()), kavro::layout::kStatusMessage);
    EXPECT_EQ (open->statusMessage.getFont().getHeight(), 16.0f);
}

// The steps in order, in the font the message line uses.
TEST (StatusDisplay, FitStepsInOrder)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold);
    const auto& design = kStatusMessageLine;
    const auto roomWide = kavro::layout::Rect { design.room.x, design.line.y, design.room.w, design.line.h };

    const auto shortFit = fitStatusLine ("ON", font, design);
    EXPECT_EQ (shortFit.bounds, design.line);
    EXPECT_EQ (shortFit.minimumHorizontalScale, 1.0f);

    // Just wider than the line: the room's width.
    juce::String text = "W";
    while (font.getStringWidthFloat (text + "W") < (float) design.line.w - 10.0f)
        text += "W";
    text += "WW";
    const auto wider = fitStatusLine (text, font, design);
    EXPECT_EQ (wider.bounds, roomWide) << text;
    EXPECT_TRUE (wider.whole);

    const auto twoLines = fitStatusLine ("Kavro Software Manager could not be started", font, design);
    EXPECT_EQ (twoLines.bounds, design.room);
    EXPECT_TRUE (twoLines.whole);
    EXPECT_LE (twoLines.fontHeight, 16.0f);

    const auto far = fitStatusLine (juce::String::repeatedString ("much too long ", 12), font, design);
    EXPECT_FALSE (far.whole);
    EXPECT_EQ (far.fontHeight, kStatusSmallestFontHeight);
}
