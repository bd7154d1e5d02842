/*
 * Checks how a sound is written to a patch file and read back, which bytes count as a patch, how
 * patch file names are made and judged, and how a library entry gets its metadata from a file.
 * Most fixture tests prepare a live processor, write a patch through writePatchFile or as raw text
 * built by patchText and param, then load it with read and compare parameters. read also counts
 * the undo snapshots, which shows whether a load went ahead. The rules on bytes and names that
 * need no processor are tested without the fixture.
 */
#include "LibraryFixture.h"

#include "presets/PatchFile.h"
#include "processor/StateTree.h"
#include "support/MakeProcessor.h"

namespace kavro::test
{
namespace
{
// googletest builds a new fixture object for each test, so the processor and the snapshot count
// start fresh and the tests can run in any order.
class PatchFiles : public ScratchLibrary
{
protected:
    void SetUp() override
    {
        // This override hides the base SetUp from googletest, so the base has to be called by
        // hand, and before anything that uses the library folder.
        ScratchLibrary::SetUp();
        processor = makeProcessor();
        // A fatal failure in SetUp makes googletest skip the test body, so no test here runs
        // without its folder.
        ASSERT_TRUE (library.createDirectory());
    }

    juce::RangedAudioParameter& parameter (const char* id) const
    {
        // The id must name an existing parameter, because getParameter gives null for an unknown
        // one. getValue on the result is the normalised 0 to 1 value that a host sees.
        return *processor->getParameterTree().getParameter (id);
    }

    // The raw value is in the parameter's own range, such as 25 for unisonDetune or -0.2 for
    // fxReverbHighTime, where getValue stays within 0 to 1.
    float plain (const char* id) const { return processor->getParameterTree().getRawParameterValue (id)->load(); }

    // Every parameter off its default, and the arpeggiator words away from theirs.
    void makeEverythingNonDefault()
    {
        for (auto* p : processor->getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
            // Goes to the far side of the range: a default of 0 becomes 0.81 and a default of 1
            // becomes 0.19. A two-state switch then snaps to its other state and not back to its
            // default.
            const float wanted = ranged.getDefaultValue() < 0.5f ? 0.81f : 0.19f;
            ranged.setValueNotifyingHost (ranged.convertTo0to1 (ranged.convertFrom0to1 (wanted))); // on a step
        }
        // The mask clears the seven bits 19 to 25 of the pattern before 75 is put there, so that
        // field holds exactly 75 and the other bits keep the pattern.
        processor->arpSettingsWord.store ((0xABCD'1234'85A7'0F0Full & ~(std::uint64_t { 0x7F } << 19)) | (std::uint64_t { 75 } << 19));
        processor->arpTempoWord.store (1375);
        processor->arpStepPitches[0].store ((std::uint64_t { 0x28 } << 6) | 5u);
        // The set bits lie above bit 32, so a save or load that went through a 32-bit number would
        // lose them and fail the round trip.
        processor->arpStepPitches[1].store (std::uint64_t { 12 } << 42);
        // The top bit of the 32 is set, so passing this through a signed 32-bit integer would turn
        // it negative.
        processor->arpAccentLevels.store (0xC0FFEE11u);
        processor->arpAccentAmount.store (170);
    }

    std::vector<float> parameterValues() const
    {
        // Values keep the order of getParameters, so index i in two snapshots of the same
        // processor is the same parameter.
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    std::array<std::uint64_t, 6> arpWords() const
    {
        // The words are widened to one type so that a single array comparison covers the settings,
        // tempo, pitches and accents.
        return { processor->arpSettingsWord.load(), processor->arpTempoWord.load(), processor->arpStepPitches[0].load(),
                 processor->arpStepPitches[1].load(), processor->arpAccentLevels.load(),
                 (std::uint64_t) processor->arpAccentAmount.load() };
    }

    // A current-form patch around the given "PARAMETERS" records and attributes.
    static std::string patchText (const std::string& parameters, const std::string& rootAttributes = " name=\"P\"")
    {
        // The PARAMETERS start tag is left open, so the caller's text must close it: ">" alone
        // gives an empty element, and " unisonDetune=\"25\">" adds an attribute first. Root
        // attributes need their own leading space for the same reason.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAVROPATCH formatVersion=\"4\"" + rootAttributes
             + "><PARAMETERS" + parameters + "</PARAMETERS></KAVROPATCH>\r\n";
    }

    static std::string param (const char* id, const char* value)
    {
        return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
    }

    bool read (const juce::File& patch, juce::String* name = nullptr)
    {
        // The callback stands in for the undo system. Tests expect it to run once for a patch that
        // loads and not at all for one that is refused.
        return readPatchFile (*processor, patch, name, [this] { ++undoSnapshots; });
    }

    std::unique_ptr<KavroSynthesizerAudioProcessor> processor;
    int undoSnapshots = 0;
};
} // namespace

TEST_F (PatchFiles, WrittenFileLayout)
{
    PresetEntry current;
    current.isFactory = false;
    current.bank = "Mine";
    current.author = "";
    current.category = "PAD";
    current.rawTags = "warm, pad";
    const auto target = file ("Pad.kavropatch");
    // The empty author set above has to come out as USER, while the tags are written just as
    // rawTags holds them, with comma and case kept.
    ASSERT_TRUE (writePatchFile (*processor, target, "Pad", &current));

    const auto bytes = readBytes (target);
    ASSERT_GT (bytes.size(), 100u);
    // rfind with position 0 can match only at the start, so this is a prefix test that also fixes
    // the blank line after the declaration.
    EXPECT_EQ (bytes.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KAVROPATCH ", 0), 0u) << "no byte-order mark";
    // Visits each line feed and demands a carriage return before it, so a lone line feed anywhere
    // fails.
    for (std::size_t i = bytes.find ('\n'); i != std::string::npos; i = bytes.find ('\n', i + 1))
        ASSERT_EQ (bytes[i - 1], '\r') << "at " << i;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
    ASSERT_NE (xml, nullptr);
    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i) + "=" + (i == 6 ? juce::String ("t") : xml->getAttributeValue (i)));
    EXPECT_EQ (attributes.joinIntoString (" "), "formatVersion=4 name=Pad bank=Mine author=USER category=PAD tags=warm, pad savedAt=t");
    EXPECT_NEAR ((double) xml->getStringAttribute ("savedAt").getLargeIntValue(), (double) juce::Time::currentTimeMillis(), 60000.0);

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* state = xml->getChildElement (0);
    EXPECT_EQ (state->getTagName(), "PARAMETERS");
    EXPECT_EQ (state->getStringAttribute ("kavroStateSchema"), "22");
    EXPECT_EQ (state->getStringAttribute ("kavroPluginVersion"), "1.0.94-win-v94-mac-parity-prep1");
    EXPECT_EQ (state->getChildByName (MidiLearn::kTreeType), nullptr);
    EXPECT_FALSE (state->hasAttribute ("currentProgram"));
    EXPECT_FALSE (state->hasAttribute ("kavroUserPatchName"));
    // The exact count means that the state holds one child per parameter and no further children.
    EXPECT_EQ (state->getNumChildElements(), kNumParameters);
}

TEST_F (PatchFiles, MetadataTakenFromTheCurrentEntry)
{
    PresetEntry factory;
    factory.isFactory = true;
    factory.bank = "FACTORY";
    factory.author = "KAVRO";
    factory.category = "BASS";
    factory.tags = "Deep Sub Bass";
    PresetEntry userWithoutTags;
    userWithoutTags.category = "";

    struct Case { const PresetEntry* entry; const char* expected; };
    // With no entry the fallbacks are USER, USER, OTHER and the tags USER OTHER. A factory entry
    // passes on its category and tags, but its bank and author become USER, since the saved copy
    // is the user's. An empty category becomes OTHER.
    for (const auto& c : { Case { nullptr, "USER USER OTHER USER OTHER" },
                           Case { &factory, "USER USER BASS Deep Sub Bass" },
                           Case { &userWithoutTags, "USER USER OTHER USER OTHER" } })
    {
        const auto target = file ("Meta.kavropatch");
        ASSERT_TRUE (writePatchFile (*processor, target, "Meta", c.entry));
        const auto xml = juce::parseXML (target);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("bank") + " " + xml->getStringAttribute ("author") + " "
                       + xml->getStringAttribute ("category") + " " + xml->getStringAttribute ("tags"),
                   c.expected);
    }
}

TEST_F (PatchFiles, WrittenAndReadBackRestoresTheSound)
{
    makeEverythingNonDefault();
    const auto values = parameterValues();
    const auto words = arpWords();
    const auto target = file ("Round.kavropatch");
    ASSERT_TRUE (writePatchFile (*processor, target, "Round Trip", nullptr));

    processor->loadFactoryProgram (0);
    // Cleared after the factory load so that the check further down proves that reading the patch
    // sets the request itself.
    processor->loadResetRequested.store (false);
    // Guards the test: if the factory program had the same values, the comparison after reading
    // would pass even if nothing had been loaded.
    ASSERT_NE (parameterValues(), values);

    juce::String name;
    ASSERT_TRUE (read (target, &name));
    EXPECT_EQ (name, "Round Trip");
    EXPECT_EQ (undoSnapshots, 1);
    EXPECT_TRUE (processor->loadResetRequested.load());
    EXPECT_EQ (arpWords(), words);
    const auto loaded = parameterValues();
    // The sizes must agree before the loop, which indexes both vectors by the same i.
    ASSERT_EQ (loaded.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_FLOAT_EQ (loaded[i], values[i]) << processor->getParameters()[(int) i]->getName (64);
}

TEST_F (PatchFiles, MissingRecordsLoadAtTheirDefault)
{
    // Both parameters are moved first. Cutoff has no record in the file, so a reader that left
    // such parameters alone would keep 0.11 and fail.
    parameter ("cutoff").setValueNotifyingHost (0.11f);
    parameter ("resonance").setValueNotifyingHost (0.93f);
    writeBytes (file ("Sparse.kavropatch"), patchText (">" + param ("resonance", "0.5")));

    ASSERT_TRUE (read (file ("Sparse.kavropatch")));
    EXPECT_FLOAT_EQ (parameter ("cutoff").getValue(), parameter ("cutoff").getDefaultValue());
    EXPECT_FLOAT_EQ (plain ("resonance"), 0.5f);
}

TEST_F (PatchFiles, ValuesThatAreNotFiniteOrOutOfRangeLoadAsAStatesDo)
{
    parameter ("fxDelayTime").setValueNotifyingHost (0.9f);
    // nan, -inf and 1e309, which is beyond the largest double, must give the default. A finite
    // value out of range is clamped, so 2.0 becomes 1.0, and 0.47 for the switch voiceMono snaps
    // to 0.
    writeBytes (file ("Damaged.kavropatch"),
                patchText (">" + param ("fxDelayTime", "nan") + param ("fxDelayLR", "-inf") + param ("cutoff", "1e309")
                           + param ("fxDelayFeedbackLR", "2.0") + param ("voiceMono", "0.47")));
    ASSERT_TRUE (read (file ("Damaged.kavropatch")));

    for (const char* id : { "fxDelayTime", "fxDelayLR", "cutoff" })
        EXPECT_EQ (parameter (id).getValue(), parameter (id).getDefaultValue()) << id;
    EXPECT_EQ (plain ("fxDelayFeedbackLR"), 1.0f);
    EXPECT_EQ (parameter ("voiceMono").getValue(), 0.0f) << "what the host reads";

    // Saving, loading and saving again must give identical bytes, so the corrected values are
    // stable and no trace of the damaged input is left to change on the next load.
    juce::MemoryBlock saved, again;
    processor->getStateInformation (saved);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    processor->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST_F (PatchFiles, ARepeatedAttributeMakesThePatchUnreadable)
{
    const auto before = parameterValues();
    // Two id attributes on one element break the XML rules, so the whole patch is refused instead
    // of one of the ids being picked. The values and the snapshot count then show that nothing was
    // applied.
    writeBytes (file ("Repeated.kavropatch"), patchText ("><PARAM id=\"lfo2Sync\" id=\"matrix7Depth\" value=\"0.0\"/>"));
    EXPECT_FALSE (read (file ("Repeated.kavropatch")));
    EXPECT_EQ (parameterValues(), before);
    EXPECT_EQ (undoSnapshots, 0);
}

TEST_F (PatchFiles, OlderParameterSetsAreMigrated)
{
    struct Case { const char* name; std::string records; const char* id; float expected; };
    // The LFO cases fit an old scale of five steps: 0.4 is step 2 and becomes 1/6, 0.2 is step 1
    // and becomes 2/6, and 0.5 is 2.5, which rounds to the even 2 and gives 1/6 again. A record
    // for lfo1Phase marks the newer set, whose waves and phases stay as they are. For the filter,
    // a filterStateMode record does the same: type 1 stays 1 with it and becomes 3 without it.
    const Case cases[] {
        { "old LFO wave 0.4", ">" + param ("lfo2Wave", "0.4"), "lfo2Wave", 1.0f / 6.0f },
        { "old LFO wave 0.2", ">" + param ("lfo1Wave", "0.2"), "lfo1Wave", 2.0f / 6.0f },
        { "old LFO wave 1.0", ">" + param ("lfo3Wave", "1.0"), "lfo3Wave", 1.0f },
        { "old LFO wave halves to even", ">" + param ("lfo2Wave", "0.5"), "lfo2Wave", 1.0f / 6.0f },
        { "old LFO phase reset", ">" + param ("lfo2Wave", "0.4") + param ("lfo2Phase", "0.5"), "lfo2Phase", 0.0f },
        { "new LFO kept", ">" + param ("lfo1Phase", "0.25") + param ("lfo2Wave", "0.5"), "lfo2Wave", 0.5f },
        { "new LFO phase kept", ">" + param ("lfo1Phase", "0.25") + param ("lfo2Phase", "0.5"), "lfo2Phase", 0.5f },
        { "band pass", ">" + param ("filterType", "1"), "filterType", 3.0f },
        { "band pass mode", ">" + param ("filterType", "1"), "filterStateMode", 1.0f },
        { "low pass without slope", ">" + param ("filterType", "0"), "filterType", 2.0f },
        { "low pass 12", ">" + param ("filterType", "0") + param ("filterSlope", "0"), "filterType", 3.0f },
        { "ladder", ">" + param ("filterType", "3"), "filterType", 0.0f },
        { "current filter kept", ">" + param ("filterType", "1") + param ("filterStateMode", "0"), "filterType", 1.0f },
        { "detune default", ">", "unisonDetune", 10.0f },
        { "detune attribute", " unisonDetune=\"25\">", "unisonDetune", 25.0f },
        { "reverb high time", ">", "fxReverbHighTime", -0.2f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same program, so a value left by the case before cannot
        // satisfy the next one.
        processor->loadFactoryProgram (0);
        writeBytes (file ("Old.kavropatch"), patchText (c.records));
        ASSERT_TRUE (read (file ("Old.kavropatch"))) << c.name;
        EXPECT_NEAR (plain (c.id), c.expected, 1e-5f) << c.name;
    }
}

TEST_F (PatchFiles, ReaderFormsAndNames)
{
    juce::MemoryBlock legacy;
    // copyXmlToBinary wraps the XML in JUCE's binary block. In that form the root must be
    // PARAMETERS, while a text patch needs a KAVROPATCH root with PARAMETERS inside it.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMETERS"), legacy);
    juce::MemoryBlock legacyOtherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("KAVROPATCH"), legacyOtherRoot);
    const auto body = ">" + param ("cutoff", "1000");

    struct Case { const char* name; std::string bytes; bool loads; const char* patchName; };
    // The root matches in either case, but its PARAMETERS child must be upper case. A name
    // attribute counts even when empty; only when it is absent does the name come from the file,
    // here Form. A DTD or 100 nested elements make the reader refuse the patch.
    const Case cases[] {
        { "byte-order mark", "\xEF\xBB\xBF" + patchText (body), true, "P" },
        { "leading blank lines", "\r\n\r\n  " + patchText (body), true, "P" },
        { "lower-case root", "<kavropatch name=\"p\"><PARAMETERS/></kavropatch>", true, "p" },
        { "empty name", patchText (body, " name=\"\""), true, "" },
        { "no name", patchText (body, ""), true, "Form" },
        { "comment inside", "<KAVROPATCH><!-- kept --><PARAMETERS/></KAVROPATCH>", true, "Form" },
        { "binary block", std::string (static_cast<const char*> (legacy.getData()), legacy.getSize()), true, "Form" },
        { "XML root PARAMETERS", "<PARAMETERS>" + param ("cutoff", "1000") + "</PARAMETERS>", false, "" },
        { "child of other case", "<KAVROPATCH><parameters/></KAVROPATCH>", false, "" },
        { "binary other root", std::string (static_cast<const char*> (legacyOtherRoot.getData()), legacyOtherRoot.getSize()), false, "" },
        { "DTD", "<!DOCTYPE KAVROPATCH [<!ENTITY a \"b\">]><KAVROPATCH name=\"&a;\"><PARAMETERS/></KAVROPATCH>", false, "" },
        { "deep nesting", "<KAVROPATCH><PARAMETERS>" + juce::String::repeatedString ("<a>", 100).toStdString()
                              + juce::String::repeatedString ("</a>", 100).toStdString() + "</PARAMETERS></KAVROPATCH>", false, "" },
        { "empty", "", false, "" },
        { "binary garbage", std::string ("VC2!\xff\xff\xff\x7f<PARAMETERS", 19), false, "" },
    };

    for (const auto& c : cases)
    {
        processor->loadFactoryProgram (0);
        parameter ("cutoff").setValueNotifyingHost (0.123f);
        // Read back instead of assuming 0.123, because the parameter may snap the value it is
        // given.
        const float cutoffBefore = parameter ("cutoff").getValue();
        undoSnapshots = 0;
        writeBytes (file ("Form.kavropatch"), c.bytes);
        // The marker text shows that a refused file leaves the caller's name as it was.
        juce::String name ("unchanged");
        EXPECT_EQ (read (file ("Form.kavropatch"), &name), c.loads) << c.name;
        EXPECT_EQ (undoSnapshots, c.loads ? 1 : 0) << c.name;
        EXPECT_EQ (name, c.loads ? juce::String (c.patchName) : juce::String ("unchanged")) << c.name;
        if (! c.loads)
            EXPECT_EQ (parameter ("cutoff").getValue(), cutoffBefore) << c.name;
    }

    EXPECT_FALSE (read (file ("Missing.kavropatch")));
    // A folder is refused in the same way as a missing file.
    EXPECT_FALSE (read (library));
}

TEST_F (PatchFiles, SizeLimitOfReaderAndContentRule)
{
    auto padded = [&] (std::size_t size)
    {
        auto text = patchText (">");
        // The 7 is the length of the comment's opening and closing marks, 4 and 3. size must be at
        // least that much larger than the text, because the subtraction is unsigned and would wrap
        // round.
        const std::string comment = "<!--" + std::string (size - text.size() - 7, 'x') + "-->";
        // The padding goes in front of the root and after the XML declaration, which must stay
        // first for the document to be well formed.
        return text.insert (text.find ("<KAVROPATCH"), comment);
    };

    // Takes both sides of the limit: a file of exactly kMaxLibraryFileBytes is accepted and one
    // byte more is refused, by the reader and by the content rule alike.
    for (const std::size_t size : { kMaxLibraryFileBytes, kMaxLibraryFileBytes + 1 })
    {
        const auto bytes = padded (size);
        ASSERT_EQ (bytes.size(), size);
        writeBytes (file ("Big.kavropatch"), bytes);
        const bool fits = size <= kMaxLibraryFileBytes;
        EXPECT_EQ (read (file ("Big.kavropatch")), fits) << size;
        EXPECT_EQ (isValidPatchData (juce::MemoryBlock (bytes.data(), bytes.size())), fits) << size;
    }
}

TEST (PatchContentRule, Cases)
{
    juce::MemoryBlock legacy, legacyOther;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMETERS"), legacy);
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), legacyOther);
    struct Case { juce::MemoryBlock bytes; bool valid; };
    auto text = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    // This rule ignores case for the child as well, so lower-case parameters passes here although
    // the reader refuses it. An empty block, a repeated attribute and a DTD are refused by both.
    const Case cases[] {
        { legacy, true },
        { legacyOther, false },
        { text ("<kavropatch><parameters/></kavropatch>"), true },
        { text ("<KAVROPATCH/>"), false },
        { text ("<PARAMETERS/>"), false },
        { text ("<!DOCTYPE x><KAVROPATCH><PARAMETERS/></KAVROPATCH>"), false },
        { text ("KAVROPATCH"), false },
        { text ("<KAVROPATCH name=\"a\" name=\"b\"><PARAMETERS/></KAVROPATCH>"), false },
        { juce::MemoryBlock(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidPatchData (c.bytes), c.valid) << c.bytes.toString();
}

TEST (PatchFileName, MadeFromAPatchName)
{
    struct Case { const char* name; const char* fileName; };
    // Forbidden characters become dashes, runs of spaces shrink to one and the ends are trimmed,
    // so "  My:Pad  Two " gives "My-Pad Two". The result is cut to 48 characters and trimmed
    // again: 47 digits, a space and a 9 are cut after the space, which then goes too, leaving 47.
    // A blank name gives an empty result, and no extension is added.
    for (const auto& c : { Case { "  My:Pad  Two ", "My-Pad Two" }, Case { "***", "---" }, Case { "   ", "" },
                           Case { "Bass: Deep/1", "Bass- Deep-1" }, Case { "a    b", "a b" },
                           Case { "<>|\"?\\", "------" },
                           Case { "123456789012345678901234567890123456789012345678901234567890", "123456789012345678901234567890123456789012345678" },
                           Case { "12345678901234567890123456789012345678901234567 9", "12345678901234567890123456789012345678901234567" } })
        EXPECT_EQ (makePatchFileName (c.name), juce::String (c.fileName)) << c.name;
}

TEST (PatchFileName, ValidityRule)
{
    // One character that takes three bytes in UTF-8, used to tell the byte limit from the
    // character limit.
    const auto cjk = juce::String::fromUTF8 ("\xE9\x9F\xB3");
    struct Case { juce::String name; bool valid; };
    // Windows device names are refused in any case, judged by the part before the first dot
    // without trailing spaces, so "Con.backup" fails while "Console" and COM0 pass. The extension
    // is 11 characters, so 169 letters make 180 and pass, and 170 make 181 and fail. Bytes count
    // separately: 77 three-byte characters make only 88 characters but 242 bytes, and fail.
    const Case cases[] {
        { "Pad.kavropatch", true }, { "Pad.KAVROPATCH", true }, { "COM0.kavropatch", true },
        { "Console.kavropatch", true }, { "Lpt0.kavropatch", true },
        { "com1.kavropatch", false }, { "Lpt9 .kavropatch", false }, { "Con.backup.kavropatch", false },
        { "NUL.kavropatch", false }, { " Pad.kavropatch", false }, { ".Pad.kavropatch", false },
        { "Pad.KAVROPATCH ", false }, { ".kavropatch", false }, { "Pad.txt", false },
        { "Pa:d.kavropatch", false }, { "Pa\td.kavropatch", false }, { juce::String ("Pa") + juce::String::charToString (1) + "d.kavropatch", false },
        { juce::String::repeatedString ("a", 169) + ".kavropatch", true },
        { juce::String::repeatedString ("a", 170) + ".kavropatch", false },
        { juce::String::repeatedString (cjk, 76) + ".kavropatch", true },  // 239 bytes
        { juce::String::repeatedString (cjk, 77) + ".kavropatch", false }, // 242 bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidPatchFileName (c.name), c.valid) << c.name;
}

TEST_F (PatchFiles, EntryMetadataFromTheFile)
{
    struct Case { const char* name; std::string bytes; const char* expected; };
    // The expected text is name, bank, author, category, tags and rawTags. A missing or unknown
    // category is found from the tags, so Bassline gives BASS. Tags are put in upper case with
    // USER in front unless it is there already, while rawTags keeps the file's spelling. A file
    // that cannot be used still yields the fallback values.
    const Case cases[] {
        { "tags only", patchText (">", " name=\" Warm \" tags=\"warm pad\" category=\"\""), "Warm|USER|USER|PAD|USER WARM PAD|warm pad" },
        { "category only", patchText (">", " category=\"lead\" tags=\"\""), "Meta|USER|USER|LEAD|USER OTHER LEAD|" },
        { "unknown category", patchText (">", " category=\"STRINGS\" tags=\"Bassline\""), "Meta|USER|USER|BASS|USER BASSLINE|Bassline" },
        { "USER tags kept", patchText (">", " bank=\" Synths / Pads \" author=\"Ann\" category=\"pad\" tags=\"user pad\""), "Meta|Synths / Pads|Ann|PAD|USER PAD|user pad" },
        { "not XML", "VC2!", "Meta|USER|USER|OTHER|USER OTHER|" },
        { "another root", "<PRESET name=\"X\"/>", "Meta|USER|USER|OTHER|USER OTHER|" },
        { "DTD", "<!DOCTYPE KAVROPATCH><KAVROPATCH name=\"X\"/>", "Meta|USER|USER|OTHER|USER OTHER|" },
        { "oversized", std::string (kMaxLibraryFileBytes + 1, ' '), "Meta|USER|USER|OTHER|USER OTHER|" },
    };

    for (const auto& c : cases)
    {
        writeBytes (file ("Meta.kavropatch"), c.bytes);
        PresetEntry entry;
        entry.file = file ("Meta.kavropatch");
        // Set before the call because it is what remains when the file gives no name of its own.
        entry.name = "Meta";
        readPatchEntryMetadata (entry);
        EXPECT_EQ (entry.name + "|" + entry.bank + "|" + entry.author + "|" + entry.category + "|" + entry.tags + "|" + entry.rawTags,
                   c.expected) << c.name;
    }
}
} // namespace kavro::test
