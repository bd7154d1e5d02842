#pragma once

// The patch library file (".kavrolibrary"): every user patch in Base64 with
// the favourites and ratings in one XML document. The export packs the
// library into it; the import checks a file completely, then merges it into
// the library under the library lock, after a backup, rolling back when a
// write fails. Message thread only.

#include "presets/LibraryFiles.h"
#include "presets/PresetRatings.h"

namespace kavro
{
inline constexpr const char* kLibraryFileExtension = ".kavrolibrary";
inline constexpr std::size_t kMaxLibraryTransferBytes = 134217728; // the library file
inline constexpr std::size_t kMaxLibraryPatchBytes = 67108864;     // all patches together
inline constexpr int kMaxLibraryPatches = 10000;

struct LibraryTransferResult
{
    juce::Result outcome = juce::Result::ok();
    int patchCount = 0;
    int renamedCount = 0; // import: patches whose final name differs from the file's
    juce::File backupFolder;

    static LibraryTransferResult failure (const juce::String& message)
    {
        LibraryTransferResult result;
        result.outcome = juce::Result::fail (message);
        return result;
    }
};

// The text after a one, a plus and leading zeros: " +01 " passes, "1.0" and "2" do not.
bool isLibraryVersionOne (const juce::String& text);

// Decodes a "Patch" element's Base64 text (standard alphabet, padded, no
// blanks or line breaks) of at most cap bytes.
bool decodeBase64Strict (const juce::XmlElement& patch, juce::MemoryBlock& out, std::size_t cap);

// The library's favourites (trimmed, exact duplicates dropped) and ratings, as export and import read them.
juce::Result readLibraryMetadata (const juce::File& libraryFolder, juce::StringArray& favourites,
                                  PresetRatingPairs& ratings);

// The extension check of the export: nothing is written without it.
bool hasLibraryFileExtension (const juce::File& file);

LibraryTransferResult exportPatchLibrary (const juce::File& libraryFolder, const juce::File& target);
LibraryTransferResult importPatchLibrary (const juce::File& libraryFolder, const juce::File& source);

// The texts the library tools show after a transfer.
juce::String describeLibraryTransfer (const LibraryTransferResult& result, bool wasExport);
} // namespace kavro
