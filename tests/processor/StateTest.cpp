/*
 * Checks how the processor saves its state to a blob and loads it back, and how states of older
 * writers are migrated on the way. The path under test runs from processor to blob to tree and
 * back: a test saves a processor or builds a tree or raw text, loads that into a processor, then
 * compares parameters, arpeggiator words or a second save. Small helpers convert between the three
 * forms, and others move a processor away from its defaults so that a load has something to
 * change. Later tests call the tree operations directly, then feed in refused input and assert
 * that nothing moved. Byte equality of two saves is the usual proof that two processors hold the
 * same state.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"

#include <map>
#include <optional>

namespace
{
using Processor = KavroSynthesizerAudioProcessor;
namespace keys = kavro::statekeys;

// The arpeggiator keys the tests walk to check that a property is absent, or to plant an old value
// under each. A key left out of this list would be neither seeded nor checked, so a new
// arpeggiator property needs an entry here too.
const char* const kArpProperties[] = { keys::arpBpmTenths, keys::arpUseHostTempo, keys::arp,
                                       keys::arpRunMode, keys::arpSlides, keys::arpAccents,
                                       keys::arpAccentLevels, keys::arpAccentAmount, keys::arpPitches };

// Goes through the same entry point a host uses, so the result has the full layout: header, XML
// text and closing zero.
juce::MemoryBlock saveState (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Loads over whatever the processor already holds. Several tests rely on that by loading
// repeatedly into one processor, or by moving a parameter first to see the load move it back.
void loadState (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// A blob in the framework's layout around any text: magic, length, text, zero byte.
juce::MemoryBlock blobOfText (const juce::String& text)
{
    // The stream writes integers with the low byte first, so this number lands as the bytes 56 43
    // 32 21, which read "VC2!", the text the blob test expects in front.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts UTF-8 bytes, not characters, and leaves out the eight header bytes and the
    // closing zero. "<PARAMETERS/>" has 13 bytes, so its blob has 8 + 13 + 1 = 22. The text is not
    // parsed here, which lets tests store text no tree could produce.
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Needs a valid tree, since the XML pointer is dereferenced unchecked. The framework's own writer
// does the encoding, so blobs made here differ from saved ones only in the tree's contents.
juce::MemoryBlock blobOfTree (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// Reads with the framework alone, without the processor's checks or migration, so tests see what
// was really saved. A blob that does not parse gives an invalid tree, on which every type,
// property and child check comes out false.
juce::ValueTree treeOfBlob (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// An unknown ID gives NaN. NaN equals nothing, itself included, so a misspelt ID fails an
// EXPECT_EQ even when both sides come from this function.
float paramValue (Processor& p, const juce::String& id)
{
    auto* value = p.parameterTree.getRawParameterValue (id);
    return value != nullptr ? value->load() : std::numeric_limits<float>::quiet_NaN();
}

// The value a parameter holds after being given v (snapped and clamped by its range).
float heldValueFor (Processor& p, const juce::String& id, float v)
{
    // The trip through the normalised 0 to 1 form is what snaps and clamps. Expected values take
    // the same trip, so exact float comparison holds despite rounding. The ID must name an
    // existing parameter, because the pointer is not checked.
    auto* param = p.parameterTree.getParameter (id);
    return param->convertFrom0to1 (param->convertTo0to1 (v));
}

// A processor whose saved state differs from a fresh one in every part of the blob.
void makeEverythingNonDefault (Processor& p)
{
    // These take normalised values, so 0.25 is a quarter of the way along the cutoff's range, not
    // a frequency.
    p.parameterTree.getParameter ("cutoff")->setValueNotifyingHost (0.25f);
    p.parameterTree.getParameter ("lfo2Rate")->setValueNotifyingHost (0.7f);
    p.parameterTree.getParameter ("fxReverbMix")->setValueNotifyingHost (0.4f);
    // The gate field, bits 19 to 25, is cut out and set to 75. Loading clamps the gate to 10 to
    // 95, so a value outside would come back changed and break the byte-identical round trip. The
    // other fields are also ones a load keeps: steps 0x0F0F, enable bit 16 set, octave field 0,
    // run mode 2 in bits 30 and 31, slides 0x1234 and accents 0xABCD.
    p.arpSettingsWord.store ((0xABCD'1234'85A7'0F0Full & ~(std::uint64_t { 0x7F } << 19)) | (std::uint64_t { 75 } << 19));
    // Bit 16, the use-host-tempo flag, is clear here while the default has it set, and 1375
    // differs from the default 1200. Both tempo properties are therefore written.
    p.arpTempoWord.store (1375);
    // Each step takes six bits in two's complement. Step 0 holds 5, and step 1 holds 0x28, which
    // is 40 - 64 = -24, the lowest pitch a load accepts.
    p.arpStepPitches[0].store ((std::uint64_t { 0x28 } << 6) | 5u);
    // The second word holds steps 8 to 15, so a shift of 42 = 7 * 6 puts 12 into the last step,
    // 15.
    p.arpStepPitches[1].store (std::uint64_t { 12 } << 42);
    // The top bit is set, so a save or load that took the levels as a signed 32-bit number would
    // show up.
    p.arpAccentLevels.store (0xC0FFEE11u);
    p.arpAccentAmount.store (170);
    p.currentProgramIndex.store (17);
    p.setUserPatchInfo ("Warm Pad", "Warm Pad.kvp", false);
}

// Gathers the separate atomics into the struct that the property reader and writer use. Each is
// loaded on its own, so the result is one consistent set only while nothing stores to them in
// between.
kavro::ArpStateWords arpWordsOf (const Processor& p)
{
    kavro::ArpStateWords w;
    w.settings = p.arpSettingsWord.load();
    w.tempo = p.arpTempoWord.load();
    w.stepPitches = { p.arpStepPitches[0].load(), p.arpStepPitches[1].load() };
    w.accentLevels = p.arpAccentLevels.load();
    w.accentAmount = p.arpAccentAmount.load();
    return w;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. The context is
// needed because failures would otherwise all point at these same lines.
void expectSameWords (const kavro::ArpStateWords& actual, const kavro::ArpStateWords& expected, const std::string& context)
{
    SCOPED_TRACE (context);
    EXPECT_EQ (actual.settings, expected.settings);
    EXPECT_EQ (actual.tempo, expected.tempo);
    EXPECT_EQ (actual.stepPitches[0], expected.stepPitches[0]);
    EXPECT_EQ (actual.stepPitches[1], expected.stepPitches[1]);
    EXPECT_EQ (actual.accentLevels, expected.accentLevels);
    EXPECT_EQ (actual.accentAmount, expected.accentAmount);
}

// Packs pitches six bits each, the first in the lowest bits; steps not given stay 0. For example {
// 24, -24 } gives 24 | (40 << 6) = 2584. A word holds eight steps, so pass at most eight.
std::uint64_t pitchWord (std::initializer_list<int> pitches)
{
    std::uint64_t word = 0;
    unsigned shift = 0;
    for (int p : pitches)
    {
        // The mask keeps the low six bits of a negative pitch, which is its two's complement form.
        // The cast to 64 bits applies before the shift; in 32 bits the steps from the sixth on
        // would be shifted out of range.
        word |= (std::uint64_t) ((unsigned) p & 0x3Fu) << shift;
        shift += 6;
    }
    return word;
}

// A "PARAMETERS" state with the given root properties and "PARAM" records.
juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> rootProperties,
                           std::initializer_list<std::pair<const char*, juce::var>> records = {})
{
    // Sets no schema or plugin version unless the caller passes them, so a load takes the result
    // for an old state and runs the migrations on it. Tests that want a current state must say so,
    // for example with an LFO phase or "filterStateMode".
    juce::ValueTree state (keys::stateType);
    for (const auto& [name, value] : rootProperties)
        state.setProperty (name, value, nullptr);
    // Records are appended in the order given, which matters to tests about repeated IDs, where
    // the first record counts.
    for (const auto& [id, value] : records)
    {
        juce::ValueTree record (keys::paramType);
        record.setProperty (keys::id, id, nullptr);
        record.setProperty (keys::value, value, nullptr);
        state.appendChild (record, nullptr);
    }
    return state;
}
} // namespace

// --- the blob ----------------------------------------------------------------------------------

TEST (SavedState, BlobIsTheFrameworksBinaryXmlOfTheParameterTree)
{
    Processor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    // Stops the test on a short block, since the size arithmetic and the byte reads below need
    // more than the eight header bytes and the closing zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], '\0');

    // Skips the eight header bytes and stops before the closing zero, so exactly the XML text is
    // examined.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), juce::CharPointer_UTF8 (bytes + block.getSize() - 1));
    EXPECT_FALSE (text.containsChar ('\n')) << "the XML is written on one line";

    const auto state = treeOfBlob (block);
    // The checks from here on compare literal texts instead of shared constants. A changed schema
    // number, version or type name fails here, as it changes what other versions of the plugin
    // will read.
    ASSERT_TRUE (state.hasType ("PARAMETERS"));
    EXPECT_EQ (state.getProperty (keys::stateSchema).toString(), "22");
    EXPECT_EQ (state.getProperty (keys::pluginVersion).toString(), "1.0.94-win-v94-mac-parity-prep1");
    EXPECT_EQ (state.getProperty (keys::currentProgram).toString(), "0");
    EXPECT_TRUE (state.hasProperty (keys::userPatchName));
    EXPECT_TRUE (state.hasProperty (keys::userPatchFile));
    EXPECT_EQ (state.getProperty (keys::userPatchFile).toString(), "");
    for (const auto* name : kArpProperties)
        EXPECT_FALSE (state.hasProperty (name)) << name << " is at its default and not written";

    EXPECT_EQ (state.getNumChildren(), kavro::kNumParameters) << "one record per parameter, no MIDI-learn child";
    for (const auto& child : state)
    {
        EXPECT_TRUE (child.hasType ("PARAM"));
        EXPECT_TRUE (child.hasProperty ("id") && child.hasProperty ("value"));
    }
    // The five are schema, plugin version, current program, and user patch name and file. A count
    // catches a new root property that the checks by name above would miss.
    EXPECT_EQ (state.getNumProperties(), 5);
}

TEST (SavedState, RoundTripIsByteIdentical)
{
    // A plain function pointer is enough for the set-up, as the lambdas below capture nothing and
    // so convert to it.
    struct Case { const char* name; void (*setUp) (Processor&); };
    const Case cases[] = {
        { "fresh processor", [] (Processor&) {} },
        { "everything non-default", makeEverythingNonDefault },
        { "host tempo off only", [] (Processor& p) { p.arpTempoWord.store (1200); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor source;
        c.setUp (source);
        const auto saved = saveState (source);

        // A new processor for each case, so nothing from the case before can supply a value that
        // the blob failed to carry.
        Processor loaded;
        loadState (loaded, saved);
        EXPECT_EQ (saveState (loaded), saved);

        // Equal bytes alone would not show a field that saving leaves out, because both blobs
        // would lack it in the same way. Comparing the live words, program, patch information and
        // some parameters closes that gap.
        expectSameWords (arpWordsOf (loaded), arpWordsOf (source), c.name);
        EXPECT_EQ (loaded.getCurrentProgram(), source.getCurrentProgram());
        EXPECT_EQ (loaded.getUserPatchInfo(), source.getUserPatchInfo());
        for (const char* id : { "cutoff", "lfo2Rate", "fxReverbMix" })
            EXPECT_EQ (paramValue (loaded, id), paramValue (source, id)) << id;
    }
}

TEST (SavedState, LoadRequestsAResetAndLeavesTheHostUnnotifiedOfPatchInfo)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto saved = saveState (source);

    Processor p;
    // Cleared first, so that a true flag afterwards can only come from the load.
    p.loadResetRequested.store (false);
    const int counterBefore = p.getUserPatchChangeCounter();
    loadState (p, saved);
    EXPECT_TRUE (p.loadResetRequested.load());
    // Exactly one step: a load that set the patch information twice, or not at all, fails here.
    EXPECT_EQ (p.getUserPatchChangeCounter(), counterBefore + 1);
    EXPECT_EQ (p.getUserPatchInfo(), std::make_pair (juce::String ("Warm Pad"), juce::String ("Warm Pad.kvp")));
}

TEST (SavedState, CopyWithArpCarriesNoBlobOnlyPropertiesOrMidiLearnChild)
{
    Processor source;
    makeEverythingNonDefault (source);
    auto state = treeOfBlob (saveState (source));
    // The map has a version but no entries, so a processor that takes it ends up with an empty
    // one. The last check of this test depends on that.
    juce::ValueTree map (kavro::MidiLearn::kTreeType);
    map.setProperty ("version", 1, nullptr);
    state.appendChild (map, nullptr);
    // A tree node can have only one parent, so the second child has to be a copy.
    state.appendChild (map.createCopy(), nullptr);

    Processor p;
    loadState (p, blobOfTree (state));
    // A second map stays in the parameter tree's state after the load took the first.
    p.parameterTree.state.appendChild (map.createCopy(), nullptr);

    const auto copy = p.copyStateWithArp();
    for (const auto* name : kavro::kBlobOnlyProperties)
        EXPECT_FALSE (copy.hasProperty (name)) << name;
    EXPECT_FALSE (copy.getChildWithName (kavro::MidiLearn::kTreeType).isValid());
    // Shows that the copy does carry the arpeggiator's properties. Without this line an empty copy
    // would pass the absence checks above.
    EXPECT_EQ (copy.getProperty (keys::arpAccentAmount).toString(), "170");
    EXPECT_FALSE (treeOfBlob (saveState (p)).getChildWithName (kavro::MidiLearn::kTreeType).isValid())
        << "an empty map writes no child";
}

// --- arpeggiator properties --------------------------------------------------------------------

TEST (SavedState, ArpPropertiesAreWrittenOnlyWhereTheyDifferFromTheirDefaults)
{
    struct Case
    {
        const char* name;
        kavro::ArpStateWords words;
        std::map<juce::String, juce::String> expected; // property -> XML text; all others absent
    };

    // Begins with default words and applies one change, so each case names only the field it is
    // about and the expected map holds only what that change must write.
    auto with = [] (auto change) { kavro::ArpStateWords w; change (w); return w; };

    // Tempo cases keep bit 16 set unless the flag itself is under test, so only the tempo property
    // differs. Switching the arpeggiator on gives 0x1E3FFFF, the default low bits 0x1E2FFFF plus
    // bit 16. Run mode in bits 30 and 31 is a property of its own and does not make the
    // arpeggiator word be written. Slides 0x8001 read 32769 and accents 0xF00F read 61455. One
    // pitch other than 0 makes all sixteen be written.
    const Case cases[] = {
        { "all defaults", {}, {} },
        { "manual tempo", with ([] (auto& w) { w.tempo = (1u << 16) | 1375u; }), { { keys::arpBpmTenths, "1375" } } },
        { "tempo below range is written clamped", with ([] (auto& w) { w.tempo = (1u << 16) | 100u; }), { { keys::arpBpmTenths, "200" } } },
        { "tempo above range is written clamped", with ([] (auto& w) { w.tempo = (1u << 16) | 9000u; }), { { keys::arpBpmTenths, "4000" } } },
        { "host tempo off", with ([] (auto& w) { w.tempo = 1200u; }), { { keys::arpUseHostTempo, "0" } } },
        { "arpeggiator on", with ([] (auto& w) { w.settings |= 1u << 16; }), { { keys::arp, juce::String (0x1E3FFFF) } } },
        { "run mode only", with ([] (auto& w) { w.settings |= std::uint64_t { 2 } << 30; }), { { keys::arpRunMode, "2" } } },
        { "slides and accents", with ([] (auto& w) { w.settings |= (std::uint64_t { 0xF00F } << 48) | (std::uint64_t { 0x8001 } << 32); }),
          { { keys::arpSlides, "32769" }, { keys::arpAccents, "61455" } } },
        { "accent levels as unsigned", with ([] (auto& w) { w.accentLevels = 0xFFFFFFFFu; }), { { keys::arpAccentLevels, "4294967295" } } },
        { "accent amount", with ([] (auto& w) { w.accentAmount = 0; }), { { keys::arpAccentAmount, "0" } } },
        { "step pitches", with ([] (auto& w) { w.stepPitches = { pitchWord ({ -24, 0, 3 }), pitchWord ({ 0, 0, 0, 0, 0, 0, 0, 24 }) }; }),
          { { keys::arpPitches, "-24,0,3,0,0,0,0,0,0,0,0,0,0,0,0,24" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Start from a tree with every property set, so that defaults must also remove.
        juce::ValueTree state (keys::stateType);
        for (const auto* name : kArpProperties)
            state.setProperty (name, "stale", nullptr);

        kavro::writeArpProperties (state, c.words);
        for (const auto* name : kArpProperties)
        {
            // Both directions are checked for every key: an expected one must have replaced the
            // old text, and any other must be gone, not merely untouched.
            const auto found = c.expected.find (name);
            if (found == c.expected.end())
                EXPECT_FALSE (state.hasProperty (name)) << name;
            else
                EXPECT_EQ (state.getProperty (name).toString(), found->second) << name;
        }
    }
}

TEST (SavedState, ArpPropertiesReadBackClampedIntoTheWords)
{
    constexpr std::uint64_t defaultWord = kavro::kDefaultArpSettingsWord;
    constexpr std::uint64_t gateMask = std::uint64_t { 0x7F } << 19;
    // Clears the old gate before setting the new one, as a plain OR would merge the bits of both.
    // The gate is not limited to seven bits here, so pass 0 to 127.
    auto withGate = [] (std::uint64_t word, std::uint64_t gate) { return (word & ~gateMask) | gate << 19; };

    struct Case
    {
        const char* name;
        std::map<juce::String, juce::var> properties;
        // Receives default words and turns them into the expected ones. An empty body therefore
        // means that the properties must leave the defaults in place.
        void (*expect) (kavro::ArpStateWords&);
    };

    // Numbers are clamped to their field: gate to 10 to 95, octave to 2, run mode to 0 to 3,
    // accent amount to 0 to 200, pitches to -24 to 24. Bit fields are masked instead: 0x12345
    // keeps 0x2345, and 4294967297, which is 2^32 + 1, keeps 1. The word 0x0C071234 has gate 0, so
    // it loads as 0x0C571234 with every other bit kept. A pitch list counts only with exactly
    // sixteen pieces; otherwise the whole list is ignored.
    const Case cases[] = {
        { "no properties: the defaults", {}, [] (auto&) {} },
        { "tempo below range", { { keys::arpBpmTenths, "150" } }, [] (auto& w) { w.tempo = (1u << 16) | 200u; } },
        { "tempo above range", { { keys::arpBpmTenths, "5000" } }, [] (auto& w) { w.tempo = (1u << 16) | 4000u; } },
        { "host tempo off", { { keys::arpUseHostTempo, "0" } }, [] (auto& w) { w.tempo = 1200u; } },
        { "gate 5 plays 10", { { keys::arp, (int) withGate (defaultWord, 5) } },
          [] (auto& w) { w.settings = (w.settings & ~(std::uint64_t { 0x7F } << 19)) | std::uint64_t { 10 } << 19; } },
        { "gate 120 plays 95", { { keys::arp, (int) withGate (defaultWord, 120) } },
          [] (auto& w) { w.settings = (w.settings & ~(std::uint64_t { 0x7F } << 19)) | std::uint64_t { 95 } << 19; } },
        { "octave field 3 loads 2", { { keys::arp, (int) (defaultWord | 3u << 28) } },
          [] (auto& w) { w.settings |= std::uint64_t { 2 } << 28; } },
        { "bits 30-31 of kavroArp are ignored", { { keys::arp, (int) (juce::uint32) (defaultWord | 0xC0000000u) } }, [] (auto&) {} },
        { "steps, enabled, rate and order taken as stored", { { keys::arp, (int) 0x0C07'1234 } }, // gate 0
          [] (auto& w) { w.settings = 0x0C07'1234u | std::uint64_t { 10 } << 19; } },
        { "negative run mode", { { keys::arpRunMode, -4 } }, [] (auto&) {} },
        { "run mode above 3", { { keys::arpRunMode, 9 } }, [] (auto& w) { w.settings |= std::uint64_t { 3 } << 30; } },
        { "slides and accents keep their low 16 bits", { { keys::arpSlides, 0x1FFFF }, { keys::arpAccents, 0x12345 } },
          [] (auto& w) { w.settings |= std::uint64_t { 0xFFFF } << 32 | std::uint64_t { 0x2345 } << 48; } },
        { "accent levels keep their low 32 bits", { { keys::arpAccentLevels, "4294967297" } }, [] (auto& w) { w.accentLevels = 1; } },
        { "accent amount below range", { { keys::arpAccentAmount, -5 } }, [] (auto& w) { w.accentAmount = 0; } },
        { "accent amount above range", { { keys::arpAccentAmount, 999 } }, [] (auto& w) { w.accentAmount = 200; } },
        { "text that is not a number reads as 0", { { keys::arpAccentAmount, "loud" } }, [] (auto& w) { w.accentAmount = 0; } },
        { "three pitches set none", { { keys::arpPitches, "1,2,3" } }, [] (auto&) {} },
        { "empty pitch text sets none", { { keys::arpPitches, "" } }, [] (auto&) {} },
        { "pitches clamp to two octaves", { { keys::arpPitches, "30,-30,0,0,0,0,0,0,0,0,0,0,0,0,0,-1" } },
          [] (auto& w) { w.stepPitches = { pitchWord ({ 24, -24 }), pitchWord ({ 0, 0, 0, 0, 0, 0, 0, -1 }) }; } },
        { "empty and non-numeric pieces read as 0", { { keys::arpPitches, ",x,5,,,,,,,,,,,,,7" } },
          [] (auto& w) { w.stepPitches = { pitchWord ({ 0, 0, 5 }), pitchWord ({ 0, 0, 0, 0, 0, 0, 0, 7 }) }; } },
        { "seventeen pieces set none", { { keys::arpPitches, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1" } }, [] (auto&) {} },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state (keys::stateType);
        for (const auto& [name, value] : c.properties)
            state.setProperty (name, value, nullptr);

        // Built anew for each case, so it holds the defaults before the case's change is applied.
        kavro::ArpStateWords expected;
        c.expect (expected);
        expectSameWords (kavro::readArpProperties (state), expected, c.name);
    }
}

TEST (SavedState, LoadReplacesEveryArpWord)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto saved = saveState (source);

    // One processor takes both loads. After the first, every word is away from its default, so the
    // second must write each of them and cannot simply skip absent properties.
    Processor p;
    loadState (p, saved);
    // The expected words come from the property reader, which ties the whole load to the function
    // tested above. The two agree only if the load passes every word on.
    expectSameWords (arpWordsOf (p), kavro::readArpProperties (treeOfBlob (saved)), "loaded");

    // A state without arpeggiator properties puts every word back to its default.
    loadState (p, blobOfTree (stateWith ({})));
    expectSameWords (arpWordsOf (p), {}, "defaults");
}

// --- migration ---------------------------------------------------------------------------------

TEST (StateMigration, ProgramIsRemappedByWriterVersion)
{
    struct Case { const char* version; juce::var program; int expected; };
    // The first version counted programs from one place lower: 7 becomes 8, 0 becomes 1, and
    // results stay within 1 to 50, so 60 gives 50 and -3 gives 1. The current version keeps the
    // number and clamps it to 0 to 50. An unknown or missing version is treated like the current
    // one, and a missing program gives 0.
    const Case cases[] = {
        { "1.0.93-win-v1-factory50", 7, 8 },
        { "1.0.93-win-v1-factory50", 60, 50 },
        { "1.0.93-win-v1-factory50", -3, 1 },
        { "1.0.93-win-v1-factory50", 0, 1 },
        { "1.0.94-win-v94-mac-parity-prep1", 7, 7 },
        { "1.0.94-win-v94-mac-parity-prep1", 60, 50 },
        { "1.0.94-win-v94-mac-parity-prep1", -3, 0 },
        { "1.0.93-WIN-v1-factory50", 7, 7 }, // the version must match exactly
        { nullptr, 50, 50 },
        { nullptr, juce::var(), 0 },
    };

    for (const auto& c : cases)
    {
        auto state = stateWith ({});
        // A null version or void program leaves the property out of the state. Absence is the case
        // to test, and that is not the same as an empty text.
        if (c.version != nullptr)
            state.setProperty (keys::pluginVersion, c.version, nullptr);
        if (! c.program.isVoid())
            state.setProperty (keys::currentProgram, c.program, nullptr);

        Processor p;
        loadState (p, blobOfTree (state));
        EXPECT_EQ (p.getCurrentProgram(), c.expected) << (c.version ? c.version : "(no version)") << " " << c.program.toString();
    }
}

TEST (StateMigration, LegacyFilterTypeAndSlopeMapToModelAndMode)
{
    struct Case { std::optional<int> type, slope; int expectedType, expectedMode; };
    // A missing type counts as 0 and a missing slope as 1, so a state with neither ends at type 2,
    // mode 0. Types outside 0 to 3 also end there, whatever the slope: 7 with slope 0 gives 2, not
    // the 3 that type 0 would give.
    const Case cases[] = {
        { 0, 0, 3, 0 },                        // LP 12 -> State 12 LP
        { 0, 1, 2, 0 },                        // LP 24 -> OTA 24
        { 0, std::nullopt, 2, 0 },             // the old default slope was 24 dB
        { std::nullopt, std::nullopt, 2, 0 },
        { std::nullopt, 0, 3, 0 },
        { 1, 1, 3, 1 },                        // BP
        { 2, 0, 3, 2 },                        // HP
        { 3, 1, 0, 0 },                        // ladder
        { 7, 0, 2, 0 },
        { -1, 0, 2, 0 },
    };

    for (const auto& c : cases)
    {
        auto state = stateWith ({});
        // The state has no children, so these values are stored as root properties. The load
        // therefore has to migrate them and turn them into records as well.
        if (c.type) kavro::setStateParamValue (state, "filterType", *c.type);
        if (c.slope) kavro::setStateParamValue (state, "filterSlope", *c.slope);

        Processor p;
        loadState (p, blobOfTree (state));
        const auto trace = juce::String (c.type.value_or (-99)) + "/" + juce::String (c.slope.value_or (-99));
        EXPECT_EQ (paramValue (p, "filterType"), (float) c.expectedType) << trace;
        EXPECT_EQ (paramValue (p, "filterStateMode"), (float) c.expectedMode) << trace;
    }

    // A state that knows the mode keeps its model.
    Processor p;
    loadState (p, blobOfTree (stateWith ({}, { { "filterType", 1 }, { "filterStateMode", 2 } })));
    // Type 1 read as an old band-pass would have become type 3. The present mode is what marks the
    // number as a current one.
    EXPECT_EQ (paramValue (p, "filterType"), 1.0f);
    EXPECT_EQ (paramValue (p, "filterStateMode"), 2.0f);
}

TEST (StateMigration, LegacyLfoWavesAreRemappedWhenThePhaseIsAbsent)
{
    struct Case { juce::var oldWave; float expected; };
    // The old choice had six waves 0.2 apart, so the old position is value * 5, rounded. Positions
    // 0 to 5 map to 0, 2, 1, 4, 5 and 6 sixths: 0.6 is position 3 and becomes 4/6. Out-of-range
    // values clamp to the ends, so -0.7 gives 0 and 3.0 gives 1, and "nan" counts as 0.
    const Case cases[] = {
        { 0.0, 0.0f },
        { 0.2, 2.0f / 6.0f },
        { 0.4, 1.0f / 6.0f },
        { 0.6, 4.0f / 6.0f },
        { 0.8, 5.0f / 6.0f },
        { 1.0, 1.0f },
        { 0.1, 0.0f },         // position 0.5 rounds to even: 0
        { 0.5, 1.0f / 6.0f },  // position 2.5 rounds to even: 2
        { -0.7, 0.0f },
        { 3.0, 1.0f },
        { "nan", 0.0f },
        { "5e-4294967297", 0.0f }, // 0, though the framework's own reading overflows to 0.5
    };

    for (const auto& c : cases)
    {
        Processor p;
        // The "lfo1Shape" record must not be mistaken for a wave: "lfo1Wave" has to end at 0
        // although the shape is 0.5.
        loadState (p, blobOfTree (stateWith ({}, { { "lfo2Wave", c.oldWave }, { "lfo1Shape", 0.5 } })));
        SCOPED_TRACE (c.oldWave.toString());
        EXPECT_EQ (paramValue (p, "lfo2Wave"), heldValueFor (p, "lfo2Wave", c.expected));
        EXPECT_EQ (paramValue (p, "lfo1Wave"), 0.0f);
        for (const char* phase : { "lfo1Phase", "lfo2Phase", "lfo3Phase" })
            EXPECT_EQ (paramValue (p, phase), 0.0f) << phase;
    }

    Processor p;
    // The phase belongs to LFO 1 and the wave to LFO 2, so this one phase is enough to leave
    // another LFO's wave as stored.
    loadState (p, blobOfTree (stateWith ({}, { { "lfo2Wave", 0.4 }, { "lfo1Phase", 0.25 } })));
    EXPECT_EQ (paramValue (p, "lfo2Wave"), heldValueFor (p, "lfo2Wave", 0.4f)) << "a state with a phase is current";
}

TEST (StateMigration, LfoSyncSwitchesOfSchema10AndOlderBecomeChoices)
{
    struct Case
    {
        std::optional<int> schema;
        std::map<juce::String, juce::var> records;
        std::map<juce::String, float> expected;
    };

    // Up to schema 10 the values are switches with a threshold: 0.6 counts as on and 0.4 as off. A
    // sync switch that is on becomes choice 1, but a retrigger switch that is on becomes choice 2.
    // From schema 11 on the same numbers are choices already, so a retrigger of 1 has to stay 1.
    const Case cases[] = {
        { std::nullopt, {}, // missing switches: LFO 1 synced, LFOs 1 and 3 retriggered
          { { "lfo1Sync", 1.0f }, { "lfo2Sync", 0.0f }, { "lfo3Sync", 0.0f },
            { "lfo1Retrig", 2.0f }, { "lfo2Retrig", 0.0f }, { "lfo3Retrig", 2.0f } } },
        { 10, { { "lfo1Sync", 0.0 }, { "lfo2Sync", 1.0 }, { "lfo3Sync", 0.6 }, { "lfo1Retrig", 0.4 }, { "lfo2Retrig", 1.0 }, { "lfo3Retrig", 0.0 } },
          { { "lfo1Sync", 0.0f }, { "lfo2Sync", 1.0f }, { "lfo3Sync", 1.0f },
            { "lfo1Retrig", 0.0f }, { "lfo2Retrig", 2.0f }, { "lfo3Retrig", 0.0f } } },
        { 11, { { "lfo1Sync", 2.0 }, { "lfo2Retrig", 1.0 } }, // already choices: unchanged
          { { "lfo1Sync", 2.0f }, { "lfo2Retrig", 1.0f } } },
        { 22, { { "lfo3Sync", 2.0 } }, { { "lfo3Sync", 2.0f } } },
    };

    for (const auto& c : cases)
    {
        // The phase marks the state as current for the LFO wave migration, which leaves only the
        // sync step to act on the LFOs. It also keeps the state without children, so the values
        // below are stored as root properties.
        auto state = stateWith ({ { "lfo1Phase", 0.0 } });
        if (c.schema)
            state.setProperty (keys::stateSchema, *c.schema, nullptr);
        for (const auto& [id, value] : c.records)
            kavro::setStateParamValue (state, id, value);

        Processor p;
        loadState (p, blobOfTree (state));
        for (const auto& [id, value] : c.expected)
            EXPECT_EQ (paramValue (p, id), value) << "schema " << c.schema.value_or (-1) << " " << id;
    }

    // Called directly, as the step raises the schema to 11 in the tree it is given. That keeps a
    // second run from converting the choices again: a retrigger of 1 would otherwise turn into 2.
    auto legacy = stateWith ({ { keys::stateSchema, 3 } });
    kavro::migrateLfoSyncState (legacy);
    EXPECT_EQ (legacy.getProperty (keys::stateSchema).toString(), "11");
}

TEST (StateMigration, AbsentParametersGetTheirOldSound)
{
    // An empty state: every addition lands, and the fill values win over the defaults.
    Processor p;
    // The shortest state that loads: the right root type and nothing else, so every value after
    // the load comes from a migration step, a fill or a default.
    loadState (p, blobOfText ("<PARAMETERS/>"));

    // Walks the table of fills itself, so a new entry is tested without a change here.
    for (const auto& fill : kavro::stateFillDefaults)
        EXPECT_EQ (paramValue (p, fill.id), heldValueFor (p, fill.id, (float) fill.value)) << fill.id;

    const std::pair<const char*, float> added[] = {
        { "macro1", 0.0f }, { "macro8", 0.0f }, { "matrix1MacroSource", 0.0f }, { "matrix16MacroSource", 0.0f },
        { "lfo1Unipolar", 0.0f }, { "lfo3Unipolar", 0.0f }, { "osc1Wavetable", 0.0f }, { "osc2WavetablePosition", 0.0f },
        { "osc2FormantLock", 0.0f }, { "osc1SyncWave", 1.0f }, { "osc2SyncWave", 1.0f }, { "osc1Sync", 0.0f },
        { "osc2SyncShape", 0.0f }, { "hardSync", 0.0f }, { "ringModMix", 0.0f },
    };
    for (const auto& [id, value] : added)
        EXPECT_EQ (paramValue (p, id), heldValueFor (p, id, value)) << id;

    // Nothing stays behind as a root property named like a parameter.
    const auto& loaded = p.parameterTree.state;
    for (int i = 0; i < loaded.getNumProperties(); ++i)
        EXPECT_EQ (p.parameterTree.getParameter (loaded.getPropertyName (i).toString()), nullptr)
            << loaded.getPropertyName (i).toString();
    // However many steps had to add a value, the result is one record per parameter, the same
    // count as in a fresh save.
    EXPECT_EQ (loaded.getNumChildren(), kavro::kNumParameters);
}

TEST (StateMigration, StatesOfRootPropertiesOrOddFirstChildrenLoadEveryValue)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto saved = treeOfBlob (saveState (source));

    // Every parameter as a root property, no children at all.
    auto flat = saved.createCopy();
    // Only the records go. Schema, version and the arpeggiator's properties stay at the root, so
    // the two forms differ in nothing but where the parameter values are stored.
    flat.removeAllChildren (nullptr);
    for (const auto& record : saved)
        flat.setProperty (record.getProperty ("id").toString(), record.getProperty ("value"), nullptr);

    // Records after a first child without an "id": later additions must still become records.
    auto oddFirst = saved.createCopy();
    // A first child without an "id" makes the tree writer store new values as root properties.
    // With three parameters removed, the steps that add them again meet just that case.
    oddFirst.addChild (juce::ValueTree ("UNKNOWN"), 0, nullptr);
    for (const char* id : { "analogAmount", "lfo1Phase", "filterStateMode" })
        oddFirst.removeChild (kavro::findChildWithId (oddFirst, id), nullptr);

    for (const auto* state : { &flat, &oddFirst })
    {
        Processor p;
        loadState (p, blobOfTree (*state));
        for (auto* param : source.getParameters())
        {
            auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
            // With the phase and the mode gone, the state passes for an old one, so the waves and
            // the filter type are remapped and the amount is filled with its old sound. Comparing
            // them with the source would fail. The flat state lacks nothing, so none of its
            // parameters is skipped.
            if (state == &oddFirst && juce::StringArray { "analogAmount", "lfo1Wave", "lfo2Wave", "lfo3Wave",
                                                            "filterType", "filterStateMode" }.contains (ranged->paramID))
                continue; // migrated on purpose
            EXPECT_EQ (paramValue (p, ranged->paramID), paramValue (source, ranged->paramID)) << ranged->paramID;
        }

        const auto& loaded = p.parameterTree.state;
        for (const char* id : { "analogAmount", "lfo1Phase", "filterStateMode", "cutoff" })
        {
            // The three removed parameters must be back, and "cutoff" stands for those that were
            // there throughout. Each has to be a record and no longer a root property.
            EXPECT_FALSE (loaded.hasProperty (id)) << id;
            EXPECT_TRUE (kavro::findChildWithId (loaded, id).hasType ("PARAM")) << id;
        }
    }
}

TEST (SavedState, EveryRecordIsSavedWithAValue)
{
    // The record is read without a value, so the parameter goes to its default; the framework
    // flushes only changed values, so a parameter already at its default would be saved bare.
    auto state = treeOfBlob (saveState (*std::make_unique<Processor>()));
    // The loop variable is a handle to the same node, so removing the property through it changes
    // the state itself.
    for (auto record : state)
        record.removeProperty ("value", nullptr);

    Processor p;
    // The first load brings every parameter to its default. The second then surely starts from
    // defaults, which is the case where nothing counts as changed.
    for (int i = 0; i < 2; ++i)
        loadState (p, blobOfTree (state));

    const auto saved = treeOfBlob (saveState (p));
    for (const auto& record : saved)
        EXPECT_TRUE (record.hasProperty ("value")) << record.getProperty ("id").toString();
}

TEST (StateMigration, MidiLearnChildIsTakenOutOfTheParameterTree)
{
    auto state = stateWith ({});
    // The map is the state's only child, so it also stands where the migration steps would expect
    // the first record.
    juce::ValueTree map (kavro::MidiLearn::kTreeType);
    map.setProperty ("version", 1, nullptr);
    state.appendChild (map, nullptr);

    Processor p;
    loadState (p, blobOfTree (state));
    EXPECT_FALSE (p.parameterTree.state.getChildWithName (kavro::MidiLearn::kTreeType).isValid());
}

// --- the tree operations -----------------------------------------------------------------------

TEST (StateTree, ParamValueLookupPrefersRootPropertiesThenRecords)
{
    auto state = stateWith ({ { "cutoff", 100.0 } }, { { "cutoff", 200.0 }, { "resonance", 0.3 } });
    // A record with an ID but no value. It separates the two questions: the ID is present, yet a
    // read returns the fallback, as there is no value to give.
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", "glide", nullptr);
    state.appendChild (noValue, nullptr);

    // A value is looked for at the root first, so 100 hides the record's 200. The fallback -1
    // appears both for a record without a value and for an ID that is nowhere.
    EXPECT_EQ ((double) kavro::getStateParamValue (state, "cutoff", -1.0), 100.0);
    EXPECT_EQ ((double) kavro::getStateParamValue (state, "resonance", -1.0), 0.3);
    EXPECT_EQ ((double) kavro::getStateParamValue (state, "glide", -1.0), -1.0);
    EXPECT_EQ ((double) kavro::getStateParamValue (state, "tune", -1.0), -1.0);

    EXPECT_TRUE (kavro::isPresentInState (state, "glide"));
    EXPECT_FALSE (kavro::isPresentInState (state, "Glide")) << "IDs compare case-sensitively";
    EXPECT_FALSE (kavro::findChildWithId (state, "Resonance").isValid());
}

TEST (StateTree, SetParamValueWritesWhereTheValueLives)
{
    struct Case
    {
        // Not const in the loop below, because each case's tree is written to.
        const char* name;
        juce::ValueTree state;
        const char* expectedChildType; // nullptr: stored as a root property
    };

    juce::ValueTree custom ("PARAMETERS");
    juce::ValueTree record ("P");
    record.setProperty ("id", "cutoff", nullptr);
    custom.appendChild (record, nullptr);

    juce::ValueTree noId ("PARAMETERS");
    noId.appendChild (juce::ValueTree ("PARAM"), nullptr);

    // The first child decides. If it has an "id", the new value becomes a child of that same type,
    // even the unusual "P"; if it has none, or there are no children, the value becomes a root
    // property.
    Case cases[] = {
        { "records: appended as a record", stateWith ({}, { { "cutoff", 1.0 } }), "PARAM" },
        { "records of another type: same type", custom, "P" },
        { "no children: root property", stateWith ({}), nullptr },
        { "first child without id: root property", noId, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kavro::setStateParamValue (c.state, "glide", 0.5);
        if (c.expectedChildType == nullptr)
        {
            EXPECT_EQ ((double) c.state.getProperty ("glide"), 0.5);
        }
        else
        {
            EXPECT_FALSE (c.state.hasProperty ("glide"));
            const auto child = kavro::findChildWithId (c.state, "glide");
            EXPECT_TRUE (child.hasType (c.expectedChildType));
            EXPECT_EQ ((double) child.getProperty ("value"), 0.5);
        }
    }

    // Existing values are updated in place, the root property first.
    auto both = stateWith ({ { "cutoff", 1.0 } }, { { "cutoff", 2.0 }, { "resonance", 3.0 } });
    kavro::setStateParamValue (both, "cutoff", 10.0);
    kavro::setStateParamValue (both, "resonance", 30.0);
    // Only the root value changes. The record's 2.0 stays hidden behind it, just as a read would
    // find it, and the child count shows that nothing was appended.
    EXPECT_EQ ((double) both.getProperty ("cutoff"), 10.0);
    EXPECT_EQ ((double) kavro::findChildWithId (both, "cutoff").getProperty ("value"), 2.0);
    EXPECT_EQ ((double) kavro::findChildWithId (both, "resonance").getProperty ("value"), 30.0);
    EXPECT_EQ (both.getNumChildren(), 2);
}

TEST (StateTree, IndexedLookUpsFindWhatTheWalkFinds)
{
    // Repeated IDs, a child of another type before a record, children without an ID.
    auto state = stateWith ({ { "cutoff", 100.0 } }, { { "resonance", 0.3 }, { "resonance", 0.9 }, { "glide", 0.1 } });
    // Has the ID of a later record but another type. Look-ups go by ID in child order and ignore
    // the type, so both must return this child for "glide".
    juce::ValueTree stray ("X");
    stray.setProperty ("id", "glide", nullptr);
    state.addChild (stray, 0, nullptr);
    state.addChild (juce::ValueTree ("UNKNOWN"), 1, nullptr);

    // Built once the tree is complete, so that the index covers every child added above.
    const kavro::StateRecords indexed (state);
    for (const char* id : { "cutoff", "resonance", "glide", "tune", "" })
    {
        // Comparing trees asks whether both are the same node, not whether their contents match.
        // That matters for "resonance", where two records share the ID and the first must be
        // returned.
        EXPECT_EQ (indexed.findChildWithId (id), kavro::findChildWithId (state, id)) << id;
        EXPECT_EQ (indexed.get (id, -1.0), kavro::getStateParamValue (state, id, -1.0)) << id;
    }

    // What one copy appends, every copy finds.
    auto writer = indexed;
    // Written through a copy but read through the original, which works only if the copies share
    // their index. The walk over the tree must find the new record as well, so the index cannot be
    // the only place it was added.
    writer.set ("tune", 0.5);
    EXPECT_EQ ((double) indexed.get ("tune", -1.0), 0.5);
    EXPECT_EQ (indexed.findChildWithId ("tune"), kavro::findChildWithId (state, "tune"));
}

TEST (StateTree, MigrationStepsAddOnlyWhatIsAbsentWithTheirTypes)
{
    struct Case { const char* name; void (*step) (kavro::StateRecords); std::vector<std::pair<const char*, juce::var>> added; };
    // The stored type is part of the contract, because it decides the text in the XML: 0.0 and 0
    // are equal as numbers but are written differently.
    const Case cases[] = {
        { "macros and matrix macro sources", kavro::migrateMacroMatrixState,
          { { "macro1", 0.0 }, { "macro8", 0.0 }, { "matrix1MacroSource", 0 }, { "matrix16MacroSource", 0 } } },
        { "unipolar and wavetables", kavro::migrateUnipolarAndWavetableState,
          { { "lfo1Unipolar", false }, { "lfo3Unipolar", false }, { "osc1Wavetable", false },
            { "osc2WavetablePosition", 0.0 }, { "osc2FormantLock", false } } },
        { "oscillator sync", kavro::migrateOscSyncState,
          { { "osc1SyncWave", 1 }, { "osc2SyncWave", 1 }, { "osc1Sync", false }, { "osc2Sync", false },
            { "osc1SyncShape", 0.0 }, { "osc2SyncShape", 0.0 }, { "hardSync", false }, { "ringModMix", 0.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One ordinary record comes first, so the step's additions become records, where the
        // look-ups below expect them.
        auto state = stateWith ({}, { { "cutoff", 1.0 } });
        // The step takes its argument by value, but that argument refers to the same tree, so the
        // additions show up in this state.
        c.step (state);
        for (const auto& [id, value] : c.added)
        {
            const auto stored = kavro::findChildWithId (state, id).getProperty ("value");
            EXPECT_EQ (stored.toString(), value.toString()) << id;
            // The text cannot tell false from the integer 0, hence the separate check for a
            // boolean.
            EXPECT_EQ (stored.isBool(), value.isBool()) << id;
            EXPECT_EQ (stored.isDouble(), value.isDouble()) << id;
        }

        // Present values, as records or root properties, are left alone.
        auto present = stateWith ({ { c.added.front().first, 0.75 } }, { { c.added.back().first, 0.25 } });
        c.step (present);
        EXPECT_EQ ((double) present.getProperty (c.added.front().first), 0.75);
        EXPECT_EQ ((double) kavro::findChildWithId (present, c.added.back().first).getProperty ("value"), 0.25);
    }
}

TEST (StateTree, LegacyRootPropertiesBecomeRecordsAndRecordsWin)
{
    Processor p;
    // Covers each outcome once. "cutoff" has no record and is moved, "resonance" has one that
    // beats the 0.2 at the root, and the other three are not parameter IDs and must stay.
    auto state = stateWith ({ { "cutoff", 500.0 }, { "resonance", 0.2 }, { "currentProgram", 3 }, { "kavroArp", 1 }, { "unknownThing", 7 } },
                            { { "resonance", 0.9 } });
    // The parameter tree tells which root names are parameters. Names it does not know are not the
    // step's business.
    kavro::migrateLegacyParamProperties (state, p.parameterTree);

    EXPECT_FALSE (state.hasProperty ("cutoff"));
    EXPECT_FALSE (state.hasProperty ("resonance"));
    EXPECT_EQ ((double) kavro::findChildWithId (state, "cutoff").getProperty ("value"), 500.0);
    EXPECT_EQ ((double) kavro::findChildWithId (state, "resonance").getProperty ("value"), 0.9);
    EXPECT_TRUE (kavro::findChildWithId (state, "cutoff").hasType ("PARAM"));
    for (const char* kept : { "currentProgram", "kavroArp", "unknownThing" })
        EXPECT_TRUE (state.hasProperty (kept)) << kept;
}

// --- loads that must change nothing ------------------------------------------------------------

namespace
{
// A processor with a distinctive state, and checks that a load left all of it alone.
struct UntouchedProcessor
{
    Processor p;
    juce::MemoryBlock before;
    int counterBefore = 0;

    UntouchedProcessor()
    {
        // Away from the defaults, so that a load which wrongly resets something is seen as well as
        // one that brings in new values.
        makeEverythingNonDefault (p);
        before = saveState (p);
        // Counter and flag are taken after the set-up and the save, so that what those did does
        // not count as an effect of the load under test.
        counterBefore = p.getUserPatchChangeCounter();
        p.loadResetRequested.store (false);
    }

    void load (const void* data, int size) { p.setStateInformation (data, size); }
    void load (const juce::MemoryBlock& block) { load (block.getData(), (int) block.getSize()); }

    ::testing::AssertionResult unchanged()
    {
        // The two signals are checked on their own because the saved bytes do not contain them. A
        // load that put back identical values but asked for a reset would otherwise pass.
        if (p.loadResetRequested.load())
            return ::testing::AssertionFailure() << "a reset was requested";
        if (p.getUserPatchChangeCounter() != counterBefore)
            return ::testing::AssertionFailure() << "the user patch information was set";
        if (saveState (p) != before)
            return ::testing::AssertionFailure() << "the saved state changed";
        return ::testing::AssertionSuccess();
    }
};
} // namespace

TEST (StateLoad, RootsOtherThanParametersChangeNothing)
{
    for (const char* text : { "<parameters cutoff=\"100\"/>", "<PARAMETERSX/>", "<VST3PluginState/>",
                              "<KAVRO_MIDI_LEARN version=\"1\"/>", "<Parameters><PARAM id=\"cutoff\" value=\"100\"/></Parameters>" })
    {
        // A new target for each text, so one wrongly accepted text does not make the ones after it
        // fail too.
        UntouchedProcessor target;
        target.load (blobOfText (text));
        EXPECT_TRUE (target.unchanged()) << text;
    }
}

TEST (StateLoad, MalformedBlobsChangeNothingAndNeverCrash)
{
    // A fresh processor supplies the valid bytes while the target below is not at its defaults. A
    // damaged blob that was accepted anyway would therefore visibly change the target.
    Processor source;
    const auto valid = saveState (source);
    const auto* validBytes = static_cast<const juce::uint8*> (valid.getData());
    const auto validSize = (int) valid.getSize();

    std::vector<juce::MemoryBlock> blobs;
    // An empty block, which is later passed as a null pointer with size 0.
    blobs.emplace_back();
    // Cuts inside the eight header bytes and just behind them, where a reader could use the magic
    // or the length before knowing that they are there.
    for (int size = 1; size < 16; ++size)
        blobs.emplace_back (validBytes, (size_t) size);
    // Every truncation that cuts into the text (the last byte is the zero after it).
    for (int size = 16; size < validSize - 1; size += juce::jmax (1, validSize / 300))
        blobs.emplace_back (validBytes, (size_t) size);
    // Loses the closing zero and the last character of the text. The loop above moves in strides
    // and could step over this shortest possible cut.
    blobs.emplace_back (validBytes, (size_t) validSize - 2);

    // Length fields that cut the text short, are zero or negative.
    for (juce::uint32 length : { 0u, 1u, 40u, (juce::uint32) validSize / 2, 0x80000000u, 0xFFFFFFFFu })
    {
        juce::MemoryBlock b (valid);
        // The field is stored with the low byte first, so the number is converted before its bytes
        // are copied over positions 4 to 7.
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        b.copyFrom (&le, 4, 4);
        blobs.push_back (b);
    }

    // Random bytes, with and without the magic in front.
    juce::Random random (0x5EED);
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock b ((size_t) random.nextInt (600));
        random.fillBitsRandomly (b.getData(), b.getSize());
        // Needs room for magic and length together. Half of the blobs get the magic, since without
        // it a reader can stop at the first four bytes and nothing behind them would be exercised.
        if (i % 2 == 0 && b.getSize() >= 8)
        {
            b.copyFrom ("VC2!", 0, 4);
            if (i % 4 == 0)
                b.copyFrom (validBytes + 4, 4, 4); // a length far beyond the data
        }
        blobs.push_back (b);
    }

    // Wrong magic in front of a valid text.
    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blobs.push_back (wrongMagic);

    UntouchedProcessor target;
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        // Each blob sits in a block of exactly its size, so a read past it is a read out of bounds.
        const auto& b = blobs[i];
        std::unique_ptr<char[]> exact (new char[juce::jmax ((size_t) 1, b.getSize())]);
        if (b.getSize() > 0)
            std::memcpy (exact.get(), b.getData(), b.getSize());
        // The size passed is the true size of the block, so only the contents are wrong here.
        // Sizes that are themselves invalid are tried after the loop.
        target.load (b.getSize() > 0 ? exact.get() : nullptr, (int) b.getSize());
        // Stops at the first failure, as one target serves all blobs: once it has changed, every
        // later comparison would fail as well.
        ASSERT_TRUE (target.unchanged()) << "blob " << i << " of " << b.getSize() << " bytes";
    }

    target.load (validBytes, -5);
    EXPECT_TRUE (target.unchanged()) << "negative size";
}

TEST (StateLoad, LengthFieldBeyondTheDataReadsOnlyTheData)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto valid = saveState (source);

    // The first length is nine more than the text has, the last is the largest positive 32-bit
    // number. Unlike lengths that are too short or negative, these still load, and the text ends
    // where the data ends.
    for (juce::uint32 length : { (juce::uint32) valid.getSize(), 0x00FFFFFFu, 0x7FFFFFFFu })
    {
        juce::MemoryBlock b (valid);
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        b.copyFrom (&le, 4, 4);

        // Exactly sized, so that any read past the end is out of bounds.
        std::unique_ptr<char[]> exact (new char[b.getSize()]);
        std::memcpy (exact.get(), b.getData(), b.getSize());

        Processor p;
        p.setStateInformation (exact.get(), (int) b.getSize());
        // Equality with the undamaged blob shows that the load was complete, not just that it did
        // no harm.
        EXPECT_EQ (saveState (p), valid) << "length field " << length;
    }
}

TEST (StateLoad, MutatedBlobsNeverCrashAndLeaveAConsistentState)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto valid = saveState (source);

    juce::Random random (0xF00D);
    Processor p;
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock b (valid);
        auto* bytes = static_cast<juce::uint8*> (b.getData());
        // One to four bytes are replaced, each at index 8 or later, so header and length stay
        // valid and the damage reaches the XML reader. The range runs to the last byte, which
        // includes the closing zero.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            bytes[8 + random.nextInt ((int) b.getSize() - 8)] = (juce::uint8) random.nextInt (256);
        // Some mutated blobs may load and others be refused. All go into the same processor, so
        // whatever is accepted builds on what earlier loads left.
        loadState (p, b);
    }

    // Whatever was loaded saves and loads again to the same bytes.
    const auto saved = saveState (p);
    // No particular outcome can be expected after random damage, so the test asks only that the
    // state reached is a stable one: saved, loaded elsewhere and saved again, it gives the same
    // bytes.
    Processor again;
    loadState (again, saved);
    EXPECT_EQ (saveState (again), saved);
}

TEST (StateLoad, CraftedXmlIsRefusedBeforeTheParserRecursesOnIt)
{
    // Both crash the framework's own parser (its recursion overflows the stack).
    const auto deep = "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000);
    const auto selfReferencingEntity = juce::String ("<!DOCTYPE PARAMETERS [<!ENTITY x \"&xx;\">]><PARAMETERS a=\"&x;\"/>");

    // One level deeper than a state may nest.
    const auto justTooDeep = "<PARAMETERS>" + juce::String::repeatedString ("<a>", kavro::kMaxStateXmlDepth)
                           + juce::String::repeatedString ("</a>", kavro::kMaxStateXmlDepth) + "</PARAMETERS>";

    // Several of these are well-formed XML, such as the comment, the CDATA section, the text
    // content and the single quotes. They are refused all the same, because the check accepts only
    // the narrow form in which states are written, not XML in general.
    const juce::String cases[] = {
        deep,
        selfReferencingEntity,
        justTooDeep,
        "<PARAMETERS><!-- note --></PARAMETERS>",
        "<PARAMETERS><![CDATA[x]]></PARAMETERS>",
        "<PARAMETERS>text</PARAMETERS>",
        "<PARAMETERS></OTHER>",
        "<PARAMETERS/><PARAMETERS/>",
        "<PARAMETERS a=1/>",
        "<PARAMETERS a='1'/>",
        "<PARAMETERS a=\"1\"b=\"2\"/>",
        "<PARAMETERS a=\"<b>\"/>",
        // An unclosed reference makes the framework read past the quote and see tags inside values.
        "<PARAMETERS a=\"&foo\" b=\";\"/>",
        "<PARAMETERS a=\"&#12x;\"/>",
        "<PARAMETERS a=\"&#x123456789;\"/>",
        juce::String::fromUTF8 ("<PARAMETERS \xc3\xa9=\"1\"/>"),
    };

    for (const auto& text : cases)
    {
        UntouchedProcessor target;
        target.load (blobOfText (text));
        // The message is cut short because the first text alone is some 600,000 characters long.
        EXPECT_TRUE (target.unchanged()) << text.substring (0, 80);
    }
}

TEST (StateLoad, PlainStateXmlAcceptsWhatTheFrameworkWrites)
{
    Processor p;
    makeEverythingNonDefault (p);
    auto state = treeOfBlob (saveState (p));
    juce::ValueTree map (kavro::MidiLearn::kTreeType);
    juce::ValueTree cc ("CC");
    // Markup characters, both quotes, a letter outside ASCII, a line break, a tab and a control
    // character make the writer use its escapes, so the check must accept each form those take.
    cc.setProperty ("parameter", juce::String::fromUTF8 ("a&b<c>\"d'\xc3\xa9\n\t\x01"), nullptr);
    map.appendChild (cc, nullptr);
    state.appendChild (map, nullptr);

    const auto xml = state.createXml();
    // One line with a header, indented over several lines, and without a header: the check has to
    // allow white space between tags and an optional header.
    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat(),
                                juce::XmlElement::TextFormat().withoutHeader() })
    {
        const auto text = xml->toString (format);
        EXPECT_TRUE (kavro::isPlainStateXml (text.toRawUTF8(), text.getNumBytesAsUTF8())) << text.substring (0, 120);
    }

    // The root counts as a level, so kMaxStateXmlDepth - 1 nested elements reach the limit
    // exactly. The refused text in the test above has one more.
    const auto deepest = "<PARAMETERS>" + juce::String::repeatedString ("<a>", kavro::kMaxStateXmlDepth - 1)
                       + juce::String::repeatedString ("</a>", kavro::kMaxStateXmlDepth - 1) + "</PARAMETERS>";
    EXPECT_TRUE (kavro::isPlainStateXml (deepest.toRawUTF8(), deepest.getNumBytesAsUTF8()));
}

// --- user patch information --------------------------------------------------------------------

TEST (StateLoad, UserPatchFileFromAStateKeepsOnlyABareFileName)
{
    struct Case { juce::var file; const char* expected; };
    // Everything up to the last slash or backslash is dropped, and both count wherever the test
    // runs, since a state may come from another system. If "." or ".." is what remains, the name
    // becomes empty, so "patches/.." gives nothing while "../../../etc/passwd" gives "passwd".
    const Case cases[] = {
        { "Bass.kvp", "Bass.kvp" },
        { "../../../etc/passwd", "passwd" },
        { "..\\..\\Windows\\evil.kvp", "evil.kvp" },
        { "C:\\Users\\me\\Patches/x.kvp", "x.kvp" },
        { "/abs/olute/y.kvp", "y.kvp" },
        { "..", "" },
        { ".", "" },
        { "patches/..", "" },
        { "patches\\.", "" },
        { "dir/", "" },
        { juce::var(), "" },
    };

    for (const auto& c : cases)
    {
        auto state = stateWith ({ { keys::userPatchName, "Name" } });
        if (! c.file.isVoid())
            state.setProperty (keys::userPatchFile, c.file, nullptr);

        Processor p;
        loadState (p, blobOfTree (state));
        EXPECT_EQ (p.getUserPatchInfo().second, juce::String (c.expected)) << c.file.toString();
        // The patch name must survive even where the file name is emptied; the two are handled
        // apart.
        EXPECT_EQ (p.getUserPatchInfo().first, "Name");
    }
}

TEST (StateLoad, KeepingMidiLearnLoadsTheRestOfTheState)
{
    Processor source;
    makeEverythingNonDefault (source);
    const auto saved = saveState (source);

    Processor p;
    // With no learned map on either side, this load has to match an ordinary one byte for byte.
    p.loadStateKeepingMidiLearn (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (saveState (p), saved);

    // An empty load is ignored like a malformed one: the state loaded before is still there.
    p.loadStateKeepingMidiLearn (nullptr, 0);
    EXPECT_EQ (saveState (p), saved);
}

// --- values from outside ----------------------------------------------------------------------

namespace
{
// A saved state of a fresh processor with one record's value text replaced.
juce::MemoryBlock stateWithRecordText (const char* id, const juce::String& valueText)
{
    // The tree is made on the first call and shared by later ones, which saves building a
    // processor each time. The copy below is what keeps one caller's edit from reaching the next.
    // The ID must be one that a fresh state has a record for.
    static const auto fresh = treeOfBlob (saveState (*std::make_unique<Processor>()));
    auto state = fresh.createCopy();
    auto record = kavro::findChildWithId (state, id);
    // Stored as a string, so the exact text reaches the XML. A number would be formatted on the
    // way, and texts such as "+2.5e-1" could not be tested.
    record.setProperty (keys::value, valueText, nullptr);
    return blobOfTree (state);
}

// Reads the text from a new save, so it shows what the next load would get, not what the last one
// was given.
juce::String savedRecordText (Processor& p, const char* id)
{
    return kavro::findChildWithId (treeOfBlob (saveState (p)), id).getProperty (keys::value).toString();
}

// The text the framework writes for a parameter's plain value.
juce::String frameworkText (float plain) { return juce::var (plain).toString(); }

::testing::AssertionResult savesAndLoadsToTheSameBytes (Processor& p)
{
    // Kept between calls to avoid building a processor for each of many cases. That works because
    // a load replaces the earlier state, and a remainder from an earlier call would show as
    // differing bytes.
    static Processor again;
    const auto saved = saveState (p);
    loadState (again, saved);
    if (saveState (again) != saved)
        return ::testing::AssertionFailure() << "a second load saves other bytes";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (StateLoad, ValuesThatAreNotFiniteNumbersPlayTheParametersDefault)
{
    // The delay's time and spread read outside the delay line when NaN; the cutoff and a
    // choice go silent; a switch and a stepped integer show the host NaN.
    const char* const ids[] = { "fxDelayTime", "fxDelayLR", "cutoff", "filterType", "voiceMono", "octave" };
    // The last two have exponents past what the framework's reading takes: it overflows, and in
    // practice reads 1 and 0.5.
    const char* const texts[] = { "nan", "-nan", "NaN", "inf", "-inf", "1e309", "-1e999", "", " ", "abc",
                                  "0.5abc", "0x10", "--1", "1e", ".", "1.0.0", "1e4294967296", "5e-4294967297" };

    Processor p;
    for (const char* id : ids)
    {
        for (const char* text : texts)
        {
            SCOPED_TRACE (std::string (id) + " = \"" + text + "\"");
            p.parameterTree.getParameter (id)->setValueNotifyingHost (0.77f); // away from the default
            loadState (p, stateWithRecordText (id, text));

            auto* parameter = p.parameterTree.getParameter (id);
            // The default is kept in normalised form, so it is converted to the plain form that
            // the raw value and the saved text use.
            const float defaultPlain = parameter->convertFrom0to1 (parameter->getDefaultValue());
            // Three places hold the value: the raw one that is played, the normalised one the host
            // reads, and the saved text. Each is checked, because a replaced value could reach one
            // and miss another, for example play the default but still save "nan".
            EXPECT_EQ (paramValue (p, id), defaultPlain);
            EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (defaultPlain)) << "what the host reads";
            EXPECT_EQ (savedRecordText (p, id), frameworkText (defaultPlain));
            EXPECT_TRUE (savesAndLoadsToTheSameBytes (p));
        }
    }
}

TEST (StateLoad, ValuesOutsideTheRangeOrBetweenStepsSaveWhatTheyPlay)
{
    struct Case { const char* id; const char* text; float plays; };
    // Finite numbers are clamped or snapped, not replaced by the default: 2.0 becomes the upper
    // end 1, and 2.6 becomes choice 3. This holds even for -1e300, which a float cannot hold, so
    // the clamping has to happen before the value is narrowed. The switch turns at 0.5, so 0.47 is
    // off.
    const Case cases[] = {
        { "fxDelayFeedbackLR", "2.0", 1.0f },     // -1..1
        { "fxDelayFeedbackLR", "-7", -1.0f },
        { "filterAttack", "0.0", 0.001f },        // below its minimum
        { "cutoff", "1e30", 20000.0f },           // finite, far beyond
        { "cutoff", "-1e300", 40.0f },            // finite as a double only
        { "filterType", "2.6", 3.0f },            // a choice between its steps
        { "voiceMono", "0.47", 0.0f },            // a switch
        { "voiceMono", "0.5", 1.0f },
        { "resonance", " 0.25 ", 0.25f },         // white space around a number is a number
        { "resonance", "+2.5e-1", 0.25f },
    };

    Processor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = \"" + c.text + "\"");
        loadState (p, stateWithRecordText (c.id, c.text));
        EXPECT_EQ (paramValue (p, c.id), heldValueFor (p, c.id, c.plays));
        EXPECT_EQ (savedRecordText (p, c.id).getFloatValue(), paramValue (p, c.id)) << "the text reads as what plays";
        EXPECT_TRUE (savesAndLoadsToTheSameBytes (p));
    }

    // A value that already reads as what it plays keeps its own text.
    loadState (p, stateWithRecordText ("voiceMono", "1"));
    // The framework's text for this value, as frameworkText gives it, may differ from "1". The
    // text is rewritten only where it does not match what plays, as the 2.0 below does not.
    EXPECT_EQ (savedRecordText (p, "voiceMono"), "1");
    loadState (p, stateWithRecordText ("fxDelayFeedbackLR", "2.0"));
    EXPECT_EQ (savedRecordText (p, "fxDelayFeedbackLR"), frameworkText (1.0f));
}

TEST (StateLoad, WhiteSpaceAroundAValueReadsAsTheValueWithoutIt)
{
    // Trimming makes a new string only when there is white space to trim: a
    // reading that outlives that string goes wrong only on these texts.
    struct Space { const char* name; const char* before; const char* after; };
    const Space spaces[] = {
        { "leading", " ", "" },       { "trailing", "", " " },         { "both", "  ", "  " },
        { "tabs", "\t", "\t" },       { "line breaks", "\n", "\r\n" }, { "mixed", " \t\r\n", "\n\t " },
    };

    // A number the parameter plays, and texts that are no finite numbers (nullopt: the default).
    struct Record { const char* id; const char* text; std::optional<float> plays; };
    const Record records[] = {
        { "resonance", "0.25", 0.25f },
        { "cutoff", "1234.5", 1234.5f },
        { "octave", "-1", -1.0f },
        { "fxDelayTime", "nan", std::nullopt },
        { "cutoff", "-inf", std::nullopt },
        { "voiceMono", "NaN", std::nullopt },
    };

    Processor p;
    for (const auto& space : spaces)
    {
        SCOPED_TRACE (space.name);
        // Holds the current entry by reference, so it is made anew inside the loop and used only
        // there.
        const auto spaced = [&space] (const char* text) { return juce::String (space.before) + text + space.after; };

        for (const auto& r : records)
        {
            SCOPED_TRACE (std::string (r.id) + " = \"" + r.text + "\"");
            p.parameterTree.getParameter (r.id)->setValueNotifyingHost (0.77f); // away from both
            loadState (p, stateWithRecordText (r.id, spaced (r.text)));

            auto* parameter = p.parameterTree.getParameter (r.id);
            // For a text that is no finite number the expected value is the default, brought to
            // plain form and then sent through the range like any other.
            const float expected = heldValueFor (p, r.id, r.plays.value_or (parameter->convertFrom0to1 (parameter->getDefaultValue())));
            EXPECT_EQ (paramValue (p, r.id), expected);
            EXPECT_EQ (parameter->getValue(), parameter->convertTo0to1 (expected)) << "what the host reads";
            EXPECT_TRUE (savesAndLoadsToTheSameBytes (p));
        }

        // Integers of the root, read as the framework reads them.
        loadState (p, blobOfTree (stateWith ({ { keys::currentProgram, spaced ("7") },
                                               { keys::arpAccentAmount, spaced ("150") },
                                               { keys::arpBpmTenths, spaced ("1375") } })));
        EXPECT_EQ (p.getCurrentProgram(), 7);
        EXPECT_EQ (p.arpAccentAmount.load(), 150);
        // The mask removes the use-host-tempo flag in bit 16, which is still set because this
        // state does not mention it.
        EXPECT_EQ (p.arpTempoWord.load() & kavro::kArpTempoMask, 1375u);
    }
}

TEST (StateLoad, EachParameterHasOneRecordAndAMissingOnePlaysItsDefault)
{
    auto state = treeOfBlob (saveState (*std::make_unique<Processor>()));
    // The existing record, the first with this ID, gets 500, and a second with 900 goes to the
    // end. A load that let the last one win would show 900.
    kavro::findChildWithId (state, "cutoff").setProperty (keys::value, 500.0, nullptr);
    juce::ValueTree repeated (keys::paramType);
    repeated.setProperty (keys::id, "cutoff", nullptr);
    repeated.setProperty (keys::value, 900.0, nullptr);
    state.appendChild (repeated, nullptr);
    state.removeChild (kavro::findChildWithId (state, "resonance"), nullptr);

    Processor p;
    // Moved away first, so that a load which merely skipped the missing record would leave 0.9 and
    // fail.
    p.parameterTree.getParameter ("resonance")->setValueNotifyingHost (0.9f);
    loadState (p, blobOfTree (state));

    EXPECT_EQ (paramValue (p, "cutoff"), 500.0f) << "the first record, as every migration reads it";
    auto* resonance = p.parameterTree.getParameter ("resonance");
    EXPECT_EQ (resonance->getValue(), resonance->getDefaultValue());

    const auto saved = treeOfBlob (saveState (p));
    // Counts in a new save, which shows that the repeated record is really gone and not just
    // passed over while reading.
    int cutoffRecords = 0;
    for (const auto& record : saved)
        cutoffRecords += record.getProperty (keys::id).toString() == "cutoff" ? 1 : 0;
    EXPECT_EQ (cutoffRecords, 1);
    EXPECT_TRUE (savesAndLoadsToTheSameBytes (p));
}

namespace
{
// Each child's type and "id", in order.
std::vector<std::string> childNames (const juce::ValueTree& state)
{
    // Leaves the values out, since a load may rewrite their text. Order and identity of the
    // children are what the comparison is about.
    std::vector<std::string> names;
    for (const auto& child : state)
        names.push_back ((child.getType().toString() + " " + child.getProperty (keys::id).toString()).toStdString());
    return names;
}
} // namespace

TEST (StateLoad, ChildrenOfAnotherTypeCarryingAParametersIdAreDropped)
{
    // The framework binds a parameter to the last child with its ID, whatever the
    // child's type: the host would be sent its value, and later edits saved into it.
    struct Case { const char* name; int position; const char* id; const char* value; };
    // Position -1 appends. The stray child is tried behind, in front of and among the records,
    // because a rule that takes the first or the last match would go wrong only in some of these
    // places.
    const Case cases[] = {
        { "NaN after the record", -1, "cutoff", "nan" },
        { "a number after the record", -1, "cutoff", "900" },
        { "before the record", 0, "cutoff", "900" },
        { "between records", 40, "resonance", "0.9" },
    };

    const auto fresh = treeOfBlob (saveState (*std::make_unique<Processor>()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = fresh.createCopy();
        // Both records get known values that differ from every stray one, so a mix-up is visible
        // in the numbers.
        kavro::findChildWithId (state, "cutoff").setProperty (keys::value, 500.0, nullptr);
        kavro::findChildWithId (state, "resonance").setProperty (keys::value, 0.3, nullptr);
        juce::ValueTree stray ("X");
        stray.setProperty (keys::id, c.id, nullptr);
        stray.setProperty (keys::value, c.value, nullptr);
        state.addChild (stray, c.position, nullptr);
        // Unknown children stay where they are, also around the dropped one.
        juce::ValueTree unknownFirst ("UNKNOWN"), unknownLast ("NEWER");
        unknownLast.setProperty (keys::id, "newerParameter", nullptr);
        // Added after the stray child, so with a stray at position 0 this one lands directly
        // behind it. Removing the stray must not take its neighbour along.
        state.addChild (unknownFirst, 1, nullptr);
        state.appendChild (unknownLast, nullptr);

        Processor p;
        loadState (p, blobOfTree (state));
        EXPECT_EQ (paramValue (p, "cutoff"), heldValueFor (p, "cutoff", 500.0f));
        EXPECT_EQ (paramValue (p, "resonance"), heldValueFor (p, "resonance", 0.3f));
        auto* cutoff = p.parameterTree.getParameter ("cutoff");
        EXPECT_EQ (cutoff->getValue(), cutoff->convertTo0to1 (paramValue (p, "cutoff"))) << "what the host reads";

        // Every other child is saved, in its order.
        auto expected = state.createCopy();
        expected.removeChild (expected.getChildWithName ("X"), nullptr);
        EXPECT_EQ (childNames (treeOfBlob (saveState (p))), childNames (expected));

        // An edit after the load is saved where the next load reads it.
        cutoff->setValueNotifyingHost (cutoff->convertTo0to1 (2000.0f));
        Processor again;
        loadState (again, saveState (p));
        EXPECT_EQ (paramValue (again, "cutoff"), heldValueFor (again, "cutoff", 2000.0f));
    }

    // The migration steps see what the sanitiser keeps: a stray "filterStateMode" does not
    // make a state without that parameter read as current.
    auto legacy = stateWith ({}, { { "filterType", 0 }, { "filterSlope", 0 } });
    // Had this child counted as the mode, the state would have passed for a current one and
    // "filterType" would have stayed 0 in place of the remapped 3.
    juce::ValueTree strayMode ("X");
    strayMode.setProperty (keys::id, "filterStateMode", nullptr);
    strayMode.setProperty (keys::value, 2, nullptr);
    legacy.addChild (strayMode, 0, nullptr);
    Processor p;
    loadState (p, blobOfTree (legacy));
    EXPECT_EQ (paramValue (p, "filterType"), 3.0f) << "State 12, as the old LP 12";
    EXPECT_EQ (paramValue (p, "filterStateMode"), 0.0f);
}

TEST (StateLoad, RepeatedAttributesAreRefused)
{
    const juce::String records = "<PARAM id=\"cutoff\" value=\"100\"/>";
    // The repetition appears in a record's ID, in a record's value, at the root and deep inside
    // the MIDI-learn child, so the rule has to hold for each element and not just for records.
    for (const char* text : { "<PARAMETERS><PARAM id=\"lfo2Sync\" id=\"matrix7Depth\" value=\"0.0\"/></PARAMETERS>",
                              "<PARAMETERS><PARAM id=\"cutoff\" value=\"100\" value=\"200\"/></PARAMETERS>",
                              "<PARAMETERS currentProgram=\"3\" currentProgram=\"4\"/>",
                              "<PARAMETERS><KAVRO_MIDI_LEARN version=\"1\"><CC parameter=\"cutoff\" channel=\"1\" channel=\"2\" controller=\"7\"/></KAVRO_MIDI_LEARN></PARAMETERS>" })
    {
        UntouchedProcessor target;
        target.load (blobOfText (text));
        EXPECT_TRUE (target.unchanged()) << text;
    }

    // Names that only share a beginning are different names.
    Processor p;
    // Both "valu" and "v" are beginnings of "value". A comparison that stopped at the shorter
    // length would refuse this state, so it must load and set the cutoff.
    loadState (p, blobOfText ("<PARAMETERS><PARAM id=\"cutoff\" value=\"100\" valu=\"1\" v=\"2\"/></PARAMETERS>"));
    EXPECT_EQ (paramValue (p, "cutoff"), 100.0f);
}

TEST (StateLoad, StatesBeyondFourMebibytesChangeNothingAndUnknownRecordsOfSmallerOnesStay)
{
    auto withUnknownRecords = [] (int count)
    {
        auto state = treeOfBlob (saveState (*std::make_unique<Processor>()));
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree record (keys::paramType);
            record.setProperty (keys::id, "newerParameter" + juce::String (i), nullptr);
            record.setProperty (keys::value, 0.5, nullptr);
            state.appendChild (record, nullptr);
        }
        kavro::findChildWithId (state, "cutoff").setProperty (keys::value, 300.0, nullptr); // so a load shows
        return blobOfTree (state);
    };

    const auto oversized = withUnknownRecords (130000);
    // Guards the test itself: if the limit were raised above this blob's size, the refusal below
    // would no longer be what is tested. At more than 40 bytes a record, 130000 of them come to
    // over five million bytes.
    ASSERT_GT ((int) oversized.getSize(), kavro::kMaxStateBlobBytes);
    UntouchedProcessor target;
    target.load (oversized);
    // The oversized blob is well formed and would set the cutoff to 300, so only its size can be
    // the reason that nothing changes.
    EXPECT_TRUE (target.unchanged());

    Processor p;
    loadState (p, withUnknownRecords (3));
    EXPECT_EQ (paramValue (p, "cutoff"), heldValueFor (p, "cutoff", 300.0f));
    // Parameters this version does not know are carried through a load and a save. The last of the
    // three is checked.
    EXPECT_TRUE (kavro::findChildWithId (treeOfBlob (saveState (p)), "newerParameter2").isValid());
}
