#pragma once

// The user patch file (".kavropatch"): an XML document "KAVROPATCH" whose
// attributes are the patch's metadata and whose one child is the processor's
// parameter tree, or, read only, the framework's binary state block. The
// writer, the reader with its migration of older parameter sets, the file
// name rules and the metadata reading for the browser. Message thread only.

#include "presets/LibraryFiles.h"
#include "presets/PresetEntries.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KavroSynthesizerAudioProcessor;

namespace kavro
{
inline constexpr const char* kPatchExtension = ".kavropatch";
inline constexpr const char* kPatchRootTag = "KAVROPATCH";
inline constexpr int kPatchFormatVersion = 4;
inline constexpr int kMaxPatchNameLength = 48; // characters
inline constexpr int kMaxPatchFileNameLength = 180; // characters, extension included
inline constexpr int kMaxPatchFileNameBytes = 240;  // UTF-8

inline constexpr const char* kDefaultBankOrAuthor = "USER";
inline constexpr const char* kDefaultPatchTags = "USER OTHER";

struct PatchMetadata
{
    juce::String name;
    juce::String bank { kDefaultBankOrAuthor };
    juce::String author { kDefaultBankOrAuthor };
    juce::String category { kFallbackCategory };
    juce::String tags { kDefaultPatchTags };
    juce::int64 savedAt = 0; // ms since 1970 UTC
};

// --- names and contents -------------------------------------------------------------------
// A patch name as a file name without extension; may be empty.
juce::String makePatchFileName (const juce::String& patchName);
bool isValidPatchFileName (const juce::String& fileName);
// A character below code 32: CR, LF, TAB and the rest. No file name of the program's holds one.
bool hasControlCharacter (const juce::String& text);
bool isValidPatchData (const juce::MemoryBlock& bytes);

// --- reading ------------------------------------------------------------------------------
// What a patch file's bytes hold, before anything touches a processor.
struct PatchContent
{
    enum class Form { unreadable, current, legacy };

    Form form = Form::unreadable;
    juce::ValueTree parameters; // current form: the "PARAMETERS" child
    bool hasName = false;       // current form: the root has a "name" attribute
    juce::String name;
};

PatchContent decodePatchFile (const juce::MemoryBlock& bytes);

// The migrations that let older patches load with their old sound, in the
// order the reader runs them, on a current-form "PARAMETERS" tree.
void migratePatchState (juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

// The patch default table: the state fill defaults less the six that patches always held.
bool isPatchFillDefault (const char* parameterId);

// Fills a user entry's name, bank, author, category, tags and rawTags from its file.
void readPatchEntryMetadata (PresetEntry& entry);

// The same for the user entries of one folder (files directly inside it), reading again only the files
// whose identity (path, device, inode, size, change times) differs from the
// last call's for that folder: what was read outlives any one editor.
void readPatchEntriesMetadata (const juce::File& folder, std::vector<PresetEntry>& entries);
// Forgets what earlier calls read, so the next reads every file.
void forgetPatchEntriesMetadata();

// A patch file's bytes and, for a current-form file, its document: what a
// rename or a duplicate writes under the new name.
struct PatchFileCopy
{
    juce::MemoryBlock bytes;
    juce::ValueTree document; // invalid for a legacy or any other file

    bool load (const juce::File& source);
    // A current-form copy gets the new "name" and "savedAt"; any other is written byte for byte.
    // Fails without change when anything of the target's name exists.
    bool writeAs (const juce::File& target, const juce::String& patchName) const;
};

// --- processor ----------------------------------------------------------------------------
// Writes the current sound under the name, with the metadata of the current
// preset entry (null when there is none).
bool writePatchFile (KavroSynthesizerAudioProcessor& processor, const juce::File& target,
                     const juce::String& patchName, const PresetEntry* currentEntry);
bool writePatchXml (const juce::File& target, const juce::XmlElement& document);

// Applies a patch file to the processor; takeUndoSnapshot runs just before the
// sound changes. MIDI learn is never touched. False, with nothing changed, for
// a file that is not a patch.
bool readPatchFile (KavroSynthesizerAudioProcessor& processor, const juce::File& file,
                    juce::String* patchNameOut, const std::function<void()>& takeUndoSnapshot);
} // namespace kavro
