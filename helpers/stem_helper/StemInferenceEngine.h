#pragma once

#include "ModelSignature.h"
#include "OpenVinoCApi.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

namespace StemSeparation
{
// The separation model compiled by the inference runtime, run one segment at a time. It loads the
// runtime through OpenVinoCApi, checks its version, recognises the model's two inputs and two
// outputs by rank, checks their geometry against what the separation pipeline sends and reads,
// compiles for the CPU at 32-bit float and keeps one infer request whose inputs are bound once to
// buffers the engine owns; a segment then allocates nothing but two output tensor handles.
//
// One per process, shared through juce::SharedResourcePointer by every backend. ensureLoaded and
// runSegment hold the engine's mutex from start to end, so one segment runs at a time; fill and
// consume run on the caller's thread inside that lock and must not call back into the engine.
class StemInferenceEngine
{
public:
    // fill writes one segment into the input buffers in place: spectral [2C, F, T], waveform [C, L].
    using FillInputs = std::function<void (float* spectralInput, float* waveformInput)>;
    // consume reads the outputs, valid only during the call: spectral [S, 2C, F, T], waveform [S, C, L].
    using ConsumeOutputs = std::function<void (const float* spectralOutput, const float* waveformOutput)>;

    StemInferenceEngine() = default;
    ~StemInferenceEngine();

    // Makes the engine ready to run segments, unless it already is (the arguments are then not
    // looked at). False with the failure in error; the engine is then left unloaded with every
    // runtime object freed, and the next call starts again from the version check.
    bool ensureLoaded (const juce::File& runtimeFolder, const juce::File& modelXmlFile,
                       const juce::File& modelBinFile, int threadCount, juce::String& error);

    // One inference: fill, run, consume. A failed inference leaves the engine loaded.
    bool runSegment (const FillInputs& fill, const ConsumeOutputs& consume, juce::String& error);

    // Frees the runtime objects and marks the engine unloaded; the library, the buffers, the
    // signature and the version text stay. Takes no lock: never while another thread uses the engine.
    void releaseEverything();

    // The loaded model's geometry and the runtime's build number ("unknown" when it gave none);
    // read them on the thread that loaded the engine, after ensureLoaded.
    const ModelSignature& getSignature() const noexcept { return signature; }
    const juce::String& getRuntimeVersion() const noexcept { return runtimeVersion; }
    bool isLoaded() const noexcept { return loaded; }

    // The precision the model is compiled at and read back at.
    static constexpr const char* inferencePrecision = "f32";

private:
    struct Port;

    bool loadModel (const juce::File& modelXmlFile, const juce::File& modelBinFile, int threadCount,
                    juce::String& error);
    bool identifyPorts (juce::String& error);
    bool checkGeometry (juce::String& error) const;
    bool compile (int threadCount, juce::String& error);
    bool checkCompiledPrecision (juce::String& error);
    bool bindInputs();
    // False when the runtime gives no such port; its dimensions are read only when they are fixed.
    bool readPort (bool input, size_t index, Port& port) const;
    OvC::Tensor* createTensor (std::vector<float>& buffer, std::initializer_list<int64_t> dims) const;
    juce::String lastRuntimeError() const;

    OpenVinoCApi api;
    std::mutex mutex;

    OvC::Core* core = nullptr;
    OvC::Model* model = nullptr;
    OvC::CompiledModel* compiledModel = nullptr;
    OvC::InferRequest* inferRequest = nullptr;
    OvC::Tensor* spectralInputTensor = nullptr;
    OvC::Tensor* waveformInputTensor = nullptr;

    std::vector<float> spectralInput;
    std::vector<float> waveformInput;

    ModelSignature signature;
    int32_t spectralInputIndex = -1, waveformInputIndex = -1;
    int32_t spectralOutputIndex = -1, waveformOutputIndex = -1;

    // The outputs' dimensions, checked against the geometry the pipeline reads.
    std::vector<int64_t> spectralOutputDims, waveformOutputDims;
    int64_t modelSegmentSamples = 0;   // the waveform input's length before narrowing

    juce::String runtimeVersion;
    bool loaded = false;

    JUCE_DECLARE_NON_COPYABLE (StemInferenceEngine)
};
}
