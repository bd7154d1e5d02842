/*
 * Builds the arpeggiator page, turns clicks and menu choices into processor calls, and draws the
 * captions, slide marks, accent marks and playing-step frame around the child controls. A handler
 * checks that its event still fits the panel, runs beforeChange, calls a processor setter, and
 * mostly ends in refreshFromProcessor, which copies the stored state back into the controls. The
 * slide, pitch and accent buttons select an editing mode that exists only as their toggle states.
 * That mode decides what a step click means, which step controls are visible and what is painted.
 * The cached words let a refresh skip the rewriting, so whatever they do not cover, such as a mode
 * change, must clear cacheValid first.
 */
#include "editor/ArpeggiatorPanel.h"

#include "processor/PluginProcessor.h"

namespace kavro::ui
{
namespace
{
constexpr juce::uint32 kCaptionColour = 0xffe4c568;
constexpr juce::uint32 kOutlineColour = 0xff665626;
constexpr juce::uint32 kSlideMarkColour = 0xff80dfef;
constexpr juce::uint32 kAccentBarBackground = 0xff262521;
constexpr juce::uint32 kPlayingFrameColour = 0xffffd05a;
// By accent level index 1..4 (25 % .. 100 %); index 0 is never drawn.
constexpr std::array<juce::uint32, 5> kAccentColours { 0xff454742, 0xff55bbaa, 0xffe8c655, 0xffed8c3a, 0xffec4c49 };
// These percentages double as menu item IDs, so each must be non-zero and distinct. A stored gate
// outside the list is still shown, as plain text, by refreshFromProcessor.
constexpr std::array<int, 5> kGateItems { 25, 50, 60, 75, 90 };

juce::Font captionFont() { return juce::Font (11.5f, juce::Font::bold); }

// Gives every field as an integer, enums by their underlying value, so that settingSelected can
// compare any field with a menu value in one way. The final return is reached only by a value
// outside the enum.
std::int32_t fieldOf (const ArpSettings& s, ArpeggiatorPanel::Field f)
{
    switch (f)
    {
        case ArpeggiatorPanel::Field::rate: return s.rate;
        case ArpeggiatorPanel::Field::gate: return s.gate;
        case ArpeggiatorPanel::Field::order: return (std::int32_t) s.order;
        case ArpeggiatorPanel::Field::octaves: return s.octaves;
        case ArpeggiatorPanel::Field::runMode: return (std::int32_t) s.runMode;
    }
    return 0;
}

// The counterpart of fieldOf. It stores v without a range check and casts it straight to the enum
// for order and run mode, so callers must pass a value that came from a valid menu item.
void setField (ArpSettings& s, ArpeggiatorPanel::Field f, std::int32_t v)
{
    switch (f)
    {
        case ArpeggiatorPanel::Field::rate: s.rate = v; break;
        case ArpeggiatorPanel::Field::gate: s.gate = v; break;
        case ArpeggiatorPanel::Field::order: s.order = (ArpSettings::Order) v; break;
        case ArpeggiatorPanel::Field::octaves: s.octaves = v; break;
        case ArpeggiatorPanel::Field::runMode: s.runMode = (ArpSettings::RunMode) v; break;
    }
}

// The accent level (25..100) a step's two-bit code stands for.
int accentLevelOf (std::uint32_t levels, int step) noexcept
{
    // The code counts down from full: 0 is 100 %, 1 is 75 %, 2 is 50 % and 3 is 25 %. There is no
    // code for "off"; that is the step's bit in the accents mask, which callers test separately.
    return 100 - 25 * (int) ((levels >> arpAccentLevelShift ((unsigned) step)) & 3u);
}

const char* accentName (int level) noexcept
{
    // Expects a result of accentLevelOf, so the default case stands for 100.
    switch (level)
    {
        case 25: return "Light accent";
        case 50: return "Medium accent";
        case 75: return "Strong accent";
        default: return "Full accent";
    }
}

juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

// Only positive values need a sign added: 7 gives "+7", 0 gives "0" and -5 gives "-5".
juce::String signedSemitones (int v) { return v > 0 ? "+" + juce::String (v) : juce::String (v); }

// Item IDs run from 1 for -24 to 49 for +24, with 25 for 0. The offset keeps every ID above zero,
// because a JUCE menu uses 0 to mean that nothing was chosen.
void fillPitchMenu (ImmediateChoice& choice)
{
    auto* root = choice.getRootMenu();
    root->addItem (kArpPitchIdOffset, "0");
    for (const auto [first, last] : { std::pair (-24, -13), std::pair (-12, -1), std::pair (1, 12), std::pair (13, 24) })
    {
        juce::PopupMenu sub;
        for (int v = first; v <= last; ++v)
            sub.addItem (v + kArpPitchIdOffset, signedSemitones (v));
        root->addSubMenu (juce::String (first) + " to " + juce::String (last) + " semitones", sub);
    }
}

void setUpChoice (ImmediateChoice& choice, const juce::String& componentId, const juce::String& title)
{
    choice.setComponentID (componentId);
    choice.setTitle (title);
    choice.getProperties().set (props::compactChoice, true);
}
} // namespace

ArpeggiatorPanel::ArpeggiatorPanel (KavroSynthesizerAudioProcessor& p, std::function<void()> before)
    : processor (p), beforeChange (std::move (before))
{
    powerButton.setComponentID ("arpPower");
    powerButton.setTitle ("Arpeggiator");
    powerButton.setTooltip ("Turn on and play a note or chord to start the selected step run mode");
    // The button does not toggle itself; refreshFromProcessor sets its state from the stored
    // enabled flag. The settings are read after beforeChange, so the word written back is based on
    // what is stored at that moment.
    powerButton.onClick = [this] {
        beforeChange();
        auto s = readSettings();
        s.enabled = ! s.enabled;
        processor.setArpSettings (s);
        refreshFromProcessor();
    };
    addAndMakeVisible (powerButton);

    configureModeButton (slideModeButton, "arpSlideEdit",
                         "Edit slides from a numbered step to the next step in the selected run mode");
    configureModeButton (pitchModeButton, "arpPitchEdit", "Edit each step's pitch relative to the lowest held key");
    configureModeButton (accentModeButton, "arpAccentEdit", "Click a numbered step to cycle its accent colour");

    auto& a = accentAmountSlider;
    a.setComponentID ("arpAccentAmount");
    a.setTitle ("Accent Amount");
    a.setTooltip ("Scales the level and filter boost of all step accents. Double-click to reset.");
    a.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    a.setTextBoxStyle (juce::Slider::TextBoxRight, false, 39, 19);
    a.setTextValueSuffix ("%");
    a.setRange (0.0, 200.0, 1.0);
    // The modifier argument adds a second way to reset: a single click with Alt held also returns
    // to 100.
    a.setDoubleClickReturnValue (true, 100.0, juce::ModifierKeys::altModifier);
    a.setColour (juce::Slider::textBoxTextColourId, juce::Colour (kCaptionColour));
    a.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black.withAlpha (0.35f));
    a.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (kOutlineColour));
    a.onDragStart = [this] { accentDragState = 1; };
    a.onDragEnd = [this] { accentDragState = 0; };
    a.onValueChange = [this] { accentAmountChanged(); };
    addAndMakeVisible (a);

    static constexpr const char* kSettingTitles[] = { "RATE", "GATE", "ORDER", "OCTAVES" };
    for (size_t k = 0; k < settingChoices.size(); ++k)
        setUpChoice (settingChoices[k], "arpOption" + juce::String ((int) k + 1), kSettingTitles[k]);
    // The positions in settingChoices are fixed. settingSelected recognises OCTAVES as entry 3,
    // and paint and resized rely on the same order for captions and widths.
    auto& rateChoice = settingChoices[0];
    auto& gateChoice = settingChoices[1];
    auto& orderChoice = settingChoices[2];
    auto& octavesChoice = settingChoices[3];
    rateChoice.addItemList ({ "1/8", "1/16", "1/16T", "1/32" }, 1);
    // The percentage itself is the item ID, which is why GATE is bound with offset 0.
    for (int gate : kGateItems)
        gateChoice.addItem (juce::String (gate) + "%", gate);
    orderChoice.addItemList ({ "UP", "DOWN", "UP / DOWN", "PITCH" }, 1);
    octavesChoice.addItemList ({ "1", "2", "3" }, 1);
    // The offset is what must be subtracted from an item ID to get the stored value. Rate, order
    // and run mode count from 0 while their IDs start at 1, so "1/16" has ID 2 and stores 1.
    // Octaves are stored as 1 to 3 and match their IDs directly.
    bindSettingChoice (rateChoice, Field::rate, 1);
    bindSettingChoice (gateChoice, Field::gate, 0);
    bindSettingChoice (orderChoice, Field::order, 1);
    bindSettingChoice (octavesChoice, Field::octaves, 0);
    for (auto& c : settingChoices)
        addAndMakeVisible (c);

    setUpChoice (runModeChoice, "arpRunMode", "Step run mode");
    runModeChoice.setTooltip ("16-step direction: forward, reverse, forward/reverse without repeated end steps, or "
                              "random. Random can repeat a step. ORDER controls chord notes separately.");
    runModeChoice.addItemList ({ "FORWARD", "REVERSE", "FWD / REV", "RANDOM" }, 1);
    bindSettingChoice (runModeChoice, Field::runMode, 1);
    addAndMakeVisible (runModeChoice);

    for (int i = 0; i < kNumArpSteps; ++i)
    {
        auto& b = stepButtons[(size_t) i];
        b.setComponentID ("arpStep" + juce::String (i + 1));
        b.setTitle ("Step " + juce::String (i + 1));
        b.setButtonText (twoDigits (i + 1));
        b.getProperties().set (props::buttonFontSize, 12.0);
        // The index is captured by value, since the loop variable is gone by the time the button
        // is clicked.
        b.onClick = [this, i] { stepClicked (i); };
        addAndMakeVisible (b);

        auto& c = stepPitchChoices[(size_t) i];
        setUpChoice (c, "arpPitch" + juce::String (i + 1), "Step " + juce::String (i + 1) + " pitch");
        c.setTooltip ("Semitones from the lowest held key. Editing selects PITCH order.");
        fillPitchMenu (c);
        c.selection().onSelect = [this, i] (int id) { stepPitchSelected (i, id); };
        // Added without being made visible: a pitch choice shares its place with the step button,
        // and refreshFromProcessor shows one or the other according to the mode.
        addChildComponent (c);
    }

    // cacheValid is still false here, so this first call writes every control.
    refreshFromProcessor();
}

// Closes any open pitch menu while the choices and the panel that their callbacks point to still
// exist.
ArpeggiatorPanel::~ArpeggiatorPanel()
{
    for (auto& c : stepPitchChoices)
        c.hidePopup();
}

void ArpeggiatorPanel::configureModeButton (juce::TextButton& button, const char* componentId, const char* tooltip)
{
    button.setComponentID (componentId);
    button.setClickingTogglesState (true);
    button.setTooltip (tooltip);
    button.getProperties().set (props::buttonFontSize, 10.0);
    // The callback keeps a pointer to the member button, which lives as long as the callback does.
    // Because clicking toggles the state, modeButtonClicked already sees the new state.
    auto* b = &button;
    button.onClick = [this, b] { modeButtonClicked (*b); };
    addAndMakeVisible (button);
}

void ArpeggiatorPanel::bindSettingChoice (ImmediateChoice& choice, Field field, int idOffset)
{
    auto* c = &choice;
    choice.selection().onSelect = [this, c, field, idOffset] (int id) { settingSelected (*c, field, idOffset, id); };
}

ArpSettings ArpeggiatorPanel::readSettings() const
{
    return readArpSettings (processor.arpSettingsWord.load());
}

// Dropping the cache forces a full rewrite. After a refused event the stored settings have not
// changed, so a plain refresh would find nothing to do and leave the control showing the refused
// choice.
void ArpeggiatorPanel::restoreFromProcessor()
{
    cacheValid = false;
    refreshFromProcessor();
}

//==============================================================================
// Handlers.

void ArpeggiatorPanel::modeButtonClicked (juce::TextButton& button)
{
    // At most one mode is on at a time. Clicking the active button turns it off and leaves none,
    // which is plain note and rest editing. The others are switched off without notification so
    // that their own click handlers do not run.
    if (button.getToggleState())
        for (auto* other : { &slideModeButton, &pitchModeButton, &accentModeButton })
            if (other != &button)
                other->setToggleState (false, juce::dontSendNotification);
    // The mode is not part of the cached comparison, so without invalidating the cache the
    // captions, visibility and toggle states would keep the previous mode's look.
    restoreFromProcessor();
}

// Accepts a choice only if the panel is visible, the choice is enabled and the ID is still the one
// the choice holds. OCTAVES is also refused while the order is PITCH, matching its disabled state
// in refreshFromProcessor. Anything else puts the controls back to the stored settings.
void ArpeggiatorPanel::settingSelected (ImmediateChoice& choice, Field field, int idOffset, int id)
{
    const auto s = readSettings();
    const bool octavesInPitchOrder = &choice == &settingChoices[3] && s.order == ArpSettings::Order::Pitch;
    if (! isVisible() || ! choice.isEnabled() || id != choice.selection().id || octavesInPitchOrder)
    {
        restoreFromProcessor();
        return;
    }

    const std::int32_t value = id - idOffset;
    // Picking the current value again makes no snapshot and no write.
    if (fieldOf (s, field) != value)
    {
        beforeChange();
        // Read again after the callback, so that the single changed field is applied to the
        // current settings and not to the copy taken before it ran.
        auto fresh = readSettings();
        setField (fresh, field, value);
        processor.setArpSettings (fresh);
    }
    refreshFromProcessor();
}

void ArpeggiatorPanel::accentAmountChanged()
{
    const int amount = juce::roundToInt (accentAmountSlider.getValue());
    // Leaving before the snapshot keeps a movement that rounds to the stored amount from producing
    // an empty undo step.
    if (amount == processor.arpAccentAmount.load())
        return;
    // A drag takes one snapshot; a typed value or a reset takes one each.
    if (accentDragState != 2)
    {
        // In a drag from 100 to 102, the first change finds state 1, takes the snapshot and moves
        // to 2; later changes skip this block. Outside a drag the state stays 0, so each change
        // comes through here.
        beforeChange();
        if (accentDragState == 1)
            accentDragState = 2;
    }
    processor.setArpAccentAmount (amount);
}

// Handles a click in accent, slide or note mode; step must be 0 to 15 to fit the 16-bit masks.
// Accents go through their own setter because their levels are held apart from the settings word,
// while slides and notes flip one bit and write the whole word back.
void ArpeggiatorPanel::stepClicked (int step)
{
    const auto bit = (std::uint16_t) (1u << step);
    auto s = readSettings();
    // Rests carry no slide or accent.
    if ((accentMode() || slideMode()) && (s.steps & bit) == 0)
    {
        refreshFromProcessor();
        return;
    }

    beforeChange();
    if (accentMode())
    {
        const auto levels = processor.arpAccentLevels.load();
        const int code = (int) ((levels >> arpAccentLevelShift ((unsigned) step)) & 3u);
        // Cycles off, 25, 50, 75, 100, off. An unaccented step starts at 25 whatever its old code
        // says. After that, code 3 (25 %) gives 125 - 75 = 50, code 1 (75 %) gives 100, and code 0
        // (100 %) gives 0, which switches the accent off.
        const int next = (s.accents & bit) == 0 ? 25 : code == 0 ? 0 : 125 - 25 * code;
        processor.setArpStepAccent ((unsigned) step, (unsigned) next);
    }
    else
    {
        if (slideMode())
            s.slides ^= bit;
        else
            s.steps ^= bit;
        processor.setArpSettings (s);
    }
    refreshFromProcessor();
}

void ArpeggiatorPanel::stepPitchSelected (int step, int id)
{
    auto& choice = stepPitchChoices[(size_t) step];
    // The same staleness test as in settingSelected, with pitch mode required as well, since these
    // choices are hidden outside it.
    if (! isVisible() || ! pitchMode() || ! choice.isEnabled() || id != choice.selection().id)
    {
        restoreFromProcessor();
        return;
    }

    std::int32_t pitches[kNumArpSteps] {};
    processor.getArpStepPitches (pitches);
    // Only a pick that changes neither the pitch nor the order is ignored. ID 32 means +7, so
    // choosing it on a step already at +7 does nothing in PITCH order but goes on to the setter in
    // any other order.
    if (readSettings().order == ArpSettings::Order::Pitch && id == pitches[step] + kArpPitchIdOffset)
    {
        refreshFromProcessor();
        return;
    }

    // Also switches ORDER to PITCH, even when the pitch itself stays.
    beforeChange();
    processor.setArpStepPitch ((unsigned) step, id - kArpPitchIdOffset);
    refreshFromProcessor();
}

//==============================================================================
// Refresh.

void ArpeggiatorPanel::refreshFromProcessor()
{
    // Set on every call because the amount is not part of the cached comparison. Suppressing the
    // notification keeps accentAmountChanged from treating the refresh as an edit.
    accentAmountSlider.setValue ((double) processor.arpAccentAmount.load(), juce::dontSendNotification);

    const auto s = readSettings();
    const bool pitch = pitchMode(), slide = slideMode(), accent = accentMode();

    // Pitches are fetched only in pitch mode. Otherwise the cached copy is compared with itself
    // and never counts as a change; entering pitch mode clears the cache and fetches them.
    std::array<std::int32_t, kNumArpSteps> pitches = cachedStepPitches;
    if (pitch)
    {
        std::int32_t fetched[kNumArpSteps] {};
        processor.getArpStepPitches (fetched);
        std::copy (std::begin (fetched), std::end (fetched), pitches.begin());
    }
    const auto levels = processor.arpAccentLevels.load();

    // Comparing the repacked settings means that two stored words which decode to the same
    // settings count as equal.
    const auto normalised = packArpSettings (s);
    if (! (cacheValid && normalised == cachedSettingsWord && pitches == cachedStepPitches && levels == cachedAccentLevels))
    {
        // Must be worked out before cachedSettingsWord is overwritten, as it needs the previous
        // gate.
        const bool gateChanged = ! cacheValid || s.gate != unpackArpSettings (cachedSettingsWord).gate;
        cachedSettingsWord = normalised;
        cachedStepPitches = pitches;
        cachedAccentLevels = levels;
        cacheValid = true;

        pitchModeButton.setButtonText (pitch ? "PITCH ON" : "PITCH");
        slideModeButton.setButtonText (slide ? "SLIDE ON" : "SLIDE");
        accentModeButton.setButtonText (accent ? "ACCENT ON" : "ACCENT");
        powerButton.setButtonText (s.enabled ? "ON" : "OFF");
        powerButton.setToggleState (s.enabled, juce::dontSendNotification);

        settingChoices[0].selectMuted (s.rate + 1);
        if (gateChanged)
        {
            auto& gate = settingChoices[1];
            if (std::find (kGateItems.begin(), kGateItems.end(), s.gate) != kGateItems.end())
                gate.selectMuted (s.gate);
            else
            {
                // A gate of 40, say, has no menu item, so only the text "40%" is shown. The muted
                // flag is raised around the change and then put back to its earlier value, not
                // simply cleared, so a choice that was already muted stays so.
                const bool wasMuted = gate.selection().muted;
                gate.selection().muted = true;
                gate.setText (juce::String (s.gate) + "%", juce::dontSendNotification);
                gate.selection().muted = wasMuted;
            }
        }
        const bool pitchOrder = s.order == ArpSettings::Order::Pitch;
        settingChoices[2].selectMuted ((int) s.order + 1);
        settingChoices[3].selectMuted (s.octaves);
        settingChoices[3].setEnabled (! pitchOrder);
        runModeChoice.selectMuted ((int) s.runMode + 1);

        for (int i = 0; i < kNumArpSteps; ++i)
        {
            const auto bit = (std::uint16_t) (1u << i);
            const bool note = (s.steps & bit) != 0;
            auto& b = stepButtons[(size_t) i];
            // Rests cannot be clicked in slide or accent mode, in line with the check in
            // stepClicked.
            b.setEnabled (! (slide || accent) || note);
            b.setToggleState (accent ? (s.accents & bit) != 0 : slide ? (s.slides & bit) != 0 : note,
                              juce::dontSendNotification);
            if (accent)
                b.setTooltip ((s.accents & bit) == 0 ? "Accent off" : accentName (accentLevelOf (levels, i)));
            else
                b.setTooltip (slide ? "Slide to the following step" : "Toggle note or rest");
            b.setVisible (! pitch);

            auto& c = stepPitchChoices[(size_t) i];
            c.setVisible (pitch);
            if (pitch)
            {
                c.selectMuted (pitches[(size_t) i] + kArpPitchIdOffset);
                c.setAlpha (note ? 1.0f : 0.55f);
            }
            else
                c.hidePopup();
        }
        // The slide and accent marks are painted by the panel over its children, so updating the
        // buttons alone would not redraw them all.
        repaint();
    }

    // The playing step is tracked apart from the cache because it moves while the settings stay
    // the same. Only the old and new step areas are repainted. The frame lies 1 unit outside the
    // control and its 1.6 stroke adds 0.8 more, so a margin of 3 covers it.
    const int playing = s.enabled ? processor.arpPlayingStep.load() : -1;
    if (playing == shownPlayingStep)
        return;
    if (shownPlayingStep >= 0)
        repaint (getStepBounds (shownPlayingStep).expanded (3));
    shownPlayingStep = playing;
    if (playing >= 0)
        repaint (getStepBounds (playing).expanded (3));
}

juce::Rectangle<int> ArpeggiatorPanel::getStepBounds (int step) const
{
    // Clamping keeps the index valid for any argument: -1 gives the first step and 20 the last.
    const auto i = (size_t) juce::jlimit (0, kNumArpSteps - 1, step);
    return pitchMode() ? stepPitchChoices[i].getBounds() : stepButtons[i].getBounds();
}

//==============================================================================
// Drawing and layout.

void ArpeggiatorPanel::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colours::black.withAlpha (0.32f));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (kOutlineColour));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setColour (juce::Colour (kCaptionColour));
    g.setFont (captionFont());
    auto caption = [&g] (const juce::String& text, juce::Rectangle<int> control, int top) {
        g.drawText (text, control.getX(), top - 17, control.getWidth(), 16, juce::Justification::centred, true);
    };
    // The accent knob starts 4 units higher than the other controls of the row, so its caption
    // uses the power button's top to stay level with the rest.
    const int powerTop = powerButton.getY();
    caption ("ARP", powerButton.getBounds(), powerTop);
    static constexpr const char* kSettingCaptions[] = { "RATE", "GATE", "ORDER", "OCTAVES" };
    for (size_t k = 0; k < settingChoices.size(); ++k)
        caption (kSettingCaptions[k], settingChoices[k].getBounds(), settingChoices[k].getY());
    caption ("ACCENT", accentAmountSlider.getBounds(), powerTop);

    // The numbers are normally the step buttons' own text. Those buttons are hidden in pitch mode,
    // so the panel draws the numbers above the choices.
    if (pitchMode())
        for (int i = 0; i < kNumArpSteps; ++i)
        {
            const auto c = stepPitchChoices[(size_t) i].getBounds();
            g.drawText (twoDigits (i + 1), c.getX(), c.getY() - 13, c.getWidth(), 12, juce::Justification::centred, true);
        }

    const auto run = runModeChoice.getBounds();
    g.drawText ("RUN", run.getX() - 38, run.getY(), 36, run.getHeight(), juce::Justification::centred, true);
}

// Runs after the children are painted, so the marks lie on top of the buttons. In slide mode the
// toggle states already show the slides and no marks are drawn; in pitch mode the buttons are
// hidden.
void ArpeggiatorPanel::paintOverChildren (juce::Graphics& g)
{
    const bool slide = slideMode(), accent = accentMode();
    if (! slide && ! pitchMode())
    {
        const auto s = unpackArpSettings (processor.arpSettingsWord.load());
        for (int i = 0; i < kNumArpSteps; ++i)
        {
            const auto bit = (std::uint16_t) (1u << i);
            // Skipping rests first means that a slide or accent bit set on a rest shows no mark.
            if ((s.steps & bit) == 0)
                continue;
            const auto b = stepButtons[(size_t) i].getBounds().toFloat();
            if (! accent && (s.slides & bit) != 0)
            {
                g.setColour (juce::Colour (kSlideMarkColour));
                g.fillRoundedRectangle (b.getX() + (b.getWidth() - 14.0f) / 2.0f, b.getBottom() - 6.0f, 14.0f, 2.0f, 1.0f);
            }
            if ((s.accents & bit) != 0)
            {
                // Levels 25 to 100 give 1 to 4, which picks the colour and, in accent mode, the
                // bar length: 75 % gives 3, so 15 of the 20 units are filled. Outside accent mode
                // a small dot in the button's upper right corner carries the colour.
                const int k = accentLevelOf (cachedAccentLevels, i) / 25;
                const auto colour = juce::Colour (kAccentColours[(size_t) k]);
                if (accent)
                {
                    const float x = b.getX() + (b.getWidth() - 20.0f) / 2.0f;
                    g.setColour (juce::Colour (kAccentBarBackground));
                    g.fillRoundedRectangle (x, b.getBottom(), 20.0f, 3.0f, 1.5f);
                    g.setColour (colour);
                    g.fillRoundedRectangle (x, b.getBottom(), 5.0f * (float) k, 3.0f, 1.5f);
                }
                else
                {
                    g.setColour (colour);
                    g.fillEllipse (b.getRight() - 9.0f, b.getY() + 5.0f, 4.0f, 4.0f);
                }
            }
        }
    }

    if (shownPlayingStep >= 0)
    {
        const auto b = getStepBounds (shownPlayingStep).toFloat();
        g.setColour (juce::Colour (kPlayingFrameColour));
        g.drawRoundedRectangle (b.getX() - 1.0f, b.getY() - 1.0f, b.getWidth() + 2.0f, b.getHeight() + 2.0f, 4.0f, 1.6f);
    }
}

void ArpeggiatorPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    // Top row: the accent knob at the right, then power and the four settings from the left.
    juce::Rectangle<int> top (12, 23, juce::jmax (0, w - 24), 24);
    // The removeFrom calls shrink the row as they go, so their order sets the layout. The knob is
    // taken out first and then moved up and made taller than the row.
    accentAmountSlider.setBounds (top.removeFromRight (75).withY (19).withHeight (32));
    powerButton.setBounds (top.removeFromLeft (50));
    for (auto [choice, width] : { std::pair (&settingChoices[0], 58), std::pair (&settingChoices[1], 54),
                                  std::pair (&settingChoices[2], 85) })
    {
        top.removeFromLeft (9);
        choice->setBounds (top.removeFromLeft (width));
    }
    top.removeFromLeft (9);
    // OCTAVES takes what is left and so absorbs changes in panel width. At 450 wide, 77 units
    // remain after ORDER; the two 9-unit gaps leave it 59.
    settingChoices[3].setBounds (top.withTrimmedRight (9));

    // Bottom row: the three mode buttons, a gap, then RUN.
    auto row = juce::Rectangle<int> (12, 6, juce::jmax (0, w - 24), juce::jmax (0, h - 12)).removeFromBottom (21);
    auto buttons = row.withTrimmedTop (1).withHeight (19);
    slideModeButton.setBounds (buttons.removeFromLeft (64));
    buttons.removeFromLeft (8);
    pitchModeButton.setBounds (buttons.removeFromLeft (64));
    buttons.removeFromLeft (8);
    accentModeButton.setBounds (buttons.removeFromLeft (76));
    // Leaves room for the "RUN" caption, which paint draws from 38 to 2 units left of the choice.
    buttons.removeFromLeft (44);
    runModeChoice.setBounds (buttons.getX(), row.getY(), buttons.getWidth(), 21);

    // Steps: two rows of two groups of four.
    const int g = (w - 24 - 14) / 2;
    const int inner = juce::jmax (0, g - 24);
    for (int i = 0; i < kNumArpSteps; ++i)
    {
        const int group = (i % 8) / 4, j = i % 4;
        const int x = (group == 0 ? 12 : 12 + g + 14) + 8 * j + j * inner / 4;
        // Taking the difference of two rounded-down edges spreads the remainder so that the widths
        // add up to inner exactly. For 182 they are 45, 46, 45 and 46, and the group ends at 12 +
        // 206 = 218.
        const int width = (j + 1) * inner / 4 - j * inner / 4;
        const int y = i < 8 ? 56 : 94;
        stepButtons[(size_t) i].setBounds (x, y, width, 27);
        // Set lower than the button to make room for the step number, which paint draws from 13
        // units above the choice.
        stepPitchChoices[(size_t) i].setBounds (x, y + 10, width, 22);
    }
}
} // namespace kavro::ui
