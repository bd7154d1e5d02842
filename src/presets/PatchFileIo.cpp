// The patch file operations that read or change the processor's sound.

#include "presets/PatchFile.h"

#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"

namespace kavro
{
bool writePatchXml (const juce::File& target, const juce::XmlElement& document)
{
    return replaceFileWithText (target, toLibraryXmlText (document), TemporaryName::hidden);
}

bool writePatchFile (KavroSynthesizerAudioProcessor& processor, const juce::File& target,
                     const juce::String& patchName, const PresetEntry* currentEntry)
{
    PatchMetadata metadata;
    metadata.name = patchName;

    if (currentEntry != nullptr)
    {
        // A factory entry lends its category and tags but not its bank and author, so a patch
        // saved from a factory preset carries the user defaults for those two.
        if (! currentEntry->isFactory)
        {
            if (currentEntry->bank.isNotEmpty())
                metadata.bank = currentEntry->bank;
            if (currentEntry->author.isNotEmpty())
                metadata.author = currentEntry->author;
        }
        metadata.category = currentEntry->category.isNotEmpty() ? currentEntry->category
                                                                : juce::String (kFallbackCategory);
        // For a user entry the raw tags are saved, because readPatchEntryMetadata may have added
        // "USER" and the category to the other ones; saving those would put the additions into the
        // file.
        metadata.tags = currentEntry->isFactory ? currentEntry->tags : currentEntry->rawTags;
        if (metadata.tags.isEmpty())
            metadata.tags = "USER " + metadata.category;
    }
    metadata.savedAt = juce::Time::currentTimeMillis();

    juce::ValueTree patch (kPatchRootTag);
    patch.setProperty ("formatVersion", kPatchFormatVersion, nullptr);
    patch.setProperty ("name", metadata.name, nullptr);
    patch.setProperty ("bank", metadata.bank, nullptr);
    patch.setProperty ("author", metadata.author, nullptr);
    patch.setProperty ("category", metadata.category, nullptr);
    patch.setProperty ("tags", metadata.tags, nullptr);
    patch.setProperty ("savedAt", metadata.savedAt, nullptr);

    auto state = processor.copyStateWithArp();
    state.setProperty (statekeys::stateSchema, kStateSchema, nullptr);
    state.setProperty (statekeys::pluginVersion, kPluginVersionText, nullptr);
    // The parameter tree has to hang below the root as a child, since that is where
    // decodePatchFile looks for it.
    patch.appendChild (state, nullptr);

    const auto xml = patch.createXml();
    return xml != nullptr && writePatchXml (target, *xml);
}

bool readPatchFile (KavroSynthesizerAudioProcessor& processor, const juce::File& file,
                    juce::String* patchNameOut, const std::function<void()>& takeUndoSnapshot)
{
    juce::MemoryBlock bytes;
    if (readFileBounded (file, kMaxLibraryFileBytes, bytes) != ReadOutcome::ok)
        return false;

    auto content = decodePatchFile (bytes);
    if (content.form == PatchContent::Form::unreadable)
        return false;

    if (content.form == PatchContent::Form::current)
    {
        // Migration comes before the snapshot and the replacement, so the processor receives a
        // tree that is already up to date.
        migratePatchState (content.parameters, processor.getParameterTree());

        if (takeUndoSnapshot != nullptr)
            takeUndoSnapshot();

        processor.replaceParameterState (content.parameters);
        processor.readArpFromState (content.parameters);
        // Set last, with release order: a thread that reads the flag with acquire order also sees
        // the writes made before it.
        processor.loadResetRequested.store (true, std::memory_order_release);

        // An empty "name" attribute is passed on as an empty name; the file name steps in only
        // when the attribute is missing.
        if (patchNameOut != nullptr)
            *patchNameOut = content.hasName ? content.name : file.getFileNameWithoutExtension();
        return true;
    }

    if (takeUndoSnapshot != nullptr)
        takeUndoSnapshot();
    // The whole block goes to the processor, without migratePatchState. decodePatchFile has
    // already parsed it once, so a block that cannot be read does not get this far.
    processor.loadStateKeepingMidiLearn (bytes.getData(), (int) bytes.getSize());
    if (patchNameOut != nullptr)
        *patchNameOut = file.getFileNameWithoutExtension();
    return true;
}
} // namespace kavro
