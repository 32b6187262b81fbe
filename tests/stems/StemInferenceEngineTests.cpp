#include "StemEngineTestKit.h"

#include "stem_helper/StemInferenceEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using StemSeparation::StemInferenceEngine;
using namespace StemEngineTestKit;

namespace
{
constexpr size_t spectralChannels = 4, bins = 2048, sources = 4;

class StemInferenceEngineTest : public ::testing::Test
{
protected:
    // Runs after a failed ASSERT too, so the faults one test asks for do not reach the next.
    void TearDown() override { setStandInFaults (""); }

    bool loadBandSplit (const juce::File& runtime = realRuntimeFolder(), int threads = 2,
                        const juce::String& model = "band_split_short")
    {
        return engine.ensureLoaded (runtime, modelXml (model), modelBin (model), threads, error);
    }

    // The loaded model's segment length and frames.
    size_t segment() const { return (size_t) engine.getSignature().segmentSamples; }
    size_t frames() const { return (size_t) engine.getSignature().timeFrames; }

    // One segment of random input; the outputs are copied out of the engine's call.
    bool runRandomSegment (unsigned seed)
    {
        // A fixed seed repeats the same noise on each run, while another seed gives a segment that
        // cannot be mistaken for it.
        std::mt19937 random (seed);
        std::normal_distribution<float> noise;
        spectralIn.resize (spectralChannels * bins * frames());
        waveformIn.resize (2 * segment());

        for (auto& value : spectralIn)
            value = noise (random);

        for (auto& value : waveformIn)
            value = noise (random);

        // The engine lends its own buffers to two callbacks: the first fills the inputs, the
        // second sees the outputs. When the call fails before the second one, the copies still
        // hold the previous segment, so callers check the result first.
        return engine.runSegment (
            [this] (float* spectral, float* waveform)
            {
                std::copy (spectralIn.begin(), spectralIn.end(), spectral);
                std::copy (waveformIn.begin(), waveformIn.end(), waveform);
            },
            [this] (const float* spectral, const float* waveform)
            {
                spectralOut.assign (spectral, spectral + sources * spectralChannels * bins * frames());
                waveformOut.assign (waveform, waveform + sources * 2 * segment());
            },
            error);
    }

    // Each source's band of the input, zero elsewhere; zero waveforms.
    void expectBandSplitOutputs() const
    {
        const auto frameCount = frames();
        // The loops below index by these sizes, so a wrong size has to stop here. The ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_EQ (spectralOut.size(), sources * spectralChannels * bins * frameCount);
        // Mismatches are counted and reported once; the short model alone has 4 x 4 x 2048 x 44 =
        // 1,441,792 values to compare.
        int wrong = 0;

        for (size_t source = 0; source < sources; ++source)
        {
            const auto band = bandSplitBands[source];

            for (size_t channel = 0; channel < spectralChannels; ++channel)
                for (size_t bin = 0; bin < bins; ++bin)
                    for (size_t frame = 0; frame < frameCount; ++frame)
                    {
                        // Frames run fastest, then bins, then channels. With 44 frames, channel 1,
                        // bin 2, frame 3 is at (1 x 2048 + 2) x 44 + 3 = 90203.
                        const auto in = spectralIn[(channel * bins + bin) * frameCount + frame];
                        // The output folds source and channel into one axis of 16: source 2,
                        // channel 1 is row 2 x 4 + 1 = 9.
                        const auto out = spectralOut[((source * spectralChannels + channel) * bins + bin) * frameCount + frame];
                        // The band includes firstBin and excludes endBin. The comparison is exact,
                        // since the model passes these values through unchanged.
                        const auto expected = bin >= (size_t) band.firstBin && bin < (size_t) band.endBin ? in : 0.0f;
                        wrong += out != expected ? 1 : 0;
                    }
        }

        EXPECT_EQ (wrong, 0) << "spectral values off their source's band";
        EXPECT_EQ (std::count (waveformOut.begin(), waveformOut.end(), 0.0f), (std::ptrdiff_t) waveformOut.size());
    }

    StemInferenceEngine engine;
    juce::String error;
    std::vector<float> spectralIn, waveformIn, spectralOut, waveformOut;
};

TEST_F (StemInferenceEngineTest, LoadsTheBandSplitModelOnTheRealRuntime)
{
    ASSERT_TRUE (loadBandSplit()) << error;
    EXPECT_TRUE (engine.isLoaded());
    EXPECT_TRUE (engine.getRuntimeVersion().startsWith ("2024.6.0-")) << engine.getRuntimeVersion();

    const auto& signature = engine.getSignature();
    EXPECT_EQ (signature.segmentSamples, (int) shortSegment);
    EXPECT_EQ (signature.channels, 2);
    EXPECT_EQ (signature.frequencyBins, (int) bins);
    EXPECT_EQ (signature.timeFrames, (int) shortFrames);
    EXPECT_EQ (signature.sources, (int) sources);
    EXPECT_EQ (signature.describe(), "inputs [spectral spec 4x2048x44, waveform wave 2x44100] "
                                     "outputs [spectral_sources, waveform_sources] sources 4");
}

TEST_F (StemInferenceEngineTest, OneSegmentGivesWhatTheModelDefines)
{
    ASSERT_TRUE (loadBandSplit()) << error;
    ASSERT_TRUE (runRandomSegment (1)) << error;
    expectBandSplitOutputs();
}

// At 343980 samples and 336 frames the spectral output grows to 16 x 2048 x 336 = 11,010,048
// values, all compared.
TEST_F (StemInferenceEngineTest, TheSeparationModelsOwnSegmentLengthPassesItsChecks)
{
    ASSERT_TRUE (loadBandSplit (realRuntimeFolder(), 2, "band_split_full")) << error;
    EXPECT_EQ (engine.getSignature().describe(), "inputs [spectral spec 4x2048x336, waveform wave 2x343980] "
                                                 "outputs [spectral_sources, waveform_sources] sources 4");
    ASSERT_TRUE (runRandomSegment (10)) << error;
    expectBandSplitOutputs();
}

TEST_F (StemInferenceEngineTest, EverySegmentReadsTheBuffersItsFillWrote)
{
    ASSERT_TRUE (loadBandSplit()) << error;

    // Each seed brings new noise to the same loaded engine, so a segment computed from the
    // previous one's buffers would show as wrong values.
    for (unsigned seed = 2; seed < 5; ++seed)
    {
        ASSERT_TRUE (runRandomSegment (seed)) << error;
        expectBandSplitOutputs();
    }
}

TEST_F (StemInferenceEngineTest, ALoadedEngineKeepsItsModel)
{
    ASSERT_TRUE (loadBandSplit()) << error;

    // Neither the runtime folder nor this model could be loaded, so success shows that a loaded
    // engine returns before it looks at its arguments.
    EXPECT_TRUE (engine.ensureLoaded (juce::File(), modelXml ("three_channels"), modelBin ("three_channels"), 2, error));
    EXPECT_EQ (engine.getSignature().channels, 2);
    ASSERT_TRUE (runRandomSegment (5)) << error;
    expectBandSplitOutputs();
}

TEST_F (StemInferenceEngineTest, AFailedLoadLeavesNothingThatStopsTheNext)
{
    // This model is refused only after the runtime and the model have been read, so the same
    // engine object has partial work to drop before the next load.
    EXPECT_FALSE (engine.ensureLoaded (realRuntimeFolder(), modelXml ("two_spectral_outputs"),
                                       modelBin ("two_spectral_outputs"), 2, error));
    EXPECT_FALSE (engine.isLoaded());

    ASSERT_TRUE (loadBandSplit()) << error;
    ASSERT_TRUE (runRandomSegment (6)) << error;
    expectBandSplitOutputs();
}

TEST_F (StemInferenceEngineTest, AReleasedEngineLoadsAgain)
{
    ASSERT_TRUE (loadBandSplit()) << error;
    engine.releaseEverything();
    EXPECT_FALSE (engine.isLoaded());
    EXPECT_FALSE (runRandomSegment (7));
    EXPECT_EQ (error, "inference engine not loaded");

    ASSERT_TRUE (loadBandSplit()) << error;
    ASSERT_TRUE (runRandomSegment (8)) << error;
    expectBandSplitOutputs();
}

TEST_F (StemInferenceEngineTest, CompilesWithTheThreadCountAndTheFloatPrecision)
{
    // Counts below 1 are raised to 1. The 4 is the number of property texts handed over: two names
    // and their two values.
    const struct
    {
        int threads;
        const char* compiles;
    } cases[] {
        { -3, "CPU 4 INFERENCE_NUM_THREADS=1 INFERENCE_PRECISION_HINT=f32" },
        { 0, "CPU 4 INFERENCE_NUM_THREADS=1 INFERENCE_PRECISION_HINT=f32" },
        { 1, "CPU 4 INFERENCE_NUM_THREADS=1 INFERENCE_PRECISION_HINT=f32" },
        { 2, "CPU 4 INFERENCE_NUM_THREADS=2 INFERENCE_PRECISION_HINT=f32" },
        { 6, "CPU 4 INFERENCE_NUM_THREADS=6 INFERENCE_PRECISION_HINT=f32" },
    };

    for (const auto& row : cases)
    {
        // A loaded engine does not compile again, so each row needs an engine of its own.
        StemInferenceEngine fresh;
        setStandInFaults ("");
        EXPECT_TRUE (fresh.ensureLoaded (standInFolder(), modelXml ("band_split_short"), modelBin ("band_split_short"),
                                         row.threads, error))
            << error;
        EXPECT_EQ (standInCompileLog(), row.compiles) << row.threads << " threads";
    }
}

TEST_F (StemInferenceEngineTest, ARuntimeThatRefusesTheThreadPropertyCompilesWithoutIt)
{
    // Has to be set before the load, because compiling is part of it.
    setStandInFaults ("compile-with-threads");

    ASSERT_TRUE (loadBandSplit (standInFolder(), 3)) << error;
    // The bar separates two attempts: the first with four property texts, the second with only the
    // precision name and value. The thread count is given up, the f32 precision is not.
    EXPECT_EQ (standInCompileLog(), "CPU 4 INFERENCE_NUM_THREADS=3 INFERENCE_PRECISION_HINT=f32"
                                    "|CPU 2 INFERENCE_PRECISION_HINT=f32");
    ASSERT_TRUE (runRandomSegment (9)) << error;
    expectBandSplitOutputs();
}
}
