// Export and import of whole patch libraries: 1,000 and 10,000 patches of about
// 6 KB, and 16 patches of 4 MiB. Each reports the peak resident memory growth of the run
// above the memory in use before it (the kernel's high-water mark, reset first).

#include <benchmark/benchmark.h>

#include "presets/LibraryTransfer.h"

#include <cstring>
#include <fstream>
#include <string>

namespace
{
// Resident memory in KiB: "VmRSS" now or "VmHWM", the peak since the last reset.
long residentKiB (const char* field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field, 0) == 0)
            return std::stol (line.substr (std::strlen (field) + 1));
    return 0;
}

void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

juce::File scratchFolder (const char* name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("kavro-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                      .getChildFile (name);
    folder.createDirectory();
    return folder;
}

// A library of count patches of about bytesEach bytes, made by hand.
juce::File makeLibrary (int count, std::size_t bytesEach)
{
    const auto library = scratchFolder ("Kavro Synthesizer");
    const auto patches = library.getChildFile (kavro::libraryfiles::userPatchFolder);
    patches.createDirectory();
    for (int i = 0; i < count; ++i)
    {
        const auto head = "<KAVROPATCH name=\"P" + std::to_string (i) + "\"><PARAMETERS/></KAVROPATCH>\r\n";
        const auto text = "<!--" + std::string (bytesEach - head.size() - 7, 'x') + "-->" + head;
        patches.getChildFile ("P" + juce::String (i) + ".kavropatch").replaceWithData (text.data(), text.size());
    }
    return library;
}

void runTransfer (benchmark::State& state, int count, std::size_t bytesEach, bool import)
{
    const auto library = makeLibrary (count, bytesEach);
    const auto file = library.getParentDirectory().getChildFile ("Library.kavrolibrary");
    if (import && ! kavro::exportPatchLibrary (library, file).outcome.wasOk())
        state.SkipWithError ("export failed");

    long peakGrowth = 0;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto target = library.getParentDirectory().getChildFile ("Import " + juce::String (round++));
        resetPeakResident();
        const long before = residentKiB ("VmRSS:");
        state.ResumeTiming();

        const auto result = import ? kavro::importPatchLibrary (target, file) : kavro::exportPatchLibrary (library, file);

        state.PauseTiming();
        peakGrowth = std::max (peakGrowth, residentKiB ("VmHWM:") - before);
        if (result.outcome.failed())
            state.SkipWithError (result.outcome.getErrorMessage().toRawUTF8());
        target.deleteRecursively();
        state.ResumeTiming();
    }

    state.counters["peakGrowthMiB"] = (double) peakGrowth / 1024.0;
    state.counters["fileMiB"] = (double) file.getSize() / 1048576.0;
    library.getParentDirectory().deleteRecursively();
}

// Patches of about 6 KB into an empty library, fsync included.
void LibraryImport (benchmark::State& state) { runTransfer (state, (int) state.range (0), 6000, true); }
void LibraryExport (benchmark::State& state) { runTransfer (state, (int) state.range (0), 6000, false); }
void LibraryExportLargePatches (benchmark::State& state) { runTransfer (state, 16, 4194304, false); }
void LibraryImportLargePatches (benchmark::State& state) { runTransfer (state, 16, 4194304, true); }

BENCHMARK (LibraryImport)->Name ("Library/Import")->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (LibraryExport)->Name ("Library/Export")->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (LibraryExportLargePatches)->Iterations (2)->Unit (benchmark::kMillisecond);
BENCHMARK (LibraryImportLargePatches)->Iterations (2)->Unit (benchmark::kMillisecond);
} // namespace
