// The preset browser's rebuild over a folder of patch files, and its list
// refresh (run at every keystroke in the search field) over a large library.

#include <benchmark/benchmark.h>

#include "presets/PresetBrowserModel.h"
#include "support/MakeProcessor.h"

namespace
{
// Owns a randomly named folder with the library one level inside it, and removes both on
// destruction. In the benchmarks it is declared before the model, so it is destroyed after it.
struct ScratchLibrary
{
    ScratchLibrary()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("kavro-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                     .getChildFile ("Kavro Synthesizer");
        folder.createDirectory();
    }
    // The parent is the random folder. The nesting matters: with the library placed straight in
    // the temp directory, this would delete the temp directory itself.
    ~ScratchLibrary() { folder.getParentDirectory().deleteRecursively(); }

    juce::File folder;
};

void PresetRebuildWithRescan (benchmark::State& state)
{
    const ScratchLibrary library;
    auto processor = kavro::test::makeProcessor();
    const auto patches = library.folder.getChildFile (kavro::libraryfiles::userPatchFolder);
    patches.createDirectory();
    // The files are written before the loop, so only the rebuild is timed.
    for (int i = 0; i < (int) state.range (0); ++i)
        kavro::writePatchFile (*processor, patches.getChildFile ("Patch " + juce::String (i) + ".kavropatch"),
                               "Patch " + juce::String (i), nullptr);

    kavro::PresetBrowserModel model (*processor, library.folder, nullptr);
    for (auto _ : state)
        model.rebuildPresetEntries (true);
    state.counters["entries"] = (double) model.presetEntries.size();
}
BENCHMARK (PresetRebuildWithRescan)->Arg (1000)->Unit (benchmark::kMillisecond);

// The entries are put straight into the model, with no files behind them, so the refresh is
// measured without a scan.
void PresetListRefresh (benchmark::State& state)
{
    const ScratchLibrary library;
    auto processor = kavro::test::makeProcessor();
    kavro::PresetBrowserModel model (*processor, library.folder, nullptr);

    const char* words[] { "warm", "pad", "bright", "bass", "lead", "soft", "dark", "keys" };
    for (int j = 0; j < 10000; ++j)
    {
        kavro::PresetEntry entry;
        entry.id = kavro::kFirstUserPresetId + j;
        // The number keeps names, and so the keys made from them, unique. j = 8 gives "warm pad
        // 8", j = 9 gives "pad pad 9".
        entry.name = juce::String (words[j % 8]) + " " + words[(j / 8) % 8] + " " + juce::String (j);
        entry.tags = juce::String ("USER ") + words[(j / 3) % 8];
        entry.category = kavro::normalisePresetCategory (entry.tags);
        entry.bank = "Bank " + juce::String (j % 40);
        entry.author = "Author " + juce::String (j % 25);
        entry.key = "U:" + entry.name + ".kavropatch";
        model.presetEntries.push_back (entry);
        // Every seventh entry is rated, 1429 in all, with 1 to 5 stars: j = 7 gets 3. The key must
        // already be set here.
        if (j % 7 == 0)
            model.presetRatings.ratings.set (entry.key, juce::String (1 + j % 5));
    }

    model.presetBrowserSource = kavro::sourceUser;
    model.presetSortMode = (int) state.range (0);
    // The first two words are "warm pad" when j % 64 is 8, so 157 of the 10,000 names contain this
    // text.
    model.view.searchText = "warm pad";
    for (auto _ : state)
        model.refreshPresetList();
    state.counters["rows"] = (double) model.presetRowIds.size();
}
BENCHMARK (PresetListRefresh)->Arg (0)->Arg (1)->Arg (7)->Unit (benchmark::kMillisecond);
} // namespace
