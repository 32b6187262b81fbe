#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

// What the engine's tests run on: the real runtime, the stand-in runtime, and the models that
// models/make_stem_test_models.py makes with the runtime's own Python API.
namespace StemEngineTestKit
{
juce::File realRuntimeFolder();
juce::File standInFolder();                     // forwards to the real runtime, fails on demand
juce::File standInWithoutTensorDataFolder();    // the same, without ov_tensor_data

juce::File modelXml (const juce::String& name);   // e.g. "band_split_short"
juce::File modelBin (const juce::String& name);

// The band-split models: each source (in the model's order) passes bins [firstBin, endBin) of the
// spectral input and nothing else; the waveform outputs are zero.
struct Band
{
    int firstBin, endBin;
};
constexpr Band bandSplitBands[] { { 16, 64 }, { 0, 16 }, { 256, 2048 }, { 64, 256 } };
constexpr size_t shortSegment = 44100;
constexpr size_t shortFrames = 44;

// A new empty folder in the temporary folder, removed with its contents at the end of its scope.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    const juce::File folder;
};

// Sets the stand-in's faults (comma-separated words, see OpenVinoStandIn.cpp); "" for none.
void setStandInFaults (const char* words);
// Every compile the stand-in saw since its faults were last set: "CPU 4 KEY=value ...|...".
std::string standInCompileLog();
}
