#include "StemEngineTestKit.h"

#include "stem_helper/StemInferenceEngine.h"

#include <gtest/gtest.h>

using StemSeparation::StemInferenceEngine;
using namespace StemEngineTestKit;

namespace
{
// Every refusal of the binding and the engine, each made by a real wrong model or file, or by the
// stand-in runtime where the real one cannot be made to fail.
class StemInferenceFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (scratch.getChildFile ("garbage").createDirectory());
        // The file has the library's name, so the search for it succeeds and the failure comes
        // from the loader instead.
        ASSERT_TRUE (scratch.getChildFile ("garbage/libopenvino_c.so.2460").replaceWithText ("not a library"));
        // The tag is never closed, which the engine reports as a description cut short. A weights
        // file lies beside each broken description, so that the check for missing files does not
        // answer first.
        ASSERT_TRUE (scratch.getChildFile ("not_a_model.xml").replaceWithText ("<net name=\"broken\""));
        ASSERT_TRUE (scratch.getChildFile ("not_a_model.bin").replaceWithText ("weights"));

        // The band split whose weights lost their second half, and a description of something else.
        ASSERT_TRUE (modelXml ("band_split_short").copyFileTo (scratch.getChildFile ("cut_short.xml")));
        juce::MemoryBlock weights;
        ASSERT_TRUE (modelBin ("band_split_short").loadFileAsData (weights));
        // The description next to it is a whole copy, so only the weights can be at fault: they
        // hold half the bytes it counts on.
        ASSERT_TRUE (scratch.getChildFile ("cut_short.bin").replaceWithData (weights.getData(), weights.getSize() / 2));
        // This is well-formed XML with another first element, which separates a wrong document
        // from a damaged one.
        ASSERT_TRUE (scratch.getChildFile ("other_xml.xml").replaceWithText ("<playlist><entry/></playlist>"));
        ASSERT_TRUE (scratch.getChildFile ("plain_text.xml").replaceWithText ("not a model"));
        // Real weights, so the description is the only thing wrong.
        ASSERT_TRUE (modelBin ("band_split_short").copyFileTo (scratch.getChildFile ("plain_text.bin")));
        ASSERT_TRUE (modelBin ("band_split_short").copyFileTo (scratch.getChildFile ("other_xml.bin")));
    }

    // The fault setting lives outside the engine and the fixture, so it is reset even when an
    // ASSERT ends the test early.
    void TearDown() override { setStandInFaults (""); }

    const ScratchFolder scratchFolder;
    // Refers into scratchFolder and therefore has to stay declared after it: members are
    // initialised in the order of declaration.
    const juce::File& scratch = scratchFolder.folder;
};

enum class Runtime { real, standIn, standInWithoutTensorData, empty, garbage };
// How far a row goes before its failure: load fails in ensureLoaded, segment loads well and fails
// in runSegment, and segmentWithoutLoad calls runSegment on a new engine.
enum class Stage { load, segment, segmentWithoutLoad };

struct Case
{
    const char* name;
    Runtime runtime;
    const char* faults;
    const char* model;     // a made model, or a file of the scratch folder when it starts with '/'
    Stage stage;
    juce::String expected; // "<runtime>" and "<xml>" stand for those paths; a trailing '*' takes any ending
};

TEST_F (StemInferenceFailureTest, EveryFailureHasItsText)
{
    // The beginning shared by the geometry messages; each row adds the shapes it expects and the
    // one that does not fit.
    const juce::String geometry = "model geometry mismatch: inputs [spectral spec ";
    // The figures in the texts follow from the models. Four sources of four spectral channels need
    // 16 output channels, and four of two audio channels need 8, so a spectral output of 4 is one
    // source's worth. A segment of 2147483648 samples is one more than a signed 32-bit count can
    // hold. A refused compile shows two messages joined by a slash, because the engine tries with
    // four property texts and then with two.
    const Case cases[] {
        { "no library", Runtime::empty, "", "band_split_short", Stage::load,
          "OpenVINO runtime library not found at <runtime>" },
        { "loader refuses", Runtime::garbage, "", "band_split_short", Stage::load, "dlopen failed for <runtime>: *" },
        { "missing function", Runtime::standInWithoutTensorData, "", "band_split_short", Stage::load,
          "OpenVINO symbol ov_tensor_data missing from <runtime>" },
        { "runtime 2024.5", Runtime::standIn, "version-2024.5", "band_split_short", Stage::load,
          "unexpected OpenVINO runtime version: 2024.5.0-00000-stand-in" },
        { "version without number", Runtime::standIn, "version-without-number", "band_split_short", Stage::load,
          "unexpected OpenVINO runtime version: unknown" },
        { "no model files", Runtime::real, "", "/missing", Stage::load, "Demucs model files missing at <xml>" },
        { "no core", Runtime::standIn, "core-create", "band_split_short", Stage::load, "ov_core_create failed" },
        { "description cut short", Runtime::real, "", "/not_a_model", Stage::load,
          "ov_core_read_model failed for <xml>: not_a_model.xml stops before its end: it is cut short" },
        { "description not XML", Runtime::real, "", "/plain_text", Stage::load,
          "ov_core_read_model failed for <xml>: plain_text.xml is not XML" },
        { "description of something else", Runtime::real, "", "/other_xml", Stage::load,
          "ov_core_read_model failed for <xml>: other_xml.xml is not a model description (its first element is <playlist>, not <net>)" },
        { "weights cut short", Runtime::real, "", "/cut_short", Stage::load,
          "ov_core_read_model failed for <xml>: cut_short.bin holds *" },
        { "sizes not fixed", Runtime::real, "", "dynamic_shapes", Stage::load,
          "model input port 0 (spectral) has no fixed shape: the model must be exported with fixed input sizes" },
        { "three inputs", Runtime::real, "", "three_inputs", Stage::load,
          "unexpected model port counts: 3 inputs, 2 outputs" },
        { "f16 inputs", Runtime::real, "", "f16_graph", Stage::load, "failed to read input port 0 or it is not f32" },
        { "two rank-3 inputs", Runtime::real, "", "two_waveform_inputs", Stage::load,
          "could not identify the spectral and waveform inputs by rank" },
        { "f16 outputs", Runtime::real, "", "f16_outputs", Stage::load, "failed to read output port 0 or it is not f32" },
        { "two rank-4 outputs", Runtime::real, "", "two_spectral_outputs", Stage::load,
          "could not identify the spectral and waveform outputs by rank" },
        { "segment of one sample", Runtime::real, "", "one_sample_segment", Stage::load,
          "model segment length of 1 samples is below 2" },
        { "segment past 32 bits", Runtime::real, "", "huge_segment", Stage::load,
          "model segment length of 2147483648 samples gives an output of more than 2147483647 samples" },
        { "three channels", Runtime::real, "", "three_channels", Stage::load,
          geometry + "6x2048x44, waveform wave 3x44100] outputs [spectral_sources, waveform_sources] sources 4; it has 3 audio channels where 2 are needed" },
        { "three sources", Runtime::real, "", "three_sources", Stage::load,
          geometry + "4x2048x44, waveform wave 2x44100] outputs [spectral_sources, waveform_sources] sources 3; it has 3 sources where 4 are needed" },
        { "frames off by one", Runtime::real, "", "wrong_frames", Stage::load,
          geometry + "4x2048x45, waveform wave 2x44100] outputs [spectral_sources, waveform_sources] sources 4; "
          "it has 45 time frames where its segment of 44100 samples needs 44" },
        { "spectral output of one source", Runtime::real, "", "short_spectral_output", Stage::load,
          "model output geometry mismatch: spectral output [1, 4, 2048, 44], waveform output [1, 8, 44100], "
          "expected [1, 16, 2048, 44] and [1, 8, 44100]" },
        { "compile refused", Runtime::standIn, "compile", "band_split_short", Stage::load,
          "ov_core_compile_model failed for CPU at f32: stand-in: compile refused with 4 property texts"
          " / stand-in: compile refused with 2 property texts" },
        { "compile refused silently", Runtime::standIn, "compile,no-message", "band_split_short", Stage::load,
          "ov_core_compile_model failed for CPU at f32: no OpenVINO message / no OpenVINO message" },
        { "compiled at f16", Runtime::standIn, "precision-f16", "band_split_short", Stage::load,
          "OpenVINO compiled the model at f16, expected f32" },
        { "precision unreadable", Runtime::standIn, "precision-unreadable", "band_split_short", Stage::load,
          "OpenVINO compiled the model at an unreadable precision (stand-in: the precision cannot be read), expected f32" },
        { "no infer request", Runtime::standIn, "infer-request", "band_split_short", Stage::load,
          "ov_compiled_model_create_infer_request failed" },
        { "no waveform tensor", Runtime::standIn, "waveform-tensor", "band_split_short", Stage::load,
          "failed to create or bind the input tensors" },
        { "inputs not bound", Runtime::standIn, "bind", "band_split_short", Stage::load,
          "failed to create or bind the input tensors" },
        { "segment before load", Runtime::real, "", "band_split_short", Stage::segmentWithoutLoad,
          "inference engine not loaded" },
        { "inference fails", Runtime::standIn, "infer", "band_split_short", Stage::segment, "ov_infer_request_infer failed" },
        { "no waveform output", Runtime::standIn, "output-tensor", "band_split_short", Stage::segment,
          "failed to read the output tensors" },
        { "no output data", Runtime::standIn, "tensor-data", "band_split_short", Stage::segment,
          "failed to read the output tensors" },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        // The scratch folder itself serves as the empty runtime: the false library lies one level
        // down, in "garbage", where a search of the folder itself does not meet it.
        const auto runtime = row.runtime == Runtime::real                     ? realRuntimeFolder()
                           : row.runtime == Runtime::standIn                  ? standInFolder()
                           : row.runtime == Runtime::standInWithoutTensorData ? standInWithoutTensorDataFolder()
                           : row.runtime == Runtime::empty                    ? scratch
                                                                              : scratch.getChildFile ("garbage");
        const juce::String model (row.model);
        // "/cut_short" becomes cut_short.xml and cut_short.bin in the scratch folder. "/missing"
        // follows the same path to files that SetUp never writes.
        const auto xml = model.startsWith ("/") ? scratch.getChildFile (model.substring (1) + ".xml") : modelXml (model);
        const auto bin = model.startsWith ("/") ? scratch.getChildFile (model.substring (1) + ".bin") : modelBin (model);
        // Comes before the engine is used, since many faults strike during the load. Setting it on
        // each row also replaces the faults of the row before.
        setStandInFaults (row.faults);

        // A new engine for each row, so that neither a loaded model nor a failed load carries
        // over.
        StemInferenceEngine engine;
        juce::String error;
        bool succeeded = false;
        int consumed = 0;

        if (row.stage == Stage::load)
        {
            succeeded = engine.ensureLoaded (runtime, xml, bin, 2, error);
            // A refused load must not leave the engine claiming to be ready, however late in the
            // load it failed.
            EXPECT_FALSE (engine.isLoaded());
        }
        else
        {
            if (row.stage == Stage::segment)
            {
                // The fault of such a row must not disturb the load. If it does, the ASSERT ends
                // the whole test, including the rows still to come.
                ASSERT_TRUE (engine.ensureLoaded (runtime, xml, bin, 2, error)) << error;
            }

            // The fill callback writes nothing, because the values do not matter to a run that has
            // to fail. The other one counts its calls.
            succeeded = engine.runSegment ([] (float*, float*) {}, [&] (const float*, const float*) { ++consumed; }, error);
            EXPECT_EQ (engine.isLoaded(), row.stage == Stage::segment) << "a failed inference leaves the engine loaded";
            // Outputs of a failed run must not reach the caller, not even when the inference ran
            // and only reading its tensors failed.
            EXPECT_EQ (consumed, 0);
        }

        EXPECT_FALSE (succeeded);
        // The placeholder stands for the library file inside the runtime folder, not for the
        // folder. Paths go in first, so the comparison below sees the finished text.
        auto expected = row.expected.replace ("<runtime>", runtime.getChildFile ("libopenvino_c.so.2460").getFullPathName())
                            .replace ("<xml>", xml.getFullPathName());

        // Some endings come from the system's loader or depend on file sizes. "cut_short.bin holds
        // *" is cut to "cut_short.bin holds ", and the error must begin with that and go on for at
        // least one more character, so a message with its detail missing fails.
        if (expected.endsWithChar ('*'))
        {
            expected = expected.dropLastCharacters (1);
            EXPECT_TRUE (error.startsWith (expected) && error.length() > expected.length()) << error;
        }
        else
        {
            EXPECT_EQ (error, expected);
        }
    }
}
}
