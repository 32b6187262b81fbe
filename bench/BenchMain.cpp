#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// Benchmarks run with the framework initialised, as the plug-in does inside a host.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
