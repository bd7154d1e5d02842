// The modulation rings through the editor: matrix slots set as parameters, modulated values
// as the audio path publishes them, then the poll; the knobs carry the ring's properties and
// repaint only when the ring visibly changes.

#include "EditorTestSupport.h"
#include "RepaintProbe.h"

#include "processor/PluginProcessor.h"

#include <set>
#include <string>

using namespace kavro::test;
namespace props = kavro::ui::props;

namespace
{
constexpr int kLfo1 = 4; // matrix source "LFO 1"

struct Pages
{
    int oscillator = 0, envelope = 0, fxUnit = 0;
    bool shift = false;
};

class ModulationRings : public ::testing::Test
{
protected:
    ModulationRings()
    {
        for (int n = 1; n <= 16; ++n)
            setSlot (n, 0, 0.0f, 0.0f);
        for (auto& v : open.processor->modulatedDestinationValues)
            v.store (0.0f);
    }

    // As the matrix page or a host sets them; a value off the parameter's grid (a depth below
    // its 0.01 step, a destination outside 0..29) is stored raw, as the rings read it.
    void set (const juce::String& id, float plainValue)
    {
        open.setFromHost (id.toRawUTF8(), plainValue);
        auto* raw = open.processor->getParameterTree().getRawParameterValue (id);
        if (raw->load() != plainValue)
            raw->store (plainValue);
    }

    void setSlot (int n, float source, float depth, float destination, float macroSource = 0.0f)
    {
        const auto slot = "matrix" + juce::String (n);
        set (slot + "Source", source);
        set (slot + "Depth", depth);
        set (slot + "Destination", destination);
        set (slot + "MacroSource", macroSource);
    }

    void publish (int destination, float value) { open.processor->modulatedDestinationValues[(size_t) destination].store (value); }

    void showPages (const Pages& p)
    {
        auto& e = *open;
        e.setOscillatorPage (p.oscillator);
        e.setEnvelopePage (p.envelope);
        e.setFxUnitPage (p.fxUnit);
        if (e.isShiftOn() != p.shift)
        {
            e.shiftButton.setToggleState (p.shift, juce::dontSendNotification);
            e.refreshShiftLabels();
        }
    }

    // The knobs that can carry a ring, by the captions a user reads.
    std::vector<std::pair<std::string, juce::Component*>> ringKnobs()
    {
        auto& e = *open;
        return { { "CUTOFF", &e.cutoffKnob },         { "RESONANCE", &e.filterKnobs[0] }, { "KEY FOLLOW", &e.filterKnobs[1] },
                 { "DRIVE", &e.filterKnobs[2] },      { "ANALOG", &e.mainKnobs[3] },      { "AMT", &e.envelopeKnobs[5] },
                 { "A", &e.envelopeKnobs[0] },        { "D", &e.envelopeKnobs[1] },       { "S", &e.envelopeKnobs[2] },
                 { "R", &e.envelopeKnobs[3] },        { "FX MIX", &e.fxKnobs[0] },        { "PITCH", &e.oscKnobs[0] },
                 { "LEVEL", &e.oscKnobs[1] },         { "CHARACTER", &e.oscKnobs[2] } };
    }

    std::set<std::string> litKnobs()
    {
        std::set<std::string> lit;
        for (auto& [name, knob] : ringKnobs())
            if ((bool) knob->getProperties().getWithDefault (props::modActive, false))
                lit.insert (name);
        return lit;
    }

    static double position (juce::Component& knob) { return knob.getProperties().getWithDefault (props::modPosition, -1.0); }

    OpenEditor open;
};
} // namespace

TEST_F (ModulationRings, EachDestinationLightsTheKnobThatShowsIt)
{
    struct Case
    {
        Pages pages;
        int destination;
        std::set<std::string> lit;
    };
    const Pages osc1, osc2 { 1 }, sub { 2 }, noise { 3 }, cut { 0, 1 }, chorus { 0, 0, 1 }, delay { 0, 0, 2 },
        reverb { 0, 0, 3 }, shift { 0, 0, 0, true };
    const Case cases[] = {
        { osc1, 0, { "CUTOFF" } },      { osc1, 1, { "RESONANCE" } }, { osc1, 2, { "PITCH" } },     { osc1, 3, {} },
        { osc1, 4, { "LEVEL" } },       { osc1, 5, {} },              { osc1, 6, {} },              { osc1, 7, { "FX MIX" } },
        { osc1, 8, { "CHARACTER" } },   { osc1, 9, { "DRIVE" } },     { osc1, 10, { "AMT" } },      { osc1, 11, { "PITCH" } },
        { osc1, 12, {} },               { osc1, 13, {} },             { osc1, 14, {} },             { osc1, 15, { "KEY FOLLOW" } },
        { osc1, 16, { "ANALOG" } },     { osc1, 17, { "A" } },        { osc1, 18, { "D" } },        { osc1, 19, { "S" } },
        { osc1, 20, { "R" } },          { osc1, 21, {} },             { osc1, 24, {} },             { osc1, 25, { "FX MIX" } },
        { osc1, 26, {} },               { osc1, 29, {} },
        { osc2, 3, { "PITCH" } },       { osc2, 12, { "PITCH" } },    { osc2, 5, { "LEVEL" } },     { osc2, 29, { "CHARACTER" } },
        { osc2, 2, {} },                { osc2, 4, {} },              { osc2, 8, {} },
        { sub, 13, { "LEVEL" } },       { sub, 2, {} },               { sub, 8, {} },               { sub, 14, {} },
        { noise, 14, { "LEVEL" } },     { noise, 13, {} },
        { cut, 21, { "A" } },           { cut, 22, { "D" } },         { cut, 23, { "S" } },         { cut, 24, { "R" } },
        { cut, 17, {} },
        { chorus, 26, { "FX MIX" } },   { chorus, 25, {} },           { delay, 27, { "FX MIX" } },  { reverb, 28, { "FX MIX" } },
        { reverb, 7, { "FX MIX" } },
        // Under SHIFT the CUTOFF knob sets key tracking, and its ring follows.
        { shift, 15, { "CUTOFF", "KEY FOLLOW" } }, { shift, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("page " + std::to_string (c.pages.oscillator) + "/" + std::to_string (c.pages.envelope) + "/"
                      + std::to_string (c.pages.fxUnit) + (c.pages.shift ? " SHIFT" : "") + ", destination "
                      + std::to_string (c.destination));
        showPages (c.pages);
        setSlot (5, kLfo1, 0.5f, (float) c.destination);
        open.tick();
        EXPECT_EQ (litKnobs(), c.lit);
    }
}

TEST_F (ModulationRings, SlotActivity)
{
    // Slot 3 on Filter Resonance, lighting the RESONANCE knob or not.
    struct Case
    {
        float source, depth, destination, macroSource;
        bool active;
    };
    const Case cases[] = {
        { kLfo1, 0.0005f, 1, 0, false },  { kLfo1, -0.0005f, 1, 0, false }, { kLfo1, 0.0006f, 1, 0, true },
        { kLfo1, -0.0006f, 1, 0, true },  { kLfo1, 0.0f, 1, 0, false },     { kLfo1, -1.0f, 1, 0, true },
        // Source Off lights nothing unless a macro stands in for it.
        { 0, 1.0f, 1, 0, false },         { 0, 1.0f, 1, 3, true },          { 0, -0.5f, 1, 8, true },
        { 0, 0.0f, 1, 3, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("source " + std::to_string (c.source) + " depth " + std::to_string (c.depth) + " macro "
                      + std::to_string (c.macroSource));
        setSlot (3, c.source, c.depth, c.destination, c.macroSource);
        open.tick();
        EXPECT_EQ (litKnobs(), c.active ? std::set<std::string> { "RESONANCE" } : std::set<std::string> {});
    }
}

TEST_F (ModulationRings, DestinationsOutsideTheTableCountAsTheNearestEnd)
{
    showPages ({ 1 }); // OSC 2: its CHARACTER knob shows OSC 2 Puls (29)
    setSlot (16, kLfo1, 0.5f, 31.0f);
    open.tick();
    EXPECT_EQ (litKnobs(), std::set<std::string> { "CHARACTER" });

    setSlot (16, kLfo1, 0.5f, -3.0f);
    open.tick();
    EXPECT_EQ (litKnobs(), std::set<std::string> { "CUTOFF" });
}

TEST_F (ModulationRings, PositionIsTheDestinationsPublishedValueOnItsKnobsScale)
{
    struct Case
    {
        int destination;
        float published;
        double position;
    };
    // Cutoff in Hz on its skewed 40..20000 range; pitch in semitones on -12..12; the amp
    // envelope's sustain as a fraction.
    const Case cases[] = {
        { 0, 40.0f, 0.0 },  { 0, 20000.0f, 1.0 }, { 0, 1000.0f, 0.3457 }, { 0, 30000.0f, 1.0 }, { 0, 0.0f, 0.0 },
        { 2, 6.0f, 0.75 },  { 2, -36.0f, 0.0 },   { 2, 36.0f, 1.0 },      { 19, 0.25f, 0.25 },
    };
    auto& e = *open;
    juce::Component* knobOf[30] {};
    knobOf[0] = &e.cutoffKnob;
    knobOf[2] = &e.oscKnobs[0];
    knobOf[19] = &e.envelopeKnobs[2];
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("destination " + std::to_string (c.destination) + " at " + std::to_string (c.published));
        setSlot (1, kLfo1, 1.0f, (float) c.destination);
        publish (c.destination, c.published);
        open.tick();
        EXPECT_NEAR (position (*knobOf[c.destination]), c.position, 0.0005);
    }
}

TEST_F (ModulationRings, SharedKnobsShowThePositionOfTheirOwnDestination)
{
    auto& e = *open;
    // OSC 1 Fine Pitch lights the PITCH knob at the position of OSC 1 Pitch.
    setSlot (1, kLfo1, 0.5f, 11.0f);
    publish (2, 6.0f);
    publish (11, -50.0f);
    open.tick();
    EXPECT_TRUE ((bool) e.oscKnobs[0].getProperties()[props::modActive]);
    EXPECT_NEAR (position (e.oscKnobs[0]), 0.75, 1e-6);

    // All FX Mixes lights FX MIX on every unit, at the shown unit's mix; also while the
    // matrix panel hides the knob.
    setSlot (1, kLfo1, 0.5f, 7.0f);
    for (int unit = 0; unit < 4; ++unit)
        publish (25 + unit, 0.1f * (float) (unit + 1));
    for (bool matrixShown : { false, true })
        for (int unit = 0; unit < 4; ++unit)
        {
            SCOPED_TRACE ("unit " + std::to_string (unit) + (matrixShown ? " behind the matrix" : ""));
            e.setFxUnitPage (unit);
            e.setLowerPanelPage (matrixShown);
            open.tick();
            EXPECT_EQ (e.fxKnobs[0].isVisible(), ! matrixShown);
            EXPECT_TRUE ((bool) e.fxKnobs[0].getProperties()[props::modActive]);
            EXPECT_NEAR (position (e.fxKnobs[0]), 0.1 * (unit + 1), 1e-6);
        }
}

TEST_F (ModulationRings, SubPageClearsThePitchAndCharacterRings)
{
    auto& e = *open;
    setSlot (1, kLfo1, 0.5f, 2.0f);
    setSlot (2, kLfo1, 0.5f, 8.0f);
    publish (2, 6.0f);
    publish (8, 0.8f);
    open.tick();
    ASSERT_EQ (litKnobs(), (std::set<std::string> { "PITCH", "CHARACTER" }));

    showPages ({ 2 });
    open.tick();
    for (auto* knob : { &e.oscKnobs[0], &e.oscKnobs[2] })
    {
        ASSERT_TRUE (knob->getProperties().contains (props::modActive));
        EXPECT_FALSE ((bool) knob->getProperties()[props::modActive]);
        EXPECT_EQ (position (*knob), 0.0);
    }
}

TEST_F (ModulationRings, RepaintsOnlyWhenTheRingVisiblyChanges)
{
    // Analog Voice: a 0..1 parameter in steps of 0.001, so the published value is the position.
    auto& analog = open->mainKnobs[3];
    auto& probe = RepaintProbe::attach (analog);
    auto repaintsAfterTick = [&] {
        probe.count = 0;
        open.tick();
        return probe.count;
    };

    publish (16, 0.5f);
    EXPECT_EQ (repaintsAfterTick(), 0); // no slot: the knob never had a ring

    setSlot (1, kLfo1, 0.5f, 16.0f);
    EXPECT_EQ (repaintsAfterTick(), 1);
    EXPECT_EQ (repaintsAfterTick(), 0); // steady modulation

    // A second slot on the same destination lights it once.
    setSlot (2, 0, -0.25f, 16.0f, 2.0f);
    EXPECT_EQ (repaintsAfterTick(), 0);

    publish (16, 0.501f);
    EXPECT_EQ (repaintsAfterTick(), 0);
    EXPECT_NEAR (position (analog), 0.5, 1e-6);
    publish (16, 0.5f);
    EXPECT_EQ (repaintsAfterTick(), 0);
    publish (16, 0.502f);
    EXPECT_EQ (repaintsAfterTick(), 1);
    EXPECT_NEAR (position (analog), 0.502, 1e-6);

    setSlot (1, 0, 0.0f, 0.0f);
    setSlot (2, 0, 0.0f, 0.0f);
    EXPECT_EQ (repaintsAfterTick(), 1);
    EXPECT_FALSE ((bool) analog.getProperties()[props::modActive]);
    EXPECT_EQ (repaintsAfterTick(), 0);
}
