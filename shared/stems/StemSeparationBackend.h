#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace StemSeparation
{
// The four stems of one separation, in the system's stem order (vocals, drums, bass, other). After
// a successful separation each holds 2 channels of exactly llround (sourceFrames * 44100 /
// sourceRate) samples and sampleRate is 44100; a default result holds four empty buffers and 0.
struct StemSeparationResult
{
    juce::AudioBuffer<float> vocals;
    juce::AudioBuffer<float> drums;
    juce::AudioBuffer<float> bass;
    juce::AudioBuffer<float> other;
    double sampleRate = 0.0;
};

// Which model made a set of stems: cached stems of another identity are never reused.
struct StemProcessingIdentity
{
    juce::String modelId;
    juce::String modelDigest1;
    juce::String modelDigest2;
    int numChannels = 0;
    int sampleRate = 0;

    bool operator== (const StemProcessingIdentity& other) const;
    bool operator!= (const StemProcessingIdentity& other) const { return ! (*this == other); }
};

// The identity of the model the helper runs, for the two given model digests.
StemProcessingIdentity makeDemucsOpenVinoIdentity (const juce::String& modelDigest1,
                                                   const juce::String& modelDigest2);

// The stem helper's in-process backend configuration; the helper's job fills one per run.
struct DemucsBackendConfig
{
    juce::File runtimeFolder;   // holds the inference runtime's C library
    juce::File modelXmlFile;
    juce::File modelBinFile;
    int numThreads = 2;
    juce::String modelDigest1;
    juce::String modelDigest2;
};

// One way to separate a buffer into four stems. Calls are synchronous and run entirely on the
// calling thread, callbacks included; an object serves one thread at a time, any number of calls
// in sequence. Failures return false and keep their text in the implementation (no text after a
// cancellation); no exception crosses for an ordinary failure.
class StemSeparationBackend
{
public:
    using ProgressCallback = std::function<void (int)>;
    using CancelCallback = std::function<bool()>;

    virtual ~StemSeparationBackend() = default;

    // True when everything the backend needs is installed, else false with a sentence for the
    // user in reason. Loads nothing.
    virtual bool isAvailable (juce::String& reason) const = 0;

    virtual StemProcessingIdentity getIdentity() const = 0;

    // Separates source, which stays untouched. progress gets never-decreasing percentages, 100
    // only on success as its last call; cancelled is polled between steps. Both must be set.
    virtual bool separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                           StemSeparationResult& result, const ProgressCallback& progress,
                           const CancelCallback& cancelled) = 0;

    // As separate, but takes the source over so that it and a working copy are never both kept;
    // source is empty when the call returns, whatever the outcome.
    virtual bool separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                          StemSeparationResult& result, const ProgressCallback& progress,
                                          const CancelCallback& cancelled) = 0;
};

// Makes a backend for one separation; null when none is installed.
using BackendFactory = std::function<std::unique_ptr<StemSeparationBackend>()>;

// Frames of each 44.1 kHz stem for a source of sourceFrames at sourceSampleRate.
juce::int64 stemFramesFor (juce::int64 sourceFrames, double sourceSampleRate);
}
