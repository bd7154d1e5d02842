/*
 * Checks and builds patch file names, decodes patch bytes, migrates older parameter trees, copies
 * patch files and fills browser entries with metadata. parsePatchXml turns a text document into
 * XML, and the root tag then decides whether it is a patch; decodePatchFile and isValidPatchData
 * also accept the binary state block. The metadata reading shares one cache for the whole process,
 * keyed by file name within a single folder, and reads a file again only when its identity has
 * changed or could not be taken.
 */
#include "presets/PatchFile.h"

#include "processor/ParameterIds.h"
#include "processor/StateTree.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace kavro
{
namespace
{
constexpr const char* kForbiddenNameCharacters = "/\\:*?\"<>|";

// Parameters that every patch ever written holds, so the reader adds no default for them.
constexpr std::array<const char*, 6> kAlwaysInPatches {
    "osc2PulseWidth", "osc1FineTune", "osc2FineTune", "glideCurve", "ampVelocity", "filterVelocity"
};

// Expects the stem in upper case, as these comparisons are case-sensitive.
bool isReservedDeviceName (const juce::String& stem)
{
    for (const auto* reserved : { "CON", "PRN", "AUX", "NUL" })
        if (stem == reserved)
            return true;

    // COM1 to COM9 and LPT1 to LPT9 are refused; COM0 passes by its digit and COM10 by its length.
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
        && stem[3] >= '1' && stem[3] <= '9';
}

struct CachedEntryMetadata
{
    FileIdentity identity;
    // readPatchEntriesMetadata fills this struct by position, and these six strings share one
    // type, so a changed order would still compile and mix up the fields.
    juce::String name, bank, author, category, tags, rawTags;
    std::uint64_t lastListed = 0; // the rebuild that last found the file
};

// What the rebuilds read in one folder, by file name. Message thread only.
struct EntryMetadataCache
{
    juce::String folder;
    std::unordered_map<std::string, CachedEntryMetadata> entries;
    std::uint64_t rebuilds = 0;
};

EntryMetadataCache& entryMetadataCache()
{
    static EntryMetadataCache cache;
    return cache;
}

std::unique_ptr<juce::XmlElement> parsePatchXml (const juce::MemoryBlock& bytes)
{
    const auto text = decodeText (bytes);
    if (! text.trimStart().startsWithChar ('<'))
        return {};
    return parseGuardedXml (text);
}
} // namespace

juce::String makePatchFileName (const juce::String& patchName)
{
    auto name = patchName.trim();
    for (const auto* c = kForbiddenNameCharacters; *c != 0; ++c)
        name = name.replaceCharacter ((juce::juce_wchar) *c, '-');
    // One pass only halves a run of spaces: four become two, and the next pass leaves one.
    while (name.contains ("  "))
        name = name.replace ("  ", " ");
    // The cut can leave a space at the end, hence the second trim. A blank patch name gives an
    // empty result.
    return name.substring (0, kMaxPatchNameLength).trim();
}

bool isValidPatchFileName (const juce::String& fileName)
{
    const int extensionLength = (int) std::strlen (kPatchExtension);
    if (! fileName.endsWithIgnoreCase (kPatchExtension))
        return false;
    if (fileName.length() <= extensionLength || fileName.length() > kMaxPatchFileNameLength)
        return false;
    // A character can take several bytes in UTF-8, so the character limit is not enough: 100
    // characters of three bytes make 300 bytes, above the 240 allowed.
    if (fileName.getNumBytesAsUTF8() > (size_t) kMaxPatchFileNameBytes)
        return false;
    if (fileName.containsAnyOf (kForbiddenNameCharacters) || fileName.containsAnyOf ("\r\n\t"))
        return false;
    if (fileName.startsWithChar ('.'))
        return false;
    if (fileName.trim() != fileName)
        return false;
    if (hasControlCharacter (fileName))
        return false;

    // The part before the first dot counts, not the part before the extension:
    // "con.old.kavropatch" gives CON and is refused, and so is "con .kavropatch" once the blank is
    // trimmed.
    const auto stem = fileName.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    return ! isReservedDeviceName (stem);
}

bool hasControlCharacter (const juce::String& text)
{
    for (const auto c : text)
        if (c < 32)
            return true;
    return false;
}

bool isValidPatchData (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() < 1 || bytes.getSize() > kMaxLibraryFileBytes)
        return false;

    // These four bytes settle the branch: a block that starts with them but fails to parse is
    // refused, not tried as XML.
    if (bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "VC2!", 4) == 0)
    {
        const auto xml = parseStateBlob (bytes.getData(), (int) bytes.getSize());
        return xml != nullptr && xml->hasTagName (statekeys::stateType);
    }

    const auto root = parseGuardedXml (decodeText (bytes));
    return root != nullptr && root->hasTagName (kPatchRootTag)
        && root->getChildByName (statekeys::stateType) != nullptr;
}

PatchContent decodePatchFile (const juce::MemoryBlock& bytes)
{
    PatchContent content;

    if (const auto root = parsePatchXml (bytes); root != nullptr && root->hasTagName (kPatchRootTag))
    {
        const auto tree = juce::ValueTree::fromXml (*root);
        if (const auto parameters = tree.getChildWithName (statekeys::stateType); parameters.isValid())
        {
            content.form = PatchContent::Form::current;
            // The copy has no parent, so the caller can migrate it and hand it on as a root of its
            // own.
            content.parameters = parameters.createCopy();
            // Keeps a missing attribute apart from an empty one: readPatchFile falls back to the
            // file name only for the missing one.
            content.hasName = root->hasAttribute ("name");
            content.name = root->getStringAttribute ("name");
            return content;
        }
    }

    // The processor loads only a block whose type is exactly its tree's.
    if (const auto xml = parseStateBlob (bytes.getData(), (int) bytes.getSize());
        xml != nullptr && xml->getTagName() == statekeys::stateType)
        content.form = PatchContent::Form::legacy;

    return content;
}

bool isPatchFillDefault (const char* parameterId)
{
    for (const auto* always : kAlwaysInPatches)
        if (std::strcmp (always, parameterId) == 0)
            return false;
    return true;
}

void migratePatchState (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    // Values set "if absent" never replace stored ones, so the order decides who wins: the false
    // set for the LFOs here stands against a later fill default of the same id.
    migrateMacroMatrixState (state);
    for (int n = 1; n <= kNumLfos; ++n)
        setStateParamValueIfAbsent (state, "lfo" + juce::String (n) + "Unipolar", false);

    migrateLegacyParamProperties (state, parameters);
    migrateLfoSyncState (state);
    migrateOscSyncState (state);

    for (const auto& fill : stateFillDefaults)
        if (isPatchFillDefault (fill.id))
            setStateParamValueIfAbsent (state, fill.id, fill.toVar());

    migrateLegacyLfoWaves (state);
    migrateLegacyFilterModel (state);
    // Runs a second time, so that it also sees what the fill defaults and the wave and filter
    // steps left in the tree.
    migrateLegacyParamProperties (state, parameters);
}

bool PatchFileCopy::load (const juce::File& source)
{
    juce::MemoryBlock read;
    // Reads into a local block, so a failed load leaves the earlier bytes and document as they
    // were.
    if (readFileBounded (source, kMaxLibraryFileBytes, read) != ReadOutcome::ok || read.getSize() == 0)
        return false;

    bytes = read;
    // Without this reset, a legacy file loaded after a current one would be written out with the
    // earlier file's document.
    document = {};
    if (const auto root = parsePatchXml (bytes); root != nullptr && root->hasTagName (kPatchRootTag))
        document = juce::ValueTree::fromXml (*root);
    return true;
}

bool PatchFileCopy::writeAs (const juce::File& target, const juce::String& patchName) const
{
    if (! document.isValid())
        return writeFileNoReplace (target, bytes.getData(), bytes.getSize());

    // Plain ValueTree copies share their data, so setting properties without createCopy would
    // change the loaded document too.
    auto renamed = document.createCopy();
    renamed.setProperty ("name", patchName, nullptr);
    renamed.setProperty ("savedAt", juce::Time::currentTimeMillis(), nullptr);
    const auto xml = renamed.createXml();
    if (xml == nullptr)
        return false;
    const auto text = toLibraryText (toLibraryXmlText (*xml));
    return writeFileNoReplace (target, text.getData(), text.getSize());
}

void readPatchEntryMetadata (PresetEntry& entry)
{
    // The defaults go in first, so each early return leaves a usable entry. The name is not reset:
    // the caller's stays when the file holds none.
    entry.bank = kDefaultBankOrAuthor;
    entry.author = kDefaultBankOrAuthor;
    entry.category = kFallbackCategory;
    entry.tags = kDefaultPatchTags;
    entry.rawTags.clear();

    juce::MemoryBlock bytes;
    if (readFileBounded (entry.file, kMaxLibraryFileBytes, bytes) != ReadOutcome::ok)
        return;

    const auto root = parsePatchXml (bytes);
    if (root == nullptr || ! root->hasTagName (kPatchRootTag))
        return;

    const auto name = root->getStringAttribute ("name").trim();
    const auto bank = root->getStringAttribute ("bank").trim();
    const auto author = root->getStringAttribute ("author").trim();
    const auto category = root->getStringAttribute ("category").trim().toUpperCase();
    entry.rawTags = root->getStringAttribute ("tags");
    const auto tags = entry.rawTags.trim().toUpperCase();

    if (name.isNotEmpty())
        entry.name = name;
    if (bank.isNotEmpty())
        entry.bank = bank;
    if (author.isNotEmpty())
        entry.author = author;

    // "BASS" becomes "USER BASS", while "USER BASS" stays. The blank in the test matters: "USERS"
    // is another word and becomes "USER USERS".
    if (tags.isNotEmpty())
        entry.tags = (tags == "USER" || tags.startsWith ("USER ")) ? tags : "USER " + tags;

    entry.category = isPatchCategory (category) ? category : normalisePresetCategory (entry.tags);

    if (! entry.tags.contains (entry.category))
        entry.tags << " " << entry.category;
}

void readPatchEntriesMetadata (const juce::File& folder, std::vector<PresetEntry>& entries)
{
    auto& cache = entryMetadataCache();
    if (cache.folder != folder.getFullPathName())
        cache = { folder.getFullPathName(), {}, 0 };
    const auto rebuild = ++cache.rebuilds;

    const FolderLookup lookup (folder);
    for (auto& entry : entries)
    {
        const auto name = entry.file.getFileName();
        // Taken before the read: a change while the file is read shows at the next rebuild.
        const auto identity = lookup.identityOf (name, true);
        // Creates an empty record for a new file. Marking it as listed before the comparison keeps
        // reused records from the sweep at the end.
        auto& cached = cache.entries[name.toStdString()];
        cached.lastListed = rebuild;
        if (identity.has_value() && cached.identity == *identity)
        {
            entry.name = cached.name;
            entry.bank = cached.bank;
            entry.author = cached.author;
            entry.category = cached.category;
            entry.tags = cached.tags;
            entry.rawTags = cached.rawTags;
            continue;
        }

        readPatchEntryMetadata (entry);
        // Without an identity the record gets 0, which no rebuild number equals since they start
        // at 1, so the sweep drops it and the file is read again next time.
        cached = { identity.value_or (FileIdentity()), entry.name, entry.bank, entry.author,
                   entry.category, entry.tags, entry.rawTags, identity.has_value() ? rebuild : 0 };
    }

    // Files no longer listed are forgotten, so the cache never outgrows the folder.
    for (auto it = cache.entries.begin(); it != cache.entries.end();)
        it = it->second.lastListed == rebuild ? std::next (it) : cache.entries.erase (it);
}

void forgetPatchEntriesMetadata()
{
    entryMetadataCache() = {};
}
} // namespace kavro
