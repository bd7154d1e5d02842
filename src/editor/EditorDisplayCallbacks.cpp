// What the controls report on the status display, and the writes of the controls that have
// no attachment (WAVE choice, MONO, filter model and state-mode buttons).

#include "editor/PluginEditor.h"

#include "editor/ParameterTexts.h"
#include "processor/PluginProcessor.h"

using namespace kavro::ui;

namespace
{
// Reports control moves as a title and a value on the status display, and writes parameters for
// the controls handled here by hand. installParameterDisplayCallbacks is the entry point: it
// installs the knob, button and matrix callbacks, then adds the wave choice, MONO and filter
// buttons. Titles and formats are worked out when a callback runs, because the same knob serves
// several pages and, with Shift, a second parameter. The manual writes go through
// writeCompleteGesture, with an undo snapshot taken before the first real change.
constexpr std::array<const char*, 4> kWaveTitles { "OSC 1 Wave", "OSC 2 Wave", "Sub Wave", "Noise Type" };
// Indexed by the filterType value; the last entry, 3, is the only model for which the state-mode
// buttons are accepted.
constexpr std::array<const char*, 4> kFilterModelNames { "KAVRO LADDER 24", "KAVRO LADDER 12", "Kavro OTA 24", "KAVRO STATE 12" };
} // namespace

// Takes the value in the parameter's own units, such as -2 for an octave, and converts it to the
// host's 0 to 1 range. An unknown ID is ignored.
void KavroSynthesizerAudioProcessorEditor::setParameterFromEditor (const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (parameterId);
    if (parameter == nullptr)
        return;
    const float target = parameter->convertTo0to1 (plainValue);
    // Both sides are normalised values, so choosing what is already set ends here, without a
    // snapshot or a host notification.
    if (parameter->getValue() == target)
        return;
    // Has to come before the write, or the snapshot would hold the new value and undo would change
    // nothing.
    takeUndoSnapshot();
    writeCompleteGesture (*parameter, target);
}

// The begin and end calls tell the host that this is one finished edit, so automation recording
// sees a complete gesture and not a loose value. Callers take the undo snapshot themselves, which
// lets several writes share one.
void KavroSynthesizerAudioProcessorEditor::writeCompleteGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void KavroSynthesizerAudioProcessorEditor::waveChoiceSelected (int id)
{
    const int page = oscillatorPage;
    // The writes and the refresh below may set the choice again and so call back into this method.
    // Such a nested call writes nothing and only updates the status; the setter clears the flag on
    // every way out.
    if (! waveChoiceUpdating)
    {
        const juce::ScopedValueSetter<bool> updating (waveChoiceUpdating, true);
        bool snapshotTaken = false;
        // A selection writes up to three parameters but keeps one snapshot.
        auto apply = [this, &snapshotTaken] (const char* parameterId, float value) {
            auto* parameter = processor.getParameterTree().getParameter (parameterId);
            const float target = parameter->convertTo0to1 (value);
            if (parameter->getValue() == target)
                return;
            if (! snapshotTaken)
            {
                takeUndoSnapshot();
                snapshotTaken = true;
            }
            writeCompleteGesture (*parameter, target);
        };
        if (page == 2)
            apply ("subWaveform", (float) (id - 1));
        else if (page == 3)
            apply ("noiseType", (float) (id - 1));
        else
        {
            const bool one = page == 0;
            // Item IDs start at 1. Oscillator 1 has waves 1 to 6, then Sync as 7 and Wavetable as
            // 8; oscillator 2 has waves 1 to 4, then 5 and 6. A new wave in the menu moves this
            // limit.
            const int limit = one ? 7 : 5;
            // Sync and Wavetable leave the plain waveform parameter as it was. Both flags below
            // are set for each selection, so they exclude each other and a plain wave clears them:
            // ID 6 on oscillator 2 gives osc2Sync 0 and osc2Wavetable 1.
            if (id < limit)
                apply (one ? "waveform" : "waveform2", (float) (id - 1));
            apply (one ? "osc1Sync" : "osc2Sync", id == limit ? 1.0f : 0.0f);
            apply (one ? "osc1Wavetable" : "osc2Wavetable", id == limit + 1 ? 1.0f : 0.0f);
            refreshOscillatorWaveChoice();
        }
    }
    // Uses the page read at the start, while the text is what the choice shows after the refresh.
    setStatus (kWaveTitles[(size_t) juce::jlimit (0, 3, page)], waveChoice.getText());
}

namespace
{
enum class Format { percent, cents, octaves, semitones, twoPlaces };

juce::String formatBy (Format f, double v)
{
    switch (f)
    {
        case Format::percent: return formatPercent ((float) v);
        case Format::cents: return formatCents (v);
        case Format::octaves: return formatOctaves (v);
        case Format::semitones: return formatSemitones (v);
        case Format::twoPlaces: return formatFixed (v, 2);
    }
    return {};
}

struct MainKnobText
{
    const char* title;
    Format format;
};
// In the order of mainKnobs: entry k supplies the title and format for knob k.
constexpr std::array<MainKnobText, 8> kMainKnobTexts { { { "Main Octave", Format::octaves },
                                                         { "Main Key Follow", Format::twoPlaces },
                                                         { "Random Pitch", Format::cents },
                                                         { "Analog Voice", Format::percent },
                                                         { "Pitchbend Down", Format::semitones },
                                                         { "Pitchbend Up", Format::semitones },
                                                         { "Tune", Format::cents },
                                                         { "Main Volume", Format::percent } } };

// Names the character knob by what it does for the selected wave. The comparison is with the
// menu's visible text, so a renamed item loses its title here.
juce::String characterTitle (int page, const juce::String& wave)
{
    // Wavetable and Sync are tested first because they give the knob another role on either
    // oscillator, before the titles of oscillator 1's plain waves are searched.
    if (wave == "Wavetable")
        return page == 0 ? "OSC 1 WT Position" : "OSC 2 Vocal Position";
    if (wave == "Sync")
        return page == 0 ? "OSC 1 Shape" : "OSC 2 Shape";
    if (page == 0)
    {
        static constexpr std::pair<const char*, const char*> kTitles[] = {
            { "Sine", "OSC 1 Harmonic" }, { "Saw", "OSC 1 Edge" },       { "Square", "OSC 1 Pulse" },
            { "Triangle", "OSC 1 Morph" }, { "DualSaw", "OSC 1 Detune" }, { "OctaveSaw", "OSC 1 Octave Mix" },
        };
        for (const auto& [name, title] : kTitles)
            if (wave == name)
                return title;
    }
    return page == 1 ? "OSC 2 Puls" : "OSC 1 Character";
}
} // namespace

void KavroSynthesizerAudioProcessorEditor::installKnobDisplayCallbacks()
{
    // Title and message are functions, not texts, so that page and Shift are read at each move.
    // They are copied into the callback, as the local originals are gone by the time it runs. The
    // knob is kept by pointer and must outlive its callback.
    auto report = [this] (juce::Slider& knob, std::function<juce::String()> title, std::function<juce::String (double)> message) {
        auto* k = &knob;
        knob.onValueChange = [this, k, title, message] { setStatus (title(), message (k->getValue())); };
    };
    auto fixed = [] (const char* title) { return [title] { return juce::String (title); }; };

    // Voice and main.
    report (glideKnob, [this] { return juce::String (isShiftOn() ? "Glide Curve" : "Glide"); },
            [this] (double v) { return formatGlide ((float) v, isShiftOn()); });
    report (detuneKnob, fixed ("Unison Detune"), [] (double v) { return formatCents (v); });
    report (spreadKnob, fixed ("Unison Spread"), [] (double v) { return formatPercent ((float) v); });
    report (widthKnob, fixed ("Stereo Width"), [] (double v) { return formatPercent ((float) v); });
    for (size_t k = 0; k < 8; ++k)
    {
        const auto text = kMainKnobTexts[k];
        // The table entry is captured by value, since the loop's local copy ends with each pass.
        report (mainKnobs[k], fixed (text.title), [text] (double v) { return formatBy (text.format, v); });
    }

    // Oscillator.
    report (oscKnob1, [this] { return juce::String (oscillatorPage == 0 ? "OSC 1 Octave" : oscillatorPage == 1 ? "OSC 2 Octave" : "Sub Octave"); },
            [] (double v) { return formatOctaves (v); });
    // With Shift this knob is reported as fine tune in cents, otherwise as pitch in semitones.
    // Title and format both ask for Shift themselves and have to agree on its meaning.
    report (oscKnobs[0],
            [this] {
                const juce::String osc = oscillatorPage == 0 ? "OSC 1" : "OSC 2";
                return osc + (isShiftOn() ? " Fine Tune" : " Pitch");
            },
            [this] (double v) { return isShiftOn() ? formatCents (v) : formatSemitones (v); });
    report (oscKnobs[1],
            [this] {
                static constexpr const char* kTitles[] = { "OSC 1 Volume", "OSC 2 Volume", "Sub Level", "Noise Level" };
                return juce::String (kTitles[juce::jlimit (0, 3, oscillatorPage)]);
            },
            [] (double v) { return formatPercent ((float) v); });
    report (oscKnobs[2], [this] { return characterTitle (oscillatorPage, waveChoice.getText()); },
            [] (double v) { return formatPercent ((float) v); });
    syncWaveKnob.onValueChange = [this] {
        static constexpr const char* kNames[] = { "Sine", "Saw", "Square", "Triangle" };
        const juce::String name = kNames[juce::jlimit (0, 3, juce::roundToInt (syncWaveKnob.getValue()))];
        // The caption beside the knob has no other writer in this callback chain, so it is set
        // here, without a notification. The value is rounded and limited first: 1.6 gives index 2,
        // "Square".
        syncWaveValue.setText (name.toUpperCase(), juce::dontSendNotification);
        setStatus (oscillatorPage == 0 ? "OSC 1 Sync Wave" : "OSC 2 Sync Wave", name);
    };

    // Filter.
    report (cutoffKnob, [this] { return juce::String (isShiftOn() ? "Filter Key Track" : "Cutoff"); },
            [this] (double v) { return isShiftOn() ? formatPercent ((float) v) : formatHertz ((float) v); });
    report (filterKnobs[0], fixed ("Resonance"), [] (double v) { return formatPercent ((float) v); });
    report (filterKnobs[1], fixed ("Filter Key Follow"), [] (double v) { return formatPercent ((float) v); });
    report (filterKnobs[2], fixed ("Filter Drive"), [] (double v) { return formatFixed (v, 2) + "x"; });

    // Envelope.
    static constexpr const char* kStages[] = { "Attack", "Decay", "Sustain", "Release" };
    // Stage 2, Sustain, is a level and is shown as a percentage; the other three are times.
    for (size_t k = 0; k < 4; ++k)
        report (envelopeKnobs[k], [this, k] { return juce::String (envelopePage == 0 ? "Amp " : "Cut ") + kStages[k]; },
                [k] (double v) { return k == 2 ? formatPercent ((float) v) : formatTimeSeconds ((float) v); });
    report (envelopeKnobs[4],
            [this] {
                if (isShiftOn())
                    return juce::String (envelopePage == 0 ? "Amp Velocity" : "Filter Velocity");
                return juce::String (envelopePage == 0 ? "Amp Curve" : "Cut Curve");
            },
            [this] (double v) { return isShiftOn() ? formatPercent ((float) v) : formatEnvelopeCurve ((float) v); });
    report (envelopeKnobs[5], fixed ("CUT Env Amount"), [] (double v) { return formatSignedPercent (v); });

    // LFO.
    auto lfoTitle = [this] (const char* what) { return [this, what] { return "LFO " + juce::String (lfoPage + 1) + " " + what; }; };
    // Does not use report, because it also has to repaint: paint draws the wave icons from this
    // knob's value. The rest of the background normally comes from its cache, which keeps the
    // repaint cheap.
    lfoKnobs[0].onValueChange = [this] {
        setStatus ("LFO " + juce::String (lfoPage + 1) + " Wave", lfoWaveName (lfoKnobs[0].getValue()));
        repaint(); // the wave icons around the knob
    };
    // The shape text also depends on the wave, so the first LFO knob is read along with this one.
    report (lfoKnobs[1], lfoTitle ("Shape"), [this] (double v) { return formatLfoShape (lfoKnobs[0].getValue(), v); });
    report (lfoKnobs[2], lfoTitle ("Phase"), [] (double v) { return formatLfoPhase (v); });
    report (lfoKnobs[3], lfoTitle ("Frequency"), [this] (double v) { return formatLfoRate (lfoSyncState, v); });

    // Effects.
    for (int k = 0; k < 12; ++k)
        fxKnobs[(size_t) k].onValueChange = [this, k] { showFxKnobValue (k, fxKnobs[(size_t) k].getValue()); };
}

// The twelve knobs change meaning with the effect unit, so the caption currently shown above a
// knob selects the format. A changed caption text therefore changes the unit of its value as well.
void KavroSynthesizerAudioProcessorEditor::showFxKnobValue (int k, double v)
{
    const auto caption = fxCaptions[(size_t) juce::jlimit (0, 11, k)].getText();
    const bool ensemble = parameterValue ("fxChorusMode") >= 0.5f;
    static constexpr const char* kUnits[] = { "Phaser", "Chorus", "Delay", "Reverb" };
    const juce::String unit = fxUnit == 1 && ensemble ? "Ensemble" : kUnits[juce::jlimit (0, 3, fxUnit)];
    const bool synced = fxSyncButton.getToggleState();

    juce::String message;
    // Unit 3, Reverb, keeps its rate in Hz even with the button on, because there the button
    // switches chorusing, not tempo sync. Captions such as DELAY are compared whole, so PREDELAY
    // and DELAY L/R reach their own branches. The L/R and feedback values are factors: 0.5 reads
    // "50%". With the default rounding mode, nearbyint takes halves to the even number, so 0.125
    // reads "12%".
    if (caption == "RATE")
        message = synced && fxUnit != 3 ? fxSyncDivisionName (v, FxSyncKind::rate) : formatFixed (v, 2) + " Hz";
    else if (caption == "PHASE")
        message = juce::String ((int) std::nearbyint (v)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
    else if (caption.contains ("FREQ") || caption.contains ("CUT") || caption == "SHIFT")
        message = formatHertz ((float) v);
    else if (caption == "DELAY")
        message = fxUnit == 2 ? (synced ? fxSyncDivisionName (v, FxSyncKind::delay) : formatTimeSeconds ((float) v))
                              : formatTimeMilliseconds ((float) v);
    else if (caption == "PREDELAY")
        message = formatTimeMilliseconds ((float) v);
    else if (caption == "MAIN TIME")
        message = formatTimeSeconds ((float) v);
    else if (caption == "HIGH TIME" || caption == "LOW TIME" || caption == "DELAY L/R" || caption == "FEEDB L/R"
             || caption == "FEEDBACK")
        message = juce::String ((int) std::nearbyint (v * 100.0)) + "%";
    else
        message = formatPercent ((float) v);
    setStatus (unit + " " + caption, message);
}

void KavroSynthesizerAudioProcessorEditor::installButtonDisplayCallbacks()
{
    // The bypass buttons work in reverse: a button that is on means its section is off.
    const auto onOrBypassed = [] (const juce::Button& b) { return juce::String (b.getToggleState() ? "OFF (BYPASS)" : "ON"); };

    // Page buttons: the setter (also for the page shown), then the status.
    static constexpr const char* kSources[] = { "OSC 1", "OSC 2", "SUB / OSC 1", "NOISE / " };
    for (int k = 0; k < 4; ++k)
        kavro::ui::onTurnedOn (sourcePageButtons[(size_t) k], [this, k] {
            // The page is switched before the status is built, as the noise title takes its second
            // half from the wave choice. If that reads "Pink", the display shows "NOISE / PINK".
            setOscillatorPage (k);
            setStatus ("Active Source", k == 3 ? juce::String (kSources[3]) + waveChoice.getText().toUpperCase()
                                               : juce::String (kSources[k]));
        });
    static constexpr const char* kSourceTitles[] = { "OSC 1", "OSC 2", "Sub", "Noise" };
    for (int k = 0; k < 4; ++k)
        sourceBypassButtons[(size_t) k].onClick = [this, k, onOrBypassed] {
            setStatus (kSourceTitles[k], onOrBypassed (sourceBypassButtons[(size_t) k]));
        };

    for (int k = 0; k < 2; ++k)
        kavro::ui::onTurnedOn (k == 0 ? ampPageButton : cutPageButton, [this, k] {
            setEnvelopePage (k);
            setStatus ("Envelope", k == 0 ? "AMP" : "CUT");
        });
    for (int k = 0; k < 3; ++k)
        kavro::ui::onTurnedOn (lfoPageButtons[(size_t) k], [this, k] {
            setLfoPage (k);
            setStatus ("Active LFO", "LFO " + juce::String (k + 1));
        });
    // On means unipolar and off means bipolar, in spite of the button's name. The refresh brings
    // the LFO buttons up to date before the status is shown.
    bipolarButton.onClick = [this] {
        refreshLfoSyncRetrigButtons();
        setStatus ("LFO " + juce::String (lfoPage + 1) + " Range",
                   bipolarButton.getToggleState() ? "UNIPOLAR 0 to +1" : "BIPOLAR -1 to +1");
    };

    // Unit 1 is called Ensemble or Chorus depending on its mode parameter, which is read at each
    // call, so the name follows a later change of mode. The callbacks hold copies of this function
    // because it is local.
    auto unitName = [this] (int unit) {
        static constexpr const char* kUnits[] = { "Phaser", "Chorus", "Delay", "Reverb" };
        return juce::String (unit == 1 && parameterValue ("fxChorusMode") >= 0.5f ? "Ensemble" : kUnits[juce::jlimit (0, 3, unit)]);
    };
    for (int k = 0; k < 4; ++k)
    {
        kavro::ui::onTurnedOn (fxUnitButtons[(size_t) k], [this, k, unitName] {
            setFxUnitPage (k);
            setStatus ("Active Effect", unitName (k).toUpperCase());
        });
        fxBypassButtons[(size_t) k].onClick = [this, k, unitName, onOrBypassed] {
            setStatus (unitName (k), onOrBypassed (fxBypassButtons[(size_t) k]));
        };
    }
    fxSyncButton.onClick = [this, unitName] {
        // The one button has two roles: it is tempo sync for units 0 to 2 and chorusing for the
        // reverb.
        setStatus (unitName (fxUnit) + (fxUnit == 3 ? " Chorusing" : " Sync"), fxSyncButton.getToggleState() ? "ON" : "OFF");
    };
}

void KavroSynthesizerAudioProcessorEditor::installParameterDisplayCallbacks()
{
    // Each control has a single callback slot, so a later assignment to the same onValueChange or
    // onClick replaces the one set here.
    installKnobDisplayCallbacks();
    installButtonDisplayCallbacks();
    installMatrixDisplayCallbacks();
    waveChoice.selection().onSelect = [this] (int id) { waveChoiceSelected (id); };

    monoButton.onClick = [this] {
        const bool mono = monoButton.getToggleState();
        // Written before the refresh and the status, so both work from the new voice mode. The
        // trigger mode is mentioned only in mono, where 0.5 separates plain retriggering from
        // legato.
        setParameterFromEditor ("voiceMono", mono ? 1.0f : 0.0f);
        refreshVoiceModeButtons();
        setStatus ("Voice Mode", ! mono ? "POLY" : parameterValue ("triggerMode") >= 0.5f ? "MONO / LEGATO" : "MONO");
    };

    for (int m = 0; m < 4; ++m)
        kavro::ui::onTurnedOn (filterModelButtons[(size_t) m], [this, m] {
            setParameterFromEditor ("filterType", (float) m);
            setStatus ("Filter Model", kFilterModelNames[(size_t) m]);
            refreshFilterButtons();
        });
    for (int m = 0; m < 3; ++m)
        kavro::ui::onTurnedOn (stateModeButtons[(size_t) m], [this, m] {
            // Adding 0.5 before the cast rounds the stored float to the nearest model number, so
            // 2.99 still counts as 3. With another model the click is refused, and the refresh
            // puts the buttons back in line with the parameters.
            if ((int) (parameterValue ("filterType") + 0.5f) != 3)
            {
                refreshFilterButtons();
                return;
            }
            setParameterFromEditor ("filterStateMode", (float) m);
            setStatus ("State Mode", kStateModeButtons[(size_t) m]);
        });
}
