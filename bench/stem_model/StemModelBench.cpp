// The stem model against Demucs' own separation: the random-weight htdemucs that
// scripts/make-stem-model.sh makes (the released architecture; the weights do not change the cost)
// separates the same mix through the plug-in's stem client and the stem helper, and through
// demucs.apply.apply_model in the model maker's Python environment, at the same thread count and on
// the cores this program is given. Each route runs in a process of its own, whose peak memory is
// measured; the table shows the times, the peak memory and how far the stems lie apart.
//
//   taskset -c 0-3 build/bench/tavik_stem_model_bench [--seconds 180] [--threads 4]
//
// --threads defaults to the plug-in's own count for this machine.

#include "stem_model/StemModelKit.h"

#include "platform/linux/SpawnedProcess.h"
#include "stems/StemHelperBackend.h"

#include <chrono>
#include <iostream>
#include <sys/resource.h>

using namespace StemSeparation;

namespace
{
constexpr int seed = 7;
const char* const helperRouteOption = "--helper-route";

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

juce::int64 peakMemoryBytes (int who)
{
    rusage usage {};
    ::getrusage (who, &usage);
    return (juce::int64) usage.ru_maxrss * 1024;
}

juce::String loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false) + " (1 min)";
}

juce::String megabytes (juce::int64 bytes)   { return juce::String (juce::roundToInt ((double) bytes / 1.0e6)) + " MB"; }

// The helper's route, in this program's child: the separation through the stem client, timed from
// the call to the stems (the helper starts, waits for its turn at the user's separation gate and
// loads the model in it), with the time until the helper had the model loaded and, of that, the
// wait at the gate (another separation of this user holding it). The helper is this process's only
// child, so the children's peak memory is the helper's. Prints one JSON line.
int runHelperRoute (const juce::StringArray& arguments)
{
    const juce::File product (arguments[0]), mixFile (arguments[1]), stemsFile (arguments[4]);
    const auto frames = arguments[2].getIntValue();
    const auto threads = arguments[3].getIntValue();

    juce::AudioBuffer<float> mix (2, frames);
    if (! StemModelKit::readChannels (mixFile, mix))
        return 1;

    auto config = makeStemHelperConfig (product.getChildFile ("OpenVINO/TavikStemSeparation"),
                                        product.getChildFile ("OpenVINO/libopenvino_c.so.2460"),
                                        product.getChildFile ("ML/htdemucs_fwd.xml"),
                                        product.getChildFile ("ML/htdemucs_fwd.bin"));
    config.numThreads = threads;
    StemHelperBackend backend (config);
    StemSeparationResult stems;
    double loadedAfter = 0.0;

    const auto start = Clock::now();
    const auto separated = backend.separateConsumingSource (std::move (mix), StemModelKit::sampleRate, stems,
                                                            [&] (int progress) { if (progress >= 8 && loadedAfter == 0.0) loadedAfter = secondsSince (start); },
                                                            [] { return false; });
    const auto seconds = secondsSince (start);

    if (! separated)
    {
        std::cerr << backend.getLastError() << std::endl;
        return 1;
    }

    juce::AudioBuffer<float> all (8, frames);
    const juce::AudioBuffer<float>* order[] = { &stems.vocals, &stems.drums, &stems.bass, &stems.other };

    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 2; ++c)
            all.copyFrom (2 * s + c, 0, *order[s], c, 0, frames);

    if (! StemModelKit::writeChannels (stemsFile, all))
        return 1;

    auto* figures = new juce::DynamicObject();
    figures->setProperty ("seconds", seconds);
    figures->setProperty ("loaded_seconds", loadedAfter);
    figures->setProperty ("gate_wait_seconds", (double) backend.getLastTurnWaitMs() / 1000.0);
    figures->setProperty ("helper_peak_memory_bytes", peakMemoryBytes (RUSAGE_CHILDREN));
    figures->setProperty ("client_peak_memory_bytes", peakMemoryBytes (RUSAGE_SELF));
    std::cout << juce::JSON::toString (juce::var (figures), true) << std::endl;
    return 0;
}

struct HelperRoute
{
    StemModelKit::Run run;
    juce::var figures;
    StemModelKit::Stems stems;
};

HelperRoute separateThroughHelper (const StemProductFolder& product, const juce::AudioBuffer<float>& mix, int threads)
{
    HelperRoute route;
    const auto mixFile = product.get().getChildFile ("mix.f32");
    const auto stemsFile = product.get().getChildFile ("helper-stems.f32");

    if (! StemModelKit::writeChannels (mixFile, mix))
        return route;

    SpawnedProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (child.start ({ self, helperRouteOption, product.get().getFullPathName(), mixFile.getFullPathName(),
                       juce::String (mix.getNumSamples()), juce::String (threads), stemsFile.getFullPathName() }).failed())
        return route;

    route.run.succeeded = child.waitForExit ({}, 50).succeeded();
    route.run.output = child.getOutput();
    route.figures = juce::JSON::parse (route.run.output.trim().fromLastOccurrenceOf ("\n", false, false));

    route.run.succeeded = route.run.succeeded && StemModelKit::readStems (stemsFile, mix.getNumSamples(), route.stems);
    return route;
}

int fail (const juce::String& text)
{
    std::cerr << "tavik_stem_model_bench: " << text << std::endl;
    return 1;
}
}

int main (int argc, char** argv)
{
    const juce::StringArray arguments (argv + 1, argc - 1);

    if (arguments[0] == helperRouteOption)
        return runHelperRoute ({ argv + 2, argc - 2 });

    auto seconds = 180;
    auto threads = stemHelperThreadsFor (juce::SystemStats::getNumPhysicalCpus());

    for (int i = 0; i + 1 < arguments.size(); i += 2)
    {
        if (arguments[i] == "--seconds")
            seconds = arguments[i + 1].getIntValue();
        else if (arguments[i] == "--threads")
            threads = arguments[i + 1].getIntValue();
        else
            return fail ("unknown option " + arguments[i]);
    }

    std::cout << "Making the random-weight model (scripts/make-stem-model.sh) ..." << std::endl;
    StemModelKit::ModelProductFolder product;
    const auto made = StemModelKit::makeModel (product, { "--random-weights", "--seed", juce::String (seed) });
    if (! made.succeeded)
        return fail ("the model was not made:\n" + made.output);

    const auto mix = StemModelKit::makeMix (seconds * (int) StemModelKit::sampleRate);
    std::cout << "A " << seconds << " s mix at " << threads << " threads, load " << loadAverage() << std::endl;

    const auto helper = separateThroughHelper (product, mix, threads);
    if (! helper.run.succeeded)
        return fail ("the separation through the helper failed:\n" + helper.run.output);
    std::cout << "  through the helper: done, load " << loadAverage() << std::endl;

    // At the helper's priority, so that a busy machine slows both routes alike.
    const auto demucs = StemModelKit::separateWithDemucs (mix, seed, threads, product, StemModelKit::sampleRate,
                                                          StemModelKit::helperNiceness);
    if (! demucs.run.succeeded)
        return fail ("Demucs' separation failed:\n" + demucs.run.output);
    std::cout << "  with apply_model: done, load " << loadAverage() << std::endl;

    std::cout << "\n                      through the helper   apply_model\n"
              << "  separation          " << juce::String ((double) helper.figures["seconds"], 1).paddedRight (' ', 21)
              << juce::String (demucs.separationSeconds, 1) << " s\n"
              << "  of which waiting    " << juce::String ((double) helper.figures["gate_wait_seconds"], 1).paddedRight (' ', 21)
              << "-   (for its turn at the user's separation gate)\n"
              << "  of which loading    " << juce::String ((double) helper.figures["loaded_seconds"] - (double) helper.figures["gate_wait_seconds"], 1).paddedRight (' ', 21)
              << juce::String (demucs.buildSeconds, 1) << " s (the model built, before the separation)\n"
              << "  peak memory         " << megabytes ((juce::int64) helper.figures["helper_peak_memory_bytes"]).paddedRight (' ', 21)
              << megabytes (demucs.peakMemoryBytes) << "\n"
              << "  (the client process held " << megabytes ((juce::int64) helper.figures["client_peak_memory_bytes"]) << " at its peak)\n\n";

    const char* names[] = { "vocals", "drums", "bass", "other" };

    for (size_t s = 0; s < 4; ++s)
    {
        const auto deviation = StemModelKit::deviation (helper.stems[s], demucs.stems[s]);
        std::cout << "  " << names[s] << ": largest difference " << deviation.largest / deviation.peak
                  << " of the stem's peak " << deviation.peak << "\n";
    }

    return 0;
}
