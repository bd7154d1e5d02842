// Opening the editor over a library of 10,000 user patches, 1,000 of them favourites and
// rated, with one of them the current sound: the first open after the process has read no
// patch, and an open after the first editor has closed. The library lives in a scratch home
// folder. Run under a display (xvfb-run): the editor is a real component tree.

#include <benchmark/benchmark.h>

#include "editor/PluginEditor.h"
#include "presets/PatchFile.h"
#include "support/MakeProcessor.h"

#include <cstdlib>
#include <memory>

namespace
{
constexpr int kPatches = 10000;
constexpr int kFavourites = 1000;

juce::String patchName (int i)
{
    return "Patch " + juce::String (i).paddedLeft ('0', 5);
}

// The scratch home with its library, made once for both benchmarks; HOME points there
// only while one of them runs.
class ScratchHome
{
public:
    ScratchHome()
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("kavro-bench-home-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const Scope scope (*this);
        const auto library = kavro::getLibraryFolder();
        const auto patches = library.getChildFile (kavro::libraryfiles::userPatchFolder);
        patches.createDirectory();

        auto processor = kavro::test::makeProcessor();
        const auto first = patches.getChildFile (patchName (0) + kavro::kPatchExtension);
        kavro::writePatchFile (*processor, first, patchName (0), nullptr);
        const auto text = first.loadFileAsString();
        juce::StringArray favourites;
        juce::XmlElement ratings ("PresetRatings");
        ratings.setAttribute ("version", 1);
        for (int i = 0; i < kPatches; ++i)
        {
            const auto name = patchName (i);
            patches.getChildFile (name + kavro::kPatchExtension)
                .replaceWithText (text.replace ("name=\"" + patchName (0) + "\"", "name=\"" + name + "\""), false, false, "\r\n");
            if (i % (kPatches / kFavourites) == 0)
            {
                const auto key = "U:" + name + kavro::kPatchExtension;
                favourites.add (key);
                auto* rating = ratings.createNewChildElement ("Rating");
                rating->setAttribute ("key", key);
                rating->setAttribute ("stars", 1 + i % 5);
            }
        }
        library.getChildFile (kavro::libraryfiles::favouritesFile).replaceWithText (favourites.joinIntoString ("\r\n") + "\r\n");
        ratings.writeTo (library.getChildFile (kavro::libraryfiles::ratingsFile));
    }

    ~ScratchHome() { home.deleteRecursively(); }

    // Points HOME at the scratch home for its lifetime.
    struct Scope
    {
        explicit Scope (const ScratchHome& scratch) : previous (std::getenv ("HOME"))
        {
            scratch.home.createDirectory();
            ::setenv ("HOME", scratch.home.getFullPathName().toRawUTF8(), 1);
        }
        ~Scope() { ::setenv ("HOME", previous.toRawUTF8(), 1); }
        juce::String previous;
    };

    juce::File home;
};

ScratchHome& scratchHome()
{
    static ScratchHome scratch;
    return scratch;
}

// One open: a processor whose current sound is a user patch, and its editor.
void openEditor (benchmark::State* timed)
{
    auto processor = kavro::test::makeProcessor();
    processor->setUserPatchInfo (patchName (1), patchName (1) + kavro::kPatchExtension, false);
    if (timed != nullptr)
        timed->ResumeTiming();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    if (timed != nullptr)
        timed->PauseTiming();
    benchmark::DoNotOptimize (editor.get());
    editor.reset();
}

void LibraryEditorOpenFirst (benchmark::State& state)
{
    auto& scratch = scratchHome();
    const ScratchHome::Scope scope (scratch);
    for (auto _ : state)
    {
        state.PauseTiming();
        kavro::forgetPatchEntriesMetadata();
        openEditor (&state);
        state.ResumeTiming();
    }
}

void LibraryEditorOpenAgain (benchmark::State& state)
{
    auto& scratch = scratchHome();
    const ScratchHome::Scope scope (scratch);
    openEditor (nullptr); // the first editor, closed again
    for (auto _ : state)
    {
        state.PauseTiming();
        openEditor (&state);
        state.ResumeTiming();
    }
}

BENCHMARK (LibraryEditorOpenFirst)->Name ("Library/EditorOpenFirst")->Arg (kPatches)->Unit (benchmark::kMillisecond);
BENCHMARK (LibraryEditorOpenAgain)->Name ("Library/EditorOpenAgain")->Arg (kPatches)->Unit (benchmark::kMillisecond);
} // namespace
