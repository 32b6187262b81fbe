#pragma once

#include "shared/stems/StemSeparationBackend.h"
#include "stem_helper/SegmentInference.h"

#include <memory>
#include <vector>

namespace StemSeparation
{
// The stem helper's separation: the source becomes a 2-channel 44.1 kHz mix, normalised by the
// level of its channel average, cut into segments of the model's length with 25 % overlap, each
// transformed, run through the model and transformed back, the segments of the four sources added
// with triangular weights and the normalisation undone. Stems leave at 44100 Hz.
//
// Progress of a successful call: 1 (source accepted), 4 (model loaded), 8 (mix ready), one value
// per segment from 10 to 95, 98 (stems summed), 100. Cancellation is polled before 1, after 8 and
// before each segment. One thread at a time.
class DemucsOpenVinoBackend : public StemSeparationBackend
{
public:
    // Runs the process's one inference engine over the configured runtime and model files. Loads
    // nothing until the first separation.
    explicit DemucsOpenVinoBackend (const DemucsBackendConfig& config);

    // Runs the pipeline over another model (tests' model functions); the configuration still
    // answers isAvailable and getIdentity.
    DemucsOpenVinoBackend (const DemucsBackendConfig& config, std::unique_ptr<SegmentInference> inference);

    ~DemucsOpenVinoBackend() override;

    bool isAvailable (juce::String& reason) const override;
    StemProcessingIdentity getIdentity() const override;

    bool separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                   StemSeparationResult& result, const ProgressCallback& progress,
                   const CancelCallback& cancelled) override;

    bool separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                  StemSeparationResult& result, const ProgressCallback& progress,
                                  const CancelCallback& cancelled) override;

    // The last failed separation's text; empty at construction and after a cancellation. The
    // helper's job reports it on its error line.
    juce::String lastError;

private:
    // The one pipeline of both separations. consumable is the source itself when the call may take
    // its memory over (nullptr when the caller keeps it): it is then left empty once the mix is
    // made.
    bool separateSource (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                         juce::AudioBuffer<float>* consumable, StemSeparationResult& result,
                         const ProgressCallback& progress, const CancelCallback& cancelled);
    bool beginSeparation (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                          const ProgressCallback& progress, const CancelCallback& cancelled,
                          juce::String& error, int& outFrames);
    void buildModelMix (const juce::AudioBuffer<float>& source, double sourceSampleRate, int outFrames,
                        juce::AudioBuffer<float>& mix) const;
    juce::AudioBuffer<float> takeModelMix (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                           int outFrames, juce::AudioBuffer<float>* consumable) const;
    bool separateModelMix (juce::AudioBuffer<float>& mix, std::vector<juce::AudioBuffer<float>>& sources,
                           const ProgressCallback& progress, const CancelCallback& cancelled,
                           juce::String& error);
    static void assignSamplerStems (std::vector<juce::AudioBuffer<float>>& sources, StemSeparationResult& result);

    // The model and what it runs on (the thread count goes to the engine with the files); the files
    // are kept here too, for isAvailable.
    std::unique_ptr<SegmentInference> inference;
    juce::File runtimeFolder;
    juce::File modelXmlFile;
    juce::File modelBinFile;
    juce::String modelDigest1;
    juce::String modelDigest2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemucsOpenVinoBackend)
};
}
