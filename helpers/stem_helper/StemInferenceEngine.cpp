/*
 * Turns a pair of model files into one ready infer request and runs audio segments through it.
 * ensureLoaded loads the runtime library, accepts only the expected version and hands over to
 * loadModel, which reads the model, identifies its ports, checks the geometry, compiles, reads the
 * precision back and binds the inputs. runSegment then lets the caller fill the bound buffers,
 * infers, and lends out the output data. Both hold the same mutex, and a failed model load is
 * undone by releaseEverything so that a later call can start again.
 */
#include "StemInferenceEngine.h"

#include "ModelFileDiagnosis.h"
#include "StemStft.h"

#include <limits>
#include <utility>

namespace StemSeparation
{
namespace
{
// The geometry checkGeometry demands of a model; the output shapes it expects are worked out from
// the same values.
constexpr int expectedChannels = 2;
constexpr int expectedSources = 4;
constexpr int expectedFrequencyBins = 2048;
constexpr int transformHop = 1024;   // the pipeline's short-time transform

// Formats a shape for error texts: the dimensions 1, 8 and 44100 become "[1, 8, 44100]", and an
// empty list becomes "[]".
juce::String describeDims (const std::vector<int64_t>& dims)
{
    juce::StringArray parts;

    for (auto dim : dims)
        parts.add (juce::String (dim));

    return "[" + parts.joinIntoString (", ") + "]";
}
}

// What readPort learns about one port, held as plain copies so that no runtime handle has to
// outlive that call.
struct StemInferenceEngine::Port
{
    juce::String name;
    std::vector<int64_t> dims;
    bool fixedShape = false;   // the runtime gave its dimensions: a model exported with variable sizes has none
    OvC::ElementType elementType = -1;
};

StemInferenceEngine::~StemInferenceEngine()
{
    // Members are destroyed only after this body has run, so the function table in api can still
    // be used here.
    releaseEverything();
}

bool StemInferenceEngine::ensureLoaded (const juce::File& runtimeFolder, const juce::File& modelXmlFile,
                                        const juce::File& modelBinFile, int threadCount, juce::String& error)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (loaded)
        return true;

    if (! api.load (runtimeFolder, error))
        return false;

    OvC::Version version;

    // If this call fails on a first load, runtimeVersion is still empty and the check below
    // refuses the runtime.
    if (api.ov_get_openvino_version (&version) == OvC::ok)
    {
        // The text is copied because the build number belongs to the version structure, which is
        // freed next.
        runtimeVersion = version.buildNumber != nullptr ? juce::String::fromUTF8 (version.buildNumber)
                                                        : juce::String ("unknown");
        api.ov_version_free (&version);
    }

    // Matches anywhere in the text, so a build number such as "2024.6.0-123" passes, while
    // "unknown" does not.
    if (! runtimeVersion.contains ("2024.6"))
    {
        error = "unexpected OpenVINO runtime version: " + runtimeVersion;
        return false;
    }

    // No runtime object exists yet at this point, so this failure, like those above, can return
    // without releasing anything.
    if (! modelXmlFile.existsAsFile() || ! modelBinFile.existsAsFile())
    {
        error = "Demucs model files missing at " + modelXmlFile.getFullPathName();
        return false;
    }

    // From here on the runtime holds objects of ours: a failure frees them all.
    if (! loadModel (modelXmlFile, modelBinFile, threadCount, error))
    {
        releaseEverything();
        return false;
    }

    loaded = true;
    return true;
}

// Stops at the first step that fails and leaves whatever it has created in the members;
// ensureLoaded then frees it. Each step uses results of earlier ones, so their order is fixed.
bool StemInferenceEngine::loadModel (const juce::File& modelXmlFile, const juce::File& modelBinFile,
                                     int threadCount, juce::String& error)
{
    if (api.ov_core_create (&core) != OvC::ok || core == nullptr)
    {
        error = "ov_core_create failed";
        return false;
    }

    const auto xmlPath = modelXmlFile.getFullPathName();

    // The temporary string holding the weights path lives until the call returns, so its raw
    // pointer stays valid throughout.
    if (api.ov_core_read_model (core, xmlPath.toRawUTF8(), modelBinFile.getFullPathName().toRawUTF8(), &model)
            != OvC::ok
        || model == nullptr)
    {
        // Which file is at fault, when the files show it; otherwise what the runtime said.
        const auto diagnosis = ModelFileDiagnosis::describe (modelXmlFile, modelBinFile);
        // replaceCharacters swaps the carriage return and the line feed for a space each, which
        // keeps the runtime's message on one line.
        error = "ov_core_read_model failed for " + xmlPath + ": "
              + (diagnosis.isNotEmpty() ? diagnosis : lastRuntimeError().replaceCharacters ("\r\n", "  ").trim());
        return false;
    }

    // checkGeometry reads the signature and output dimensions that identifyPorts fills, and the
    // precision can be read back only from a compiled model. Evaluation stops at the first false,
    // so error holds the message of the step that failed.
    if (! identifyPorts (error) || ! checkGeometry (error) || ! compile (threadCount, error)
        || ! checkCompiledPrecision (error))
        return false;

    if (api.ov_compiled_model_create_infer_request (compiledModel, &inferRequest) != OvC::ok
        || inferRequest == nullptr)
    {
        error = "ov_compiled_model_create_infer_request failed";
        return false;
    }

    // Comes last because it needs the infer request, and because it sizes its buffers from a
    // signature that checkGeometry has accepted.
    if (! bindInputs())
    {
        error = "failed to create or bind the input tensors";
        return false;
    }

    return true;
}

// Tells the ports apart by rank alone: four dimensions mean spectral, three mean waveform, so the
// order in which the model lists them does not matter. Two inputs of the same rank leave the other
// index at -1, and the model is refused. The names are kept for the signature but decide nothing.
bool StemInferenceEngine::identifyPorts (juce::String& error)
{
    // A retry after a failed load reads every port afresh.
    signature = {};
    spectralInputIndex = waveformInputIndex = spectralOutputIndex = waveformOutputIndex = -1;
    spectralOutputDims.clear();
    waveformOutputDims.clear();
    modelSegmentSamples = 0;

    // Starting at zero means that a count left unwritten by a failed call is refused by the
    // comparison below.
    size_t inputs = 0, outputs = 0;
    api.ov_model_inputs_size (model, &inputs);
    api.ov_model_outputs_size (model, &outputs);

    if (inputs != 2 || outputs != 2)
    {
        error = "unexpected model port counts: " + juce::String ((juce::uint64) inputs) + " inputs, "
              + juce::String ((juce::uint64) outputs) + " outputs";
        return false;
    }

    for (size_t index = 0; index < 2; ++index)
    {
        Port port;

        if (! readPort (true, index, port) || port.elementType != OvC::elementF32)
        {
            error = "failed to read input port " + juce::String ((int) index) + " or it is not f32";
            return false;
        }

        if (! port.fixedShape)
        {
            error = "model input port " + juce::String ((int) index) + " (" + port.name
                  + ") has no fixed shape: the model must be exported with fixed input sizes";
            return false;
        }

        if (port.dims.size() == 4)
        {
            spectralInputIndex = (int32_t) index;
            signature.spectralInputName = port.name;
            // The spectral layout is [1, 2C, F, T], so the bins stand at position 2 and the frames
            // at position 3.
            signature.frequencyBins = (int32_t) port.dims[2];
            signature.timeFrames = (int32_t) port.dims[3];
        }
        else if (port.dims.size() == 3)
        {
            waveformInputIndex = (int32_t) index;
            signature.waveformInputName = port.name;
            signature.channels = (int32_t) port.dims[1];
            signature.segmentSamples = (int32_t) port.dims[2];
            // Kept in 64 bits because the cast above can wrap: a length of 4295011396 would become
            // 44100 in the signature and look plausible. checkGeometry tests this wide value
            // before it relies on the narrow one.
            modelSegmentSamples = port.dims[2];
        }
    }

    if (spectralInputIndex < 0 || waveformInputIndex < 0)
    {
        error = "could not identify the spectral and waveform inputs by rank";
        return false;
    }

    // Runs after the inputs because the number of sources is derived from signature.channels,
    // which the waveform input has just supplied.
    for (size_t index = 0; index < 2; ++index)
    {
        Port port;

        if (! readPort (false, index, port) || port.elementType != OvC::elementF32)
        {
            error = "failed to read output port " + juce::String ((int) index) + " or it is not f32";
            return false;
        }

        if (! port.fixedShape)
        {
            error = "model output port " + juce::String ((int) index) + " (" + port.name
                  + ") has no fixed shape: the model must be exported with fixed input sizes";
            return false;
        }

        if (port.dims.size() == 3)
        {
            waveformOutputIndex = (int32_t) index;
            signature.waveformOutputName = port.name;
            // Sources and channels share one dimension: 8 rows with 2 channels give 4 sources. The
            // divisor is at least 1, so a model that claims 0 channels causes no division by zero
            // here and is refused later for its channel count.
            signature.sources = (int32_t) (port.dims[1] / (signature.channels < 2 ? 1 : signature.channels));
            waveformOutputDims = port.dims;
        }
        else if (port.dims.size() == 4)
        {
            spectralOutputIndex = (int32_t) index;
            signature.spectralOutputName = port.name;
            spectralOutputDims = port.dims;
        }
    }

    if (spectralOutputIndex < 0 || waveformOutputIndex < 0)
    {
        error = "could not identify the spectral and waveform outputs by rank";
        return false;
    }

    return true;
}

// Goes from limits to signature to complete output shapes. The length limits come first because
// everything after them uses the 32-bit segment length, which is exact only once they hold. It
// needs the values identifyPorts has stored and changes none of them.
bool StemInferenceEngine::checkGeometry (juce::String& error) const
{
    // A segment of fewer than 2 samples cannot be cut into overlapping segments. The runtime counts
    // in 64 bits and the pipeline in 32: every sample of a segment's waveform output must be
    // countable, or the output would be misread.
    if (modelSegmentSamples < 2)
    {
        error = "model segment length of " + juce::String (modelSegmentSamples) + " samples is below 2";
        return false;
    }

    int64_t outputSamples = 0;

    // With 8 rows, a segment of 268435455 samples gives 2147483640 and passes; one sample more
    // gives 2147483648 and is refused. The overflow check covers products too large even for 64
    // bits, and the segment length is tested on its own because a row count of 0 would make any
    // product small.
    if (modelSegmentSamples > std::numeric_limits<int32_t>::max()
        || __builtin_mul_overflow (waveformOutputDims[1], waveformOutputDims[2], &outputSamples)
        || outputSamples > std::numeric_limits<int32_t>::max())
    {
        error = "model segment length of " + juce::String (modelSegmentSamples)
              + " samples gives an output of more than 2147483647 samples";
        return false;
    }

    // What differs, in words, after the model's own description.
    const auto expectedFrames = StemDsp::StemStft::framesForLength (signature.segmentSamples, transformHop);
    // Differences are collected instead of returned one by one, so a single message names all that
    // do not fit.
    juce::StringArray differences;

    if (signature.channels != expectedChannels)
        differences.add (juce::String (signature.channels) + " audio channels where " + juce::String (expectedChannels) + " are needed");

    if (signature.sources != expectedSources)
        differences.add (juce::String (signature.sources) + " sources where " + juce::String (expectedSources) + " are needed");

    if (signature.frequencyBins != expectedFrequencyBins)
        differences.add (juce::String (signature.frequencyBins) + " frequency bins where " + juce::String (expectedFrequencyBins)
                         + " are needed");

    if (signature.timeFrames != expectedFrames)
        differences.add (juce::String (signature.timeFrames) + " time frames where its segment of "
                         + juce::String (signature.segmentSamples) + " samples needs " + juce::String (expectedFrames));

    if (! differences.isEmpty())
    {
        error = "model geometry mismatch: " + signature.describe() + "; it has " + differences.joinIntoString (", ");
        return false;
    }

    // The pipeline reads every source's spectrum and waveform out of the outputs: they must hold
    // exactly that, or it would read past their ends.
    const std::vector<int64_t> spectralExpected { 1, expectedSources * 2 * expectedChannels,
                                                  expectedFrequencyBins, signature.timeFrames };
    // 4 sources of 2 channels make 8 rows here, against 4 * 2 * 2 = 16 in the spectral shape,
    // which has two rows for each channel.
    const std::vector<int64_t> waveformExpected { 1, expectedSources * expectedChannels,
                                                  signature.segmentSamples };

    // Whole shapes are compared, so an output whose first dimension is not 1 is refused here too,
    // although no earlier check looks at it.
    if (spectralOutputDims != spectralExpected || waveformOutputDims != waveformExpected)
    {
        error = "model output geometry mismatch: spectral output " + describeDims (spectralOutputDims)
              + ", waveform output " + describeDims (waveformOutputDims) + ", expected "
              + describeDims (spectralExpected) + " and " + describeDims (waveformExpected);
        return false;
    }

    return true;
}

// Asks for the thread count and the precision first, then for the precision alone. If both
// attempts fail, the error carries both runtime messages, the first one before the slash.
bool StemInferenceEngine::compile (int threadCount, juce::String& error)
{
    // A count of zero or below is raised to 1. The runtime takes property values as text, hence
    // the string.
    const auto threads = juce::String (threadCount < 2 ? 1 : threadCount);

    // The 4 counts keys and values together, two for each property; the retry passes one property
    // and therefore 2.
    if (api.ov_core_compile_model (core, model, "CPU", 4, &compiledModel, "INFERENCE_NUM_THREADS",
                                   threads.toRawUTF8(), "INFERENCE_PRECISION_HINT", inferencePrecision)
            == OvC::ok
        && compiledModel != nullptr)
        return true;

    // Some runtimes refuse the thread property; the precision is the one that matters.
    const auto firstError = lastRuntimeError();
    // Cleared so that nothing left by the first attempt can pass for the result of the second. The
    // first message was fetched before this because the next call may replace it.
    compiledModel = nullptr;

    if (api.ov_core_compile_model (core, model, "CPU", 2, &compiledModel, "INFERENCE_PRECISION_HINT",
                                   inferencePrecision)
            == OvC::ok
        && compiledModel != nullptr)
        return true;

    compiledModel = nullptr;
    error = "ov_core_compile_model failed for CPU at " + juce::String (inferencePrecision) + ": " + firstError
          + " / " + lastRuntimeError();
    return false;
}

// The precision given to compile is a hint, so success there does not prove it was followed. This
// asks the compiled model which value it holds and accepts only the exact text "f32"; a model that
// reports "f16" is refused, and so is one whose property cannot be read.
bool StemInferenceEngine::checkCompiledPrecision (juce::String& error)
{
    char* value = nullptr;
    juce::String precision;

    if (api.ov_compiled_model_get_property (compiledModel, "INFERENCE_PRECISION_HINT", &value) == OvC::ok
        && value != nullptr)
    {
        const auto text = juce::String::fromUTF8 (value);
        // text is a copy, so the runtime's string can be freed before the comparison, whichever
        // way that goes.
        api.ov_free (value);

        if (text == inferencePrecision)
            return true;

        precision = text;
    }
    else
    {
        precision = "an unreadable precision (" + lastRuntimeError() + ")";
    }

    error = "OpenVINO compiled the model at " + precision + ", expected " + juce::String (inferencePrecision);
    return false;
}

// Sizes both buffers before wrapping them, because each tensor keeps the address of its vector's
// storage. Once bound, the vectors must not be resized or reassigned while the tensors exist, or
// the runtime would read freed memory. On false, a tensor already made stays in its member for
// releaseEverything.
bool StemInferenceEngine::bindInputs()
{
    const auto channels = (size_t) signature.channels;
    // With 2 channels, 2048 bins and, say, 336 frames this is 2 * 2 * 2048 * 336 = 2752512 floats.
    // The factors are widened to size_t first, so the product is not formed in 32 bits.
    spectralInput.assign (2 * channels * (size_t) signature.frequencyBins * (size_t) signature.timeFrames, 0.0f);
    waveformInput.assign (channels * (size_t) signature.segmentSamples, 0.0f);

    spectralInputTensor = createTensor (spectralInput, { 1, 2 * signature.channels, signature.frequencyBins,
                                                         signature.timeFrames });

    if (spectralInputTensor == nullptr)
        return false;

    waveformInputTensor = createTensor (waveformInput, { 1, signature.channels, signature.segmentSamples });

    // The indices found by identifyPorts are used rather than a fixed 0 and 1, as a model may list
    // its waveform input first.
    return waveformInputTensor != nullptr
        && api.ov_infer_request_set_input_tensor_by_index (inferRequest, (size_t) spectralInputIndex,
                                                           spectralInputTensor) == OvC::ok
        && api.ov_infer_request_set_input_tensor_by_index (inferRequest, (size_t) waveformInputIndex,
                                                           waveformInputTensor) == OvC::ok;
}

// Wraps the buffer without copying it, so the buffer must outlive the tensor. The product of dims
// has to equal the number of floats in the buffer, which bindInputs ensures by building both from
// the same signature. The caller owns the returned tensor; null means failure.
OvC::Tensor* StemInferenceEngine::createTensor (std::vector<float>& buffer,
                                                std::initializer_list<int64_t> dims) const
{
    const std::vector<int64_t> dimensions (dims);
    OvC::Shape shape;

    if (api.ov_shape_create ((int64_t) dimensions.size(), dimensions.data(), &shape) != OvC::ok)
        return nullptr;

    OvC::Tensor* tensor = nullptr;

    // A failure does not return at once, because the shape below must be freed either way.
    if (api.ov_tensor_create_from_host_ptr (OvC::elementF32, shape, buffer.data(), &tensor) != OvC::ok)
        tensor = nullptr;

    api.ov_shape_free (&shape);
    return tensor;
}

// True means only that the port exists. An unreadable name leaves port.name empty, and an
// unreadable shape leaves fixedShape false, which identifyPorts turns into an error that names the
// port.
bool StemInferenceEngine::readPort (bool input, size_t index, Port& port) const
{
    OvC::OutputConstPort* handle = nullptr;
    const auto status = input ? api.ov_model_const_input_by_index (model, index, &handle)
                              : api.ov_model_const_output_by_index (model, index, &handle);

    if (status != OvC::ok || handle == nullptr)
        return false;

    char* name = nullptr;

    if (api.ov_port_get_any_name (handle, &name) == OvC::ok && name != nullptr)
    {
        port.name = juce::String::fromUTF8 (name);
        api.ov_free (name);
    }

    // The runtime gives a shape only when every dimension is fixed.
    OvC::Shape shape;

    if (api.ov_const_port_get_shape (handle, &shape) == OvC::ok)
    {
        // Rank 0 is a fixed shape without dimensions, so a null array is accepted for it;
        // identifyPorts then matches it to neither rank.
        port.fixedShape = shape.rank >= 0 && (shape.rank == 0 || shape.dims != nullptr);

        // The dimensions are copied because the runtime's array goes away with ov_shape_free.
        if (port.fixedShape)
            port.dims.assign (shape.dims, shape.dims + shape.rank);

        api.ov_shape_free (&shape);
    }

    api.ov_port_get_element_type (handle, &port.elementType);
    // Nothing returns between obtaining the handle and this line, so a new early exit above would
    // have to free the handle itself.
    api.ov_output_const_port_free (handle);
    return true;
}

// Fills, infers and consumes under one lock, so no other segment can overwrite the shared input
// buffers between the steps. Output tensors are fetched anew on each call and freed before it
// returns.
bool StemInferenceEngine::runSegment (const FillInputs& fill, const ConsumeOutputs& consume, juce::String& error)
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (! loaded)
    {
        error = "inference engine not loaded";
        return false;
    }

    // These are the very buffers the bound tensors point at, so what fill writes is what the next
    // inference reads, with no copy in between. Values that fill does not write remain from the
    // previous segment.
    fill (spectralInput.data(), waveformInput.data());

    if (api.ov_infer_request_infer (inferRequest) != OvC::ok)
    {
        error = "ov_infer_request_infer failed";
        return false;
    }

    // All four start null, so the code below can tell from the pointers alone what was obtained
    // and what has to be freed.
    OvC::Tensor* spectralOutput = nullptr;
    OvC::Tensor* waveformOutput = nullptr;
    void* spectralData = nullptr;
    void* waveformData = nullptr;

    if (api.ov_infer_request_get_output_tensor_by_index (inferRequest, (size_t) spectralOutputIndex, &spectralOutput)
            == OvC::ok
        && spectralOutput != nullptr)
        api.ov_tensor_data (spectralOutput, &spectralData);
    else
        spectralOutput = nullptr;

    if (api.ov_infer_request_get_output_tensor_by_index (inferRequest, (size_t) waveformOutputIndex, &waveformOutput)
            == OvC::ok
        && waveformOutput != nullptr)
        api.ov_tensor_data (waveformOutput, &waveformData);
    else
        waveformOutput = nullptr;

    // consume runs only with both outputs at hand. A missing one does not return here, since the
    // other handle may still need freeing.
    const bool consumed = spectralData != nullptr && waveformData != nullptr;

    // The data belongs to the output tensors, so consume has to finish before they are freed
    // below.
    if (consumed)
        consume (static_cast<const float*> (spectralData), static_cast<const float*> (waveformData));

    if (spectralOutput != nullptr)
        api.ov_tensor_free (spectralOutput);

    if (waveformOutput != nullptr)
        api.ov_tensor_free (waveformOutput);

    if (! consumed)
        error = "failed to read the output tensors";

    return consumed;
}

// Frees the tensors first and the core last, against the order of creation. std::exchange clears
// each member as it is freed, so a second call, or one after a partial load, skips what is not
// there. Taking the mutex here would deadlock, because ensureLoaded calls this while holding it.
void StemInferenceEngine::releaseEverything()
{
    if (spectralInputTensor != nullptr)
        api.ov_tensor_free (std::exchange (spectralInputTensor, nullptr));

    if (waveformInputTensor != nullptr)
        api.ov_tensor_free (std::exchange (waveformInputTensor, nullptr));

    if (inferRequest != nullptr)
        api.ov_infer_request_free (std::exchange (inferRequest, nullptr));

    if (compiledModel != nullptr)
        api.ov_compiled_model_free (std::exchange (compiledModel, nullptr));

    if (model != nullptr)
        api.ov_model_free (std::exchange (model, nullptr));

    if (core != nullptr)
        api.ov_core_free (std::exchange (core, nullptr));

    // From now on runSegment refuses to run, and the next ensureLoaded builds everything again.
    loaded = false;
}

// Copies the runtime's last message and frees the original. A fixed text replaces a null message,
// so the errors built from it still say something.
juce::String StemInferenceEngine::lastRuntimeError() const
{
    if (const char* message = api.ov_get_last_err_msg())
    {
        const auto text = juce::String::fromUTF8 (message);
        api.ov_free (message);
        return text;
    }

    return "no OpenVINO message";
}
}
