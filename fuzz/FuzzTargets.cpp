// The fuzz targets, chosen by KAVRO_FUZZ_TARGET ("patch", "keys", "ratings" or "library"):
// each puts the input in a scratch library as the file its reader reads, runs
// the reader, and aborts when anything in the library changed though nothing
// was meant to be written.

#include "presets/LibraryTransfer.h"
#include "presets/PatchFile.h"
#include "presets/PresetKeys.h"
#include "presets/PresetRatings.h"
#include "processor/ParameterLayout.h"
#include "processor/StateTree.h"

#include <cstdlib>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>

namespace
{
// Only the parameter tree of a processor, for the migrations that ask it which IDs are parameters.
class ParameterHost final : public juce::AudioProcessor
{
public:
    ParameterHost() : parameters (*this, nullptr, "PARAMETERS", kavro::createParameterLayout()) {}

    const juce::String getName() const override { return "fuzz"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

enum class Target { patch, keys, ratings, library };

struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    Target target = Target::patch;
    juce::File library;
    std::unique_ptr<ParameterHost> host;
};

Fixture* fixture = nullptr;

std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (! entry.isDirectory())
            entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getFullPathName().toStdString()]
            = std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return files;
}

void expectUnchanged (const std::map<std::string, std::string>& before)
{
    if (snapshot (fixture->library) != before)
        std::abort(); // a reader wrote, or a refused change did
}

void fuzzPatch (const juce::File& file, const juce::MemoryBlock& bytes)
{
    auto content = kavro::decodePatchFile (bytes);
    if (content.form == kavro::PatchContent::Form::current)
    {
        // What a load does to the tree before the processor takes it.
        kavro::migratePatchState (content.parameters, fixture->host->parameters);
        kavro::sanitiseParameterRecords (content.parameters, fixture->host->parameters);
    }

    kavro::isValidPatchData (bytes);

    kavro::PresetEntry entry;
    entry.file = file;
    entry.name = file.getFileNameWithoutExtension();
    kavro::readPatchEntryMetadata (entry);
}

void fuzzKeys (const juce::File& file)
{
    juce::StringArray keys;
    kavro::readPresetKeyList (file, 0, keys);
    kavro::readPresetKeyList (file, kavro::kMaxRecentKeys, keys);
}

// An import that refuses the file leaves the library as it was, without a backup.
bool fuzzLibrary (const juce::File& file)
{
    return kavro::importPatchLibrary (fixture->library, file).outcome.wasOk();
}

void fuzzRatings (const juce::File& file)
{
    kavro::PresetRatingsStore store;
    store.ratingsFile = file;
    if (! kavro::loadPresetRatings (file, store.ratings))
        if (kavro::storePresetRating (store, "F:3", 4))
            std::abort(); // a damaged file must block every change
}
} // namespace

// An empty library folder with the lock's file in place, so a change that enters the lock and then fails leaves no trace.
static void resetLibrary()
{
    fixture->library.deleteRecursively();
    fixture->library.createDirectory();
    const kavro::LibraryLock lock (fixture->library.getChildFile (kavro::libraryfiles::ratingsFile));
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture = new Fixture();
    const juce::String name (std::getenv ("KAVRO_FUZZ_TARGET") != nullptr ? std::getenv ("KAVRO_FUZZ_TARGET") : "patch");
    fixture->target = name == "keys" ? Target::keys : name == "ratings" ? Target::ratings
                    : name == "library" ? Target::library : Target::patch;
    fixture->library = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("kavro-fuzz-" + juce::String ((int) ::getpid()))
                           .getChildFile ("Kavro Synthesizer");
    fixture->host = std::make_unique<ParameterHost>();
    resetLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const char* fileName = fixture->target == Target::keys    ? kavro::libraryfiles::favouritesFile
                         : fixture->target == Target::ratings ? kavro::libraryfiles::ratingsFile
                                                              : "Input.kavropatch";
    // The library file comes from outside the library folder.
    const auto file = fixture->target == Target::library
                        ? fixture->library.getParentDirectory().getChildFile ("Input.kavrolibrary")
                        : fixture->library.getChildFile (fileName);
    file.replaceWithData (data, size);
    if (size == 0)
        file.create();

    const juce::MemoryBlock bytes (data, size);
    const auto before = snapshot (fixture->library);

    switch (fixture->target)
    {
        case Target::patch: fuzzPatch (file, bytes); break;
        case Target::keys: fuzzKeys (file); break;
        case Target::ratings: fuzzRatings (file); break;
        case Target::library:
            if (fuzzLibrary (file))
            {
                // An accepted import changes the library by design; start the next input afresh.
                resetLibrary();
                return 0;
            }
            break;
    }

    expectUnchanged (before);
    return 0;
}
