/*
 * Drives the stem backend from its source checks through resampling, segmenting and progress to
 * the finished stems, with a plain function computing the stems where the runtime's inference
 * would. A test builds a rig, sets any failure or cancellation on it, calls the copying or the
 * consuming form once, then reads the stems, the progress values and lastError together. Progress
 * and the poll count pile up across calls, so each separation gets a rig of its own. The sources
 * are seeded noise or constants, which lets two runs be compared sample by sample.
 */
#include "StemTestModel.h"
#include "stem_helper/DemucsOpenVinoBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace StemSeparation;
using StemTesting::ModelFunctionInference;

namespace
{
    constexpr int segmentSamples = 1000;   // stride 750

    // Values lie in [-0.5, 0.5). The same channels, frames and seed give the same samples again,
    // which the comparisons between two rigs and the fixed thresholds rest on.
    juce::AudioBuffer<float> noise (int channels, int frames, int seed)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        return buffer;
    }

    // A backend over a model function, with the calls' progress and cancellation recorded.
    struct PipelineRig
    {
        explicit PipelineRig (StemTesting::ModelFunction model = StemTesting::referenceModel, int length = segmentSamples)
        {
            // The raw pointer is taken before the move, as owned is null afterwards. The backend
            // then owns the inference, so the pointer is good only while the backend lives.
            auto owned = std::make_unique<ModelFunctionInference> (length, std::move (model));
            inference = owned.get();
            backend = std::make_unique<DemucsOpenVinoBackend> (DemucsBackendConfig(), std::move (owned));
        }

        bool separate (const juce::AudioBuffer<float>& source, double rate)
        {
            return backend->separate (source, rate, result, progressCallback(), cancelCallback());
        }

        bool separateConsuming (juce::AudioBuffer<float>& source, double rate)
        {
            // The move only hands over a reference to the caller's own buffer, so a test can look
            // at that buffer afterwards to see whether the backend emptied it.
            return backend->separateConsumingSource (std::move (source), rate, result, progressCallback(), cancelCallback());
        }

        StemSeparationBackend::ProgressCallback progressCallback()
        {
            // The callback holds this, so a rig must stay where it is until the call returns.
            return [this] (int percent) { progress.push_back (percent); };
        }

        StemSeparationBackend::CancelCallback cancelCallback()
        {
            // True at one poll alone: with cancelAtPoll 3 the third call says cancel and the
            // fourth would say go on. A backend that missed the answer would run on and show more
            // progress than expected. The default of -1 is never met, since polls counts up from
            // 0.
            return [this] { return ++polls == cancelAtPoll; };
        }

        std::unique_ptr<DemucsOpenVinoBackend> backend;
        ModelFunctionInference* inference = nullptr;
        StemSeparationResult result;
        std::vector<int> progress;
        int polls = 0;
        int cancelAtPoll = -1;
    };

    // Compares exactly, without a tolerance, so both runs must do the same arithmetic in the same
    // order. A failed ASSERT leaves only this helper, and the calling test goes on.
    void expectSameStems (const StemSeparationResult& a, const StemSeparationResult& b)
    {
        for (auto [x, y] : { std::pair { &a.vocals, &b.vocals }, { &a.drums, &b.drums }, { &a.bass, &b.bass }, { &a.other, &b.other } })
        {
            ASSERT_EQ (x->getNumChannels(), y->getNumChannels());
            ASSERT_EQ (x->getNumSamples(), y->getNumSamples());
            for (int c = 0; c < x->getNumChannels(); ++c)
                for (int i = 0; i < x->getNumSamples(); ++i)
                    ASSERT_EQ (x->getSample (c, i), y->getSample (c, i)) << c << ", " << i;
        }
    }
}

TEST (DemucsPipeline, ProgressRunsOneValuePerSegmentBetween8And98)
{
    PipelineRig rig;
    ASSERT_TRUE (rig.separate (noise (2, 3000, 1), 44100.0)) << rig.backend->lastError;
    // 1 comes before the model is loaded, 4 after it, and 8 once the source is prepared. The
    // segment values fit 10 + 85 * done / segments, rounded down: for four segments 31.25, 52.5,
    // 73.75 and 95 give 31, 52, 73 and 95. 98 and 100 close the run.
    EXPECT_EQ (rig.progress, (std::vector<int> { 1, 4, 8, 31, 52, 73, 95, 98, 100 }));
    EXPECT_EQ (rig.inference->segmentsRun, 4);
    EXPECT_TRUE (rig.backend->lastError.isEmpty());
}

TEST (DemucsPipeline, SegmentsFollowTheStride)
{
    // A mix no longer than the stride sits in the middle of one zero-padded segment; a longer one
    // already needs two.
    struct Row { int frames, segments; };
    for (const auto& row : { Row { 2, 1 }, Row { 750, 1 }, Row { 751, 2 }, Row { 1000, 2 }, Row { 1501, 3 } })
    {
        PipelineRig rig;
        ASSERT_TRUE (rig.separate (noise (2, row.frames, 10), 44100.0)) << row.frames;
        // One segment for each stride of 750 begun: 1501 / 750 is just over 2, so 3 segments run,
        // while 1000 frames take 2 although they would fit the length of one.
        EXPECT_EQ (rig.inference->segmentsRun, row.segments) << row.frames;
        // The zero padding around a short mix must be cut off again: 2 frames in give 2 frames
        // out, not 1000.
        EXPECT_EQ (rig.result.other.getNumSamples(), row.frames);
    }
}

TEST (DemucsPipeline, StemsAre44k1StereoOfTheConvertedLength)
{
    // stemFrames is frames * 44100 / rate: 96000 at 48 kHz gives 88200, and 22050 at 22.05 kHz
    // doubles to 44100. The channel count of the source has no say in the two channels of a stem.
    struct Row { int channels, frames; double rate; int stemFrames; };
    for (const auto& row : { Row { 2, 96000, 48000.0, 88200 }, Row { 1, 4410, 44100.0, 4410 },
                             Row { 6, 22050, 22050.0, 44100 }, Row { 2, 500, 44100.0, 500 } })
    {
        PipelineRig rig;
        ASSERT_TRUE (rig.separate (noise (row.channels, row.frames, 2), row.rate)) << rig.backend->lastError;
        EXPECT_EQ (rig.result.sampleRate, 44100.0);
        for (const auto* stem : { &rig.result.vocals, &rig.result.drums, &rig.result.bass, &rig.result.other })
        {
            EXPECT_EQ (stem->getNumChannels(), 2);
            EXPECT_EQ (stem->getNumSamples(), row.stemFrames) << row.frames << " at " << row.rate;
        }
    }
}

TEST (DemucsPipeline, AMonoSourceSeparatesAsTheSameSignalOnBothChannels)
{
    // One channel of noise copied to both sides makes the stereo twin, so any difference in the
    // stems comes from how the backend widens a mono source.
    const auto mono = noise (1, 2500, 3);
    juce::AudioBuffer<float> stereo (2, 2500);
    stereo.copyFrom (0, 0, mono, 0, 0, 2500);
    stereo.copyFrom (1, 0, mono, 0, 0, 2500);

    PipelineRig fromMono, fromStereo;
    ASSERT_TRUE (fromMono.separate (mono, 44100.0));
    ASSERT_TRUE (fromStereo.separate (stereo, 44100.0));
    expectSameStems (fromMono.result, fromStereo.result);
}

TEST (DemucsPipeline, OnlyTheFirstTwoOfSixChannelsAreSeparated)
{
    auto six = noise (6, 2500, 4);
    juce::AudioBuffer<float> firstTwo (2, 2500);
    firstTwo.copyFrom (0, 0, six, 0, 0, 2500);
    firstTwo.copyFrom (1, 0, six, 1, 0, 2500);

    PipelineRig fromSix, fromTwo;
    ASSERT_TRUE (fromSix.separate (six, 44100.0));
    ASSERT_TRUE (fromTwo.separate (firstTwo, 44100.0));
    expectSameStems (fromSix.result, fromTwo.result);
}

TEST (DemucsPipeline, TheConsumingFormGivesTheSameStemsAndLeavesTheSourceEmpty)
{
    struct Row { int channels; double rate; };
    for (const auto& row : { Row { 2, 44100.0 }, Row { 1, 44100.0 }, Row { 2, 48000.0 } })
    {
        auto source = noise (row.channels, 2600, 5);

        // The copying form has to run first: the consuming form empties the source, and nothing
        // would be left for the second run.
        PipelineRig copying, consuming;
        ASSERT_TRUE (copying.separate (source, row.rate));
        ASSERT_TRUE (consuming.separateConsuming (source, row.rate));

        EXPECT_EQ (source.getNumChannels(), 0);
        EXPECT_EQ (source.getNumSamples(), 0);
        expectSameStems (copying.result, consuming.result);
        // Progress must match as well, so a caller can change from one form to the other without
        // its display behaving differently.
        EXPECT_EQ (copying.progress, consuming.progress);
    }
}

TEST (DemucsPipeline, CopyingFormLeavesItsSourceUntouched)
{
    const auto source = noise (2, 3000, 6);
    // Copying a JUCE buffer that owns its samples copies the samples too, so this holds the state
    // before the call even if the backend wrote into the source.
    const auto before = source;
    PipelineRig rig;
    ASSERT_TRUE (rig.separate (source, 44100.0));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (source.getSample (c, i), before.getSample (c, i));
}

TEST (DemucsPipeline, CancellationAtEachPollStopsWithoutAText)
{
    // Polls: before progress 1, after progress 8, then before each of the four segments.
    struct Row { int poll; std::vector<int> progress; };
    // Poll 4 falls before the second segment, so one segment value, 31, has been reported; poll 6
    // falls before the fourth, after 31, 52 and 73. Polls 2 and 3 have no progress between them
    // and look the same from outside.
    const Row rows[] = {
        { 1, {} },
        { 2, { 1, 4, 8 } },
        { 3, { 1, 4, 8 } },
        { 4, { 1, 4, 8, 31 } },
        { 6, { 1, 4, 8, 31, 52, 73 } },
    };

    for (const auto consuming : { false, true })
        for (const auto& row : rows)
        {
            PipelineRig rig;
            rig.cancelAtPoll = row.poll;
            // A text left from an earlier call must be cleared. Cancelling and failing both return
            // false, and only the empty text tells a caller that it was cancelled.
            rig.backend->lastError = "earlier failure";
            auto source = noise (2, 3000, 7);

            EXPECT_FALSE (consuming ? rig.separateConsuming (source, 44100.0) : rig.separate (source, 44100.0));
            EXPECT_TRUE (rig.backend->lastError.isEmpty()) << row.poll;
            EXPECT_EQ (rig.progress, row.progress) << "poll " << row.poll << (consuming ? " consuming" : "");
            // No stem is handed out from a run that stopped, even when three of its four segments
            // were done.
            EXPECT_EQ (rig.result.vocals.getNumSamples(), 0);
            if (consuming)
            {
                // The consuming form takes the source whatever the outcome, even when the first
                // poll cancels before any progress. A caller that wants to try again needs its own
                // copy.
                EXPECT_EQ (source.getNumSamples(), 0);
            }
        }
}

TEST (DemucsPipeline, RefusedSourcesFailBeforeAnyProgress)
{
    struct Row { const char* name; int channels, frames; double rate; const char* error; std::vector<int> progress; };
    // The first five rows are refused before progress 1. NaN compares false with every number, so
    // a check for rate <= 0 alone would let it through. The last row passes those checks with its
    // 2 samples, but 2 * 44100 / 192000 is under one frame, so it is refused after the model has
    // loaded, at progress 4.
    const Row rows[] = {
        { "no channel", 0, 100, 44100.0, "empty separation source", {} },
        { "one sample", 2, 1, 44100.0, "empty separation source", {} },
        { "zero rate", 2, 100, 0.0, "empty separation source", {} },
        { "negative rate", 2, 100, -44100.0, "empty separation source", {} },
        { "rate not a number", 2, 100, std::numeric_limits<double>::quiet_NaN(), "empty separation source", {} },
        { "one stem frame", 2, 2, 192000.0, "separation source too short", { 1, 4 } },
    };

    for (const auto consuming : { false, true })
        for (const auto& row : rows)
        {
            PipelineRig rig;
            juce::AudioBuffer<float> source (row.channels, row.frames);
            source.clear();

            EXPECT_FALSE (consuming ? rig.separateConsuming (source, row.rate) : rig.separate (source, row.rate)) << row.name;
            EXPECT_EQ (rig.backend->lastError, row.error) << row.name;
            EXPECT_EQ (rig.progress, row.progress) << row.name;
            if (consuming)
            {
                EXPECT_EQ (source.getNumChannels(), 0) << row.name;
            }
        }
}

TEST (DemucsPipeline, ModelFailuresCarryTheirText)
{
    {
        PipelineRig rig;
        // The load runs between progress 1 and 4, so its failure leaves 1 as the only value, and
        // its text reaches lastError unchanged.
        rig.inference->loadError = "unexpected OpenVINO runtime version: 2024.5.0";
        EXPECT_FALSE (rig.separate (noise (2, 3000, 8), 44100.0));
        EXPECT_EQ (rig.backend->lastError, "unexpected OpenVINO runtime version: 2024.5.0");
        EXPECT_EQ (rig.progress, (std::vector<int> { 1 }));
    }
    {
        PipelineRig rig;
        // Segments count from 0 here: 0 and 1 finish and report 31 and 52, then the third one
        // fails.
        rig.inference->failingSegment = 2;
        EXPECT_FALSE (rig.separate (noise (2, 3000, 8), 44100.0));
        EXPECT_EQ (rig.backend->lastError, "ov_infer_request_infer failed");
        EXPECT_EQ (rig.progress, (std::vector<int> { 1, 4, 8, 31, 52 }));
        EXPECT_EQ (rig.result.vocals.getNumSamples(), 0);
    }
    {
        // A segment of one sample leaves no room for a stride with overlap, so it is refused right
        // after the load, before the source is prepared.
        PipelineRig rig (StemTesting::referenceModel, 1);
        EXPECT_FALSE (rig.separate (noise (2, 3000, 8), 44100.0));
        EXPECT_EQ (rig.backend->lastError, "model segment length 1 is too short");
        EXPECT_EQ (rig.progress, (std::vector<int> { 1 }));
    }
}

TEST (DemucsPipeline, ConstantAndSilentMixesComeBackFinite)
{
    for (const auto value : { 0.0f, 0.4f })
    {
        juce::AudioBuffer<float> source (2, 3000);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (source.getWritePointer (c), value, 3000);

        PipelineRig rig (StemTesting::bandSplitModel (100, 500, 1500));
        ASSERT_TRUE (rig.separate (source, 44100.0));

        // The spread is 0: the mix is only shifted, so the model sees silence and every stem gets
        // the mean back.
        for (const auto* stem : { &rig.result.vocals, &rig.result.drums, &rig.result.bass, &rig.result.other })
            for (int c = 0; c < 2; ++c)
            {
                // The smallest and the largest sample both equal the constant, so every sample
                // between them does. Dividing by the spread of 0 would give no finite value here.
                EXPECT_FLOAT_EQ (juce::FloatVectorOperations::findMinimum (stem->getReadPointer (c), 3000), value);
                EXPECT_FLOAT_EQ (juce::FloatVectorOperations::findMaximum (stem->getReadPointer (c), 3000), value);
            }
    }
}

TEST (DemucsPipeline, ABandSplitModelsStemsAddBackToTheMixAwayFromTheEnds)
{
    // Four segments. Within 1.5 hops of a segment's ends its transform comes back scaled down, where
    // the weights leave it little say unless it is the mix's own end.
    // The transform keeps no Nyquist bin: the noise is smoothed to have nothing near it.
    const int frames = 250000;
    // The loop below runs backwards because it works in place: each sample is averaged with a
    // predecessor that this pass has not changed yet. Run forwards it would feed on its own
    // output, and that filter still passes a third of the Nyquist frequency instead of none.
    auto source = noise (2, frames, 9);
    for (int c = 0; c < 2; ++c)
        for (int pass = 0; pass < 2; ++pass)
            for (int i = frames - 1; i > 0; --i)
                source.setSample (c, i, 0.5f * (source.getSample (c, i) + source.getSample (c, i - 1)));
    // Segments of 100000 have a stride of 75000, and 250000 / 75000 is 3.3, hence the four
    // segments.
    PipelineRig rig (StemTesting::bandSplitModel (40, 300, 1200), 100000);
    ASSERT_TRUE (rig.separate (source, 44100.0));

    // Each stem gets the mean back, so the four hold it four times over.
    for (int c = 0; c < 2; ++c)
    {
        // The mean is that of the two channels averaged together, one value for both, and not a
        // mean for each channel.
        double mean = 0.0;
        for (int i = 0; i < frames; ++i)
            mean += 0.5 * (source.getSample (0, i) + source.getSample (1, i));
        mean /= frames;

        double error = 0.0, energy = 0.0;
        for (int i = 2048; i < frames - 2048; ++i)
        {
            // Three of the four means are taken off: with a mean of 0.01 the bands add up to the
            // mix less 0.01, the stems bring back 0.04, and 0.03 less is the mix again.
            const auto sum = rig.result.vocals.getSample (c, i) + rig.result.drums.getSample (c, i)
                           + rig.result.bass.getSample (c, i) + rig.result.other.getSample (c, i) - 3.0 * mean;
            error += juce::square (sum - source.getSample (c, i));
            energy += juce::square ((double) source.getSample (c, i));
        }

        // Both sums are energies, so the factor is 10 and not 20: -40 dB allows an error of one
        // ten-thousandth of the mix's energy.
        EXPECT_LT (10.0 * std::log10 (error / energy), -40.0) << "channel " << c;
    }
}
