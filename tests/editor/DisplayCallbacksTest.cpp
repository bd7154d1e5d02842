// What the knobs report on the status display, through the editor.

#include "EditorTestSupport.h"

using namespace kavro::test;

TEST (DisplayCallbacks, KnobsReportTitleAndValue)
{
    OpenEditor open;
    auto& e = *open;
    struct Case { juce::Slider* knob; double value; const char* title; const char* message; };
    const Case cases[] = {
        { &e.cutoffKnob, 12000.0, "CUTOFF", "12000 Hz" },
        { &e.detuneKnob, 12.5, "UNISON DETUNE", "12.5 ct" },
        { &e.mainKnobs[4], 2.0, "PITCHBEND DOWN", "2 st" },
        { &e.mainKnobs[0], -1.0, "MAIN OCTAVE", "-1 oct" },
        { &e.filterKnobs[2], 1.5, "FILTER DRIVE", "1.50x" },
        { &e.envelopeKnobs[0], 0.25, "AMP ATTACK", "250 ms" },
        { &e.envelopeKnobs[4], 0.03, "AMP CURVE", "3%  SOFT" },
        { &e.glideKnob, 1.5, "GLIDE", "1.500 s" },
        { &e.lfoKnobs[0], 0.5, "LFO 1 WAVE", "Saw Down" },
        { &e.fxKnobs[0], 1.2, "PHASER MIX", "100 %" },
    };
    for (const auto& c : cases)
    {
        c.knob->setValue (c.knob->getMinimum(), juce::sendNotificationSync);
        c.knob->setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (e.statusTitle.getText(), c.title);
        EXPECT_EQ (e.statusMessage.getText(), c.message) << c.title;
    }

    // A host change reaches the knob and so the display.
    open.setFromHost ("resonance", 0.5f);
    pumpMessages();
    EXPECT_EQ (e.statusTitle.getText(), "RESONANCE");
    EXPECT_EQ (e.statusMessage.getText(), "50 %");

    // The character title follows the wave; the sync wave name label follows its knob.
    open.setFromHost ("osc1Sync", 1.0f);
    pumpMessages();
    e.syncWaveKnob.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (e.statusTitle.getText(), "OSC 1 SYNC WAVE");
    EXPECT_EQ (e.statusMessage.getText(), "Square");
    EXPECT_EQ (e.syncWaveValue.getText(), "SQUARE");
    e.oscKnobs[2].setValue (0.4, juce::sendNotificationSync);
    EXPECT_EQ (e.statusTitle.getText(), "OSC 1 SHAPE");
}
