// The editor's command handlers: header buttons, preset stepping and categories, the ARP
// page's tempo, the macro, ring-mod, voice, sub, filter and envelope buttons, and the wheels.

#include "editor/EditorCommands.h"

#include "editor/ParameterTexts.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"

#include <charconv>
#include <cmath>

namespace kavro::ui
{
// Turns clicks, typed text and wheel moves into processor writes and status messages. The small
// functions at the top do the number and text conversions without touching the editor, and
// installEditorCommands puts them to work in the controls' callbacks. Where a handler changes a
// setting it first compares with the value in force, so that a click without effect leaves no undo
// step, and afterwards refreshes the control from the processor. refreshArpTempoControls is that
// last step for both tempo controls.
std::optional<std::int32_t> parseArpTempoText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Counted after trimming, so blanks around the number do not use up the six characters.
    if (trimmed.length() > 6)
        return std::nullopt;
    const auto s = trimmed.replaceCharacter (',', '.');
    // An empty text passes containsOnly and is caught by the digit test, as is a lone point.
    // "1.2.3" fails because its first and last points differ; without a point both searches give
    // -1 and match.
    if (! s.containsOnly ("0123456789.") || ! s.containsAnyOf ("0123456789")
        || s.indexOfChar ('.') != s.lastIndexOfChar ('.'))
        return std::nullopt;

    // Read without the host's locale: the text holds only digits and one point.
    const auto utf8 = s.toStdString();
    double x = 0.0;
    const auto result = std::from_chars (utf8.data(), utf8.data() + utf8.size(), x);
    if (result.ec != std::errc() || ! std::isfinite (x))
        x = 120.0;
    // A number out of range is accepted and limited, not refused: "5" becomes 20 BPM and returns
    // 200, "999" becomes 400 BPM and returns 4000.
    x = juce::jlimit (20.0, 400.0, x);
    // Halves away from zero: 120.05 is 120.1 BPM.
    return (std::int32_t) std::round (x * 10.0);
}

int pitchWheelValueFor (double v) noexcept
{
    // The centre 8192 has 8192 steps below it but only 8191 above, hence the two factors: -1 gives
    // 0, 0 gives 8192 and 1 gives 16383. A factor of 8192 on both sides would reach 16384, one
    // past the top.
    const double raw = v < 0.0 ? v * 8192.0 + 8192.0 : v * 8191.0 + 8192.0;
    return juce::jlimit (0, 16383, (int) std::lround (raw));
}

int modWheelValueFor (double v) noexcept
{
    return juce::jlimit (0, 127, (int) std::lround (v * 127.0));
}

juce::String percentStatusText (double v)
{
    return juce::String ((int) std::lround (v * 100.0)) + " %";
}

juce::String ringModText (double v)
{
    return juce::String ((int) std::lround (v * 100.0)) + "%";
}

double ringModValueFromText (const juce::String& text)
{
    // Only outer blanks are removed, so "35%" reaches the parser with its sign, and the parser has
    // to read the leading 35.
    return kavro::stateValueToDouble (text.trim()) * 0.01; // an overlong exponent reads as 0 or infinity
}
} // namespace kavro::ui

namespace
{
using ManagerLaunch = KavroSynthesizerAudioProcessor::ManagerLaunch;
} // namespace

void KavroSynthesizerAudioProcessorEditor::installEditorCommands()
{
    using namespace kavro::ui;

    // Header.
    midiResetButton.onClick = [this] { processor.allNotesOffRequested.store (true); };
    managerButton.onClick = [this] {
        const auto result = processor.launchSoftwareManager();
        // A successful start shows no status.
        if (result != ManagerLaunch::started)
            setStatus (result == ManagerLaunch::notInstalled ? managerMissingStatus : managerFailedStatus);
    };

    // The category and sort choices are the preset browser's (wirePresetBrowser).

    // ARP page tempo.
    bpmValue.onTextChange = [this] {
        if (const auto tenths = parseArpTempoText (bpmValue.getText()))
        {
            const auto word = processor.arpTempoWord.load();
            const bool host = (word & kavro::kArpUseHostTempoBit) != 0;
            const auto current = juce::jlimit (kavro::kMinArpTempoTenths, kavro::kMaxArpTempoTenths,
                                               (std::int32_t) (word & kavro::kArpTempoMask));
            // A typed tempo ends host mode even when the number equals the stored one, hence the
            // test of the flag. In manual mode, retyping the same tempo changes nothing and takes
            // no snapshot.
            if (host || *tenths != current)
            {
                takeUndoSnapshot();
                processor.setArpTempo (*tenths, false);
            }
        }
        else
            setStatus ("ARP BPM", "USE UP TO 6 CHARS, E.G. 120.5");
        // A refused text gives way to the tempo in force.
        refreshArpTempoControls();
    };
    hostTempoButton.onClick = [this] {
        const bool on = hostTempoButton.getToggleState();
        const auto word = processor.arpTempoWord.load();
        if (on != ((word & kavro::kArpUseHostTempoBit) != 0))
        {
            takeUndoSnapshot();
            // Passes the stored manual tempo back unchanged, so it is still there when HOST is
            // switched off again.
            processor.setArpTempo ((std::int32_t) (word & kavro::kArpTempoMask), on);
        }
        refreshArpTempoControls();
    };

    // Macros: the attachment writes the parameter; the status shows only on the MACROS page.
    for (int n = 1; n <= 8; ++n)
    {
        auto* knob = &macroKnobs[(size_t) n - 1];
        knob->onValueChange = [this, n, knob] {
            if (lowerLeftPage == 2)
                setStatus ("Macro " + juce::String (n), percentStatusText (juce::jlimit (0.0, 1.0, knob->getValue())));
        };
    }

    // Oscillator section.
    formantLockButton.onClick = [this] {
        setStatus ("OSC 2 Formant Lock", formantLockButton.getToggleState() ? "LOCKED" : "TRACKING");
    };
    hardSyncButton.onClick = [this] { setStatus ("OSC Hard Sync", hardSyncButton.getToggleState() ? "ON" : "OFF"); };
    ringModSlider.onValueChange = [this] {
        setStatus ("Ring Mod Mix", percentStatusText (juce::jlimit (0.0, 1.0, ringModSlider.getValue())));
    };
    ringModSlider.textFromValueFunction = [] (double v) { return ringModText (v); };
    ringModSlider.valueFromTextFunction = [] (const juce::String& t) { return ringModValueFromText (t); };
    // Rewrites the box with the functions just set; otherwise the old text would stay until the
    // next value change. A JUCE slider attachment sets both functions when it is created, so one
    // made after this point would replace them.
    ringModSlider.updateText();
    subOctaveButton.onClick = [this] {
        // The parameter decides, not the button's own toggle state; -1.5 lies halfway between the
        // two values, -1 and -2.
        const bool wasTwoDown = parameterValue ("subOctave") <= -1.5f;
        setParameterFromEditor ("subOctave", wasTwoDown ? -1.0f : -2.0f);
        refreshSubOctaveButton();
        setStatus ("Sub Octave", wasTwoDown ? "-1 OCT" : "-2 OCT");
    };

    // Voice, filter and envelope.
    fullButton.onClick = [this] {
        // The choice is refused in mono or with a single unison voice; 1.5 separates one voice
        // from two.
        if (parameterValue ("voiceMono") >= 0.5f || parameterValue ("unisonVoices") < 1.5f)
        {
            refreshVoiceModeButtons(); // puts the button back
            return;
        }
        setParameterFromEditor ("unisonPerformance", fullButton.getToggleState() ? 1.0f : 0.0f);
        refreshVoiceModeButtons();
        setStatus ("Unison", fullButton.getToggleState() ? "PERFORMANCE" : "FULL");
    };
    filterBypassButton.onClick = [this] {
        setStatus ("Filter", filterBypassButton.getToggleState() ? "OFF (BYPASS)" : "ON");
    };
    classicButton.onClick = [this] {
        const bool cut = envelopePage == 1;
        const bool on = classicButton.getToggleState();
        // On stores 1 and is reported as ANALOG, off stores 0 and is reported as CLASSIC, for
        // whichever envelope's page is open.
        setParameterFromEditor (cut ? "filterEnvelopeMode" : "ampEnvelopeMode", on ? 1.0f : 0.0f);
        refreshEnvelopeModeButtons();
        setStatus (cut ? "Cut Envelope Mode" : "Amp Envelope Mode", on ? "ANALOG" : "CLASSIC");
    };

    // Wheels: the pitch wheel springs back to the centre, the modulation wheel stays.
    pitchWheel.onValueChange = [this] {
        const double v = pitchWheel.getValue();
        processor.pendingPitchWheel.store (pitchWheelValueFor (v));
        setStatus ("PITCH BEND", percentStatusText (v));
    };
    pitchWheel.onDragStart = [this] { pitchWheelHeld = true; };
    pitchWheel.onDragEnd = [this] {
        // The synchronous notification runs onValueChange before this returns, so the status also
        // shows the centre.
        pitchWheel.setValue (0.0, juce::sendNotificationSync);
        // Stored again because setValue sends nothing if the wheel already stands at 0. The held
        // flag is cleared last, so the wheel still counts as held during its return.
        processor.pendingPitchWheel.store (kavro::kCentrePitchWheel);
        pitchWheelHeld = false;
    };
    modWheel.onValueChange = [this] {
        const double v = modWheel.getValue();
        processor.pendingModWheel.store (modWheelValueFor (v));
        setStatus ("MOD WHEEL", percentStatusText (v));
    };
    modWheel.onDragStart = [this] { modWheelHeld = true; };
    modWheel.onDragEnd = [this] { modWheelHeld = false; };
}

void KavroSynthesizerAudioProcessorEditor::refreshArpTempoControls()
{
    const auto word = processor.arpTempoWord.load();
    const double hostBpm = processor.displayedHostBpm.load();
    const bool useHost = (word & kavro::kArpUseHostTempoBit) != 0;
    const double manual = juce::jlimit (kavro::kMinArpTempoTenths, kavro::kMaxArpTempoTenths,
                                        (std::int32_t) (word & kavro::kArpTempoMask)) / 10.0;
    // Host mode without a known host tempo shows the manual one: with the flag set, a host value
    // of 0 and a stored 1205, the box reads 120.5.
    const double shown = useHost && hostBpm > 0.0 ? hostBpm : manual;

    // Text being typed is left alone. Otherwise it is set on each call, even with an unchanged
    // tempo, as that is what removes a refused entry; only the formatting is skipped.
    if (! bpmValue.isBeingEdited())
    {
        if (shown != lastShownArpTempo)
        {
            lastArpTempoText = kavro::ui::formatFixed (shown, 1);
            lastShownArpTempo = shown;
        }
        // A notification would run onTextChange, which takes any text as typed by the user and
        // would switch host mode off.
        bpmValue.setText (lastArpTempoText, juce::dontSendNotification);
    }
    hostTempoButton.setToggleState (useHost, juce::dontSendNotification);
    hostTempoButton.setTooltip (hostBpm > 0.0
                                    ? "HOST: follow DAW tempo. Switch off for the remembered manual ARP tempo."
                                    : "HOST: follow DAW tempo when available. Without host tempo, use the manual ARP "
                                      "BPM value.");
}
