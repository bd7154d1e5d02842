// Entry of kavro_bench. JUCE is initialised as in the tests, so benchmarks of the
// processor (which needs the message manager) can join the DSP ones.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "support/VirtualDisplay.h"

int main (int argc, char** argv)
{
    kavro::test::prepareVirtualDisplay(); // the editor benchmarks open a component tree
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
