// The status display's texts as the editor's own font draws them on this machine: a text that
// fits keeps its designed line; a longer one grows inside the display window and is never cut;
// a lowercase i keeps its dot on the window's pixels.

#include "EditorTestSupport.h"

#include "editor/ParameterTexts.h"

#include <numeric>

using namespace kavro::test;
using namespace kavro::ui;

namespace
{
bool showsWhole (const juce::Label& label)
{
    return labelDrawsWholeText (label.getText(), label.getFont(), label.getBounds(), label.getBorderSize(),
                                label.getMinimumHorizontalScale());
}

void writePng (const juce::Image& image, const juce::String& name)
{
    auto file = artefactFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;
}

// The status display window of a screenshot, at the window's scale, and optionally enlarged
// pixel for pixel so that single rows can be seen.
void writeStatusScreenshot (KavroSynthesizerAudioProcessorEditor& e, const juce::String& name, int enlarged = 1)
{
    const auto area = kavro::layout::kStatusDisplayArea.toJuce().toFloat().transformedBy (e.getContentTransform())
                          .getSmallestIntegerContainer();
    const auto image = e.createComponentSnapshot (area, true, 1.0f);
    writePng (image, name);
    if (enlarged > 1)
    {
        juce::Image big (juce::Image::ARGB, image.getWidth() * enlarged, image.getHeight() * enlarged, true);
        juce::Graphics g (big);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) enlarged));
        writePng (big, name + "-x" + juce::String (enlarged));
    }
}

// One column of window pixels read top down as ink: its brightness over the dark display.
struct InkColumn
{
    std::vector<float> rows;

    // A row clearly lighter than the ink lies between ink above and ink below: a dot apart from
    // its stem. An i whose dot runs into the stem is ink from top to bottom, like an l.
    bool hasGapBetweenInk() const
    {
        const float peak = *std::max_element (rows.begin(), rows.end());
        int top = -1, bottom = -1;
        for (int r = 0; r < (int) rows.size(); ++r)
            if (rows[(size_t) r] >= 0.75f * peak)
                bottom = r, top = top < 0 ? r : top;
        for (int r = top + 1; r < bottom; ++r)
            if (rows[(size_t) r] <= 2.0f / 3.0f * peak)
                return true;
        return false;
    }

    juce::String text() const
    {
        juce::String t;
        for (auto v : rows)
            t << juce::String (v, 2) << " ";
        return t;
    }
};

// The inkiest column of the image (the letter's stem and dot).
InkColumn inkiestColumn (const juce::Image& image)
{
    InkColumn best;
    float bestSum = -1.0f;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        InkColumn c;
        for (int y = 0; y < image.getHeight(); ++y)
            c.rows.push_back (image.getPixelAt (x, y).getBrightness());
        const float sum = std::accumulate (c.rows.begin(), c.rows.end(), 0.0f);
        if (sum > bestSum)
            best = c, bestSum = sum;
    }
    return best;
}

// Where a label draws the glyph at `index` of its text, in its own coordinates.
juce::Rectangle<float> glyphCell (const juce::Label& label, int index)
{
    auto glyphs = layOutAsLabel (label.getText(), label.getFont(), label.getBounds(), label.getBorderSize(),
                                       label.getMinimumHorizontalScale());
    return glyphs.getGlyph (index).getBounds();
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
    // The designed sizes, the message's moved at most a little for the pixel grid.
    EXPECT_EQ (open->statusTitle.getFont().getHeight(), 13.0f);
    EXPECT_NEAR (open->statusMessage.getFont().getHeight(), 16.0f, kStatusHeightSnapRange);
    EXPECT_TRUE (open->statusMessage.getFont().isBold());

    // After a long text, a short one returns to the designed line.
    open->setStatus (managerMissingStatus);
    EXPECT_FALSE (kavro::layout::fromJuce (open->statusMessage.getBounds()) == kavro::layout::kStatusMessage);
    open->setStatus ("Lower Panel", "FX");
    EXPECT_EQ (kavro::layout::fromJuce (open->statusMessage.getBounds()), kavro::layout::kStatusMessage);
    EXPECT_NEAR (open->statusMessage.getFont().getHeight(), 16.0f, kStatusHeightSnapRange);
}

// The i of "Triangle" read back from the window's pixels at the initial size and at two others:
// its dot stands apart from its stem, as in the same word drawn by a plain label in the line's
// font at the window's scale.
TEST (StatusDisplay, TheDotOfAnIStandsApartFromItsStem)
{
    OpenEditor open;
    auto& e = *open;
    e.setStatus ("Waveform", "Triangle");
    auto& line = e.statusMessage;
    constexpr int kI = 2; // "Tr|i|angle"

    for (int width : { kavro::layout::kInitialWidth, 1052, 1320 })
    {
        e.setSize (width, juce::roundToInt (width / kavro::layout::kAspectRatio));
        pumpMessages();
        ASSERT_EQ (e.getWidth(), width);
        ASSERT_EQ (line.getText()[kI], 'i');
        const auto where = juce::String (width) + " wide, font height " + juce::String (line.getFont().getHeight());

        // As the window shows it.
        const auto cell = e.getLocalArea (&line, glyphCell (line, kI)).getSmallestIntegerContainer();
        const auto shown = inkiestColumn (e.createComponentSnapshot (cell, true, 1.0f));
        EXPECT_TRUE (shown.hasGapBetweenInk()) << where << ": " << shown.text();
        std::cout << where << ", the i's column top down: " << shown.text() << std::endl;

        // A plain label with the same font, drawn at the same scale on black.
        const float scale = e.getContentTransform().mat00;
        juce::Label plain;
        plain.setFont (line.getFont());
        plain.setJustificationType (juce::Justification::centred);
        plain.setColour (juce::Label::textColourId, line.findColour (juce::Label::textColourId));
        plain.setText (line.getText(), juce::dontSendNotification);
        plain.setBounds (line.getLocalBounds());
        juce::Image drawn (juce::Image::ARGB, juce::roundToInt (plain.getWidth() * scale) + 1,
                           juce::roundToInt (plain.getHeight() * scale) + 1, true);
        {
            juce::Graphics g (drawn);
            g.fillAll (juce::Colours::black);
            g.addTransform (juce::AffineTransform::scale (scale));
            plain.paintEntireComponent (g, false);
        }
        const auto plainCell = glyphCell (plain, kI).transformedBy (juce::AffineTransform::scale (scale))
                                   .getSmallestIntegerContainer();
        const auto reference = inkiestColumn (drawn.getClippedImage (plainCell));
        EXPECT_TRUE (reference.hasGapBetweenInk()) << where << ": " << reference.text();

        writeStatusScreenshot (e, "status-triangle-" + juce::String (width), 6);
    }
}

// The steps in order, in the font the message line uses, with no pixel grid to keep dots on.
TEST (StatusDisplay, FitStepsInOrder)
{
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 16.0f, juce::Font::bold);
    const auto& design = kStatusMessageLine;
    const auto roomWide = kavro::layout::Rect { design.room.x, design.line.y, design.room.w, design.line.h };

    const auto shortFit = fitStatusLine ("ON", font, design, 0.0f);
    EXPECT_EQ (shortFit.bounds, design.line);
    EXPECT_EQ (shortFit.minimumHorizontalScale, 1.0f);

    // Just wider than the line: the room's width.
    juce::String text = "W";
    while (font.getStringWidthFloat (text + "W") < (float) design.line.w - 10.0f)
        text += "W";
    text += "WW";
    const auto wider = fitStatusLine (text, font, design, 0.0f);
    EXPECT_EQ (wider.bounds, roomWide) << text;
    EXPECT_TRUE (wider.whole);

    const auto twoLines = fitStatusLine ("Kavro Software Manager could not be started", font, design, 0.0f);
    EXPECT_EQ (twoLines.bounds, design.room);
    EXPECT_TRUE (twoLines.whole);
    EXPECT_LE (twoLines.fontHeight, 16.0f);

    const auto far = fitStatusLine (juce::String::repeatedString ("much too long ", 12), font, design, 0.0f);
    EXPECT_FALSE (far.whole);
    EXPECT_EQ (far.fontHeight, kStatusSmallestFontHeight);
}
