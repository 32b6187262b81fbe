#pragma once

#include "stems_client/StemProductFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

// What the stem model's test and benchmark share: a private product folder with the real stem
// helper and runtime, the model made there by scripts/make-stem-model.sh, a mix, and Demucs' own
// separation of it with the same model (tests/stem_model/demucs_reference.py, in the model maker's
// Python environment).
//
// The paths come from the build: TAVIK_SOURCE_DIR, TAVIK_STEM_HELPER_PATH, TAVIK_STEM_CHECK_PATH,
// TAVIK_OPENVINO_RUNTIME_DIR and TAVIK_STEM_MODEL_VENV (tavik_use_stem_model in CMakeLists.txt).
namespace StemModelKit
{
constexpr double sampleRate = 44100.0;

// The product folder the model goes into.
class ModelProductFolder : public StemProductFolder
{
public:
    ModelProductFolder();
};

struct Run
{
    bool succeeded = false;
    juce::String output;   // the standard output and error, their last 64 KiB
};

// scripts/make-stem-model.sh with the arguments, installing into the product folder.
Run makeModel (const StemProductFolder& product, const juce::StringArray& arguments);

// A Python program in the model maker's environment, with scripts/stem-model on its path (import
// stem_model), given the arguments. The environment is made first where no run of the maker has
// made it yet (a test may run before or beside the one that makes a model).
Run runPython (const juce::String& program, const juce::StringArray& arguments);

// A stereo mix at 44.1 kHz: drum-like hits, a bass line, chords and a wavering lead, all seeded.
juce::AudioBuffer<float> makeMix (int frames);

// The same parts at another rate, the hats of tones up to 14 kHz in place of noise: a mix whose
// highs stay where every band-limited resampler is flat (ours and Demucs' differ only in their
// transition bands, above 19 kHz).
juce::AudioBuffer<float> makeBandLimitedMix (int frames, double rate);

// The four stems of a separation, in the system's order: vocals, drums, bass, other.
using Stems = std::array<juce::AudioBuffer<float>, 4>;

// Demucs' separation of a mix with the random-weight model of the seed, and its figures.
struct DemucsSeparation
{
    Run run;
    Stems stems;
    double separationSeconds = 0.0;
    double buildSeconds = 0.0;
    juce::int64 peakMemoryBytes = 0;
    juce::String digest1, digest2;   // of the product folder's model files
};

// The nice value the stem helper lowers its own priority to as it starts.
inline constexpr int helperNiceness = 10;

// The mix at rate; the stems come at the model's 44.1 kHz. niceness: the reference process lowers
// its priority by this much before it builds the model.
DemucsSeparation separateWithDemucs (const juce::AudioBuffer<float>& mix, int seed, int threads,
                                     const StemProductFolder& product, double rate = sampleRate, int niceness = 0);

// Samples as 32-bit floats, channel after channel, as the reference reads and writes them.
bool writeChannels (const juce::File& file, const juce::AudioBuffer<float>& buffer);
bool readChannels (const juce::File& file, juce::AudioBuffer<float>& buffer);

// Four stereo stems of the given length, read as eight channels.
bool readStems (const juce::File& file, int frames, Stems& stems);

// How far a stem lies from the reference's: the largest difference of a sample, and the
// reference's peak.
struct Deviation
{
    float largest = 0.0f;
    float peak = 0.0f;
};

Deviation deviation (const juce::AudioBuffer<float>& stem, const juce::AudioBuffer<float>& reference);
}
