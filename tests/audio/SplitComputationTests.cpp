/*
 * Checks that computing a hop in steps gives the same samples as computing it whole, one interval
 * later. The helpers build a fixed list of calls with an input long enough for it, and run plays
 * both through a fresh stretcher in one of four modes. processSplit begins hops, and their steps
 * are run by runNextStep, by finishSteps or, when due, by a later processSplit. The remaining
 * tests look inside a stretcher for how many steps a hop takes and how silence is handled while
 * steps or delayed output are outstanding.
 */
#include "audio/PhaseVocoderStretcher.h"
#include "StretchTestSignals.h"
#include "StretcherProbe.h"

#include <gtest/gtest.h>

#include <vector>

using namespace StretchTestSignals;

namespace
{
// Four intervals long: 4 * 1,323 = 5,292.
constexpr int splitBlock = 5292;
constexpr int splitInterval = 1323;

struct Call
{
    int inputSamples;
    int outputSamples;
    float transpose;
};

// Blocks of varied sizes at varied ratios (some in random mode), with transposition changes that
// fall while split steps are pending.
std::vector<Call> makeCalls()
{
    const int outputs[] = { 256, 512, 1000, 37, 1323, 2000, 700 };
    const double ratios[] = { 1.0, 0.7, 1.8, 3.2, 0.4, 2.6, 1.0 };
    const float transposes[] = { 1.0f, 1.0f, 1.25f, 1.25f, 0.8f, 1.0f, 1.5f };

    std::vector<Call> calls;
    for (int i = 0; i < 140; ++i)
    {
        // The tables advance at different paces, outputs per call, ratios every 5 calls and
        // transpositions every 9, so their combinations keep shifting. Call 18 takes 1,323
        // outputs, ratio 3.2 and transposition 1.25, which gives 413 inputs, the fraction being
        // cut off.
        const int out = outputs[i % 7];
        const double ratio = ratios[(i / 5) % 7];
        calls.push_back ({ (int) (out / ratio), out, transposes[(i / 9) % 7] });
    }
    return calls;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Noise and the 0.0071 tone go to both channels, the tone with opposite signs, so the channels are
// related but not equal.
Stereo makeInput (int length)
{
    Stereo s { sine (length, 0.013, 0.3f), sine (length, 0.031, 0.2f) };
    const auto n = noise (length, 77, 0.05f);
    const auto chord = sine (length, 0.0071, 0.2f);
    for (int i = 0; i < length; ++i)
    {
        s.left[(size_t) i] += n[(size_t) i] + chord[(size_t) i];
        s.right[(size_t) i] += 0.5f * n[(size_t) i] - chord[(size_t) i];
    }
    return s;
}

// splitAtDeadlines leaves the steps to processSplit, splitEarly finishes them before the next
// call, and splitSomeSteps runs up to three between calls and leaves the rest. The output must not
// depend on which is used.
enum class Mode { wholeHop, splitAtDeadlines, splitEarly, splitSomeSteps };

Stereo run (Mode mode, const std::vector<Call>& calls, const Stereo& input)
{
    // The modes share one seed, so a difference in output cannot come from the random numbers.
    PhaseVocoderStretcher stretcher (2024);
    stretcher.configure (2, splitBlock, splitInterval);
    stretcher.resetState();
    stretcher.resetSplitState();

    Stereo output;
    int position = 0;
    std::vector<float> left, right;
    for (const auto& call : calls)
    {
        // Set before the pending steps are run, so a hop begun under the previous transposition
        // may be finished after the change. It must keep the value it started with, or the output
        // would part from the whole-hop result.
        stretcher.setTransposition (call.transpose, 8000.0f / 44100.0f);
        left.assign ((size_t) call.outputSamples, 0.0f);
        right.assign ((size_t) call.outputSamples, 0.0f);
        const float* in[] = { input.left.data() + position, input.right.data() + position };
        float* out[] = { left.data(), right.data() };

        if (mode == Mode::wholeHop)
        {
            stretcher.process (in, call.inputSamples, out, call.outputSamples);
        }
        else
        {
            if (mode == Mode::splitEarly)
                while (stretcher.runNextStep()) {}
            else if (mode == Mode::splitSomeSteps)
                for (int k = 0; k < 3; ++k)
                    stretcher.runNextStep();
            stretcher.processSplit (in, call.inputSamples, out, call.outputSamples);
        }

        position += call.inputSamples;
        output.left.insert (output.left.end(), left.begin(), left.end());
        output.right.insert (output.right.end(), right.begin(), right.end());
    }
    return output;
}
}

TEST (SplitComputationTest, SplitOutputIsWholeHopOutputOneIntervalLaterBitForBit)
{
    const auto calls = makeCalls();
    int totalInput = 0;
    for (const auto& call : calls)
        totalInput += call.inputSamples;
    const auto input = makeInput (totalInput);

    const auto whole = run (Mode::wholeHop, calls, input);
    // Guards against comparing silence with silence; the measured stretch starts at sample 10,584,
    // past the start-up.
    ASSERT_GT (rms (whole.left, 2 * splitBlock, 10000), 0.05);

    const Mode splitModes[] = { Mode::splitAtDeadlines, Mode::splitEarly, Mode::splitSomeSteps };
    for (auto mode : splitModes)
    {
        const auto split = run (mode, calls, input);
        for (int i = 0; i < splitInterval; ++i)
            ASSERT_EQ (split.left[(size_t) i], 0.0f) << "the first interval is silent";

        // Split sample n + 1,323 belongs to whole sample n, so split[1,323] is compared with
        // whole[0]. The last 1,323 whole samples have no partner and are left out.
        for (size_t n = 0; n + splitInterval < whole.left.size(); ++n)
        {
            ASSERT_EQ (split.left[n + splitInterval], whole.left[n]) << "mode " << (int) mode << " sample " << n;
            ASSERT_EQ (split.right[n + splitInterval], whole.right[n]) << "mode " << (int) mode << " sample " << n;
        }
    }
}

TEST (SplitComputationTest, AHopOnClearedOutputsAnalysesNoPreviousWindow)
{
    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (2, splitBlock, splitInterval);
    const auto input = noise (2 * splitInterval, 5);
    const float* in[] = { input.data(), input.data() };
    std::vector<float> l (splitInterval), r (splitInterval);
    float* out[] = { l.data(), r.data() };

    // Each row: what happens before a hop that asks for both windows (a seek), and its steps:
    // two new analyses, the previous two only when the outputs hold something to turn.
    struct Row { bool reset; int steps; const char* name; };
    // The rows share one stretcher and their order counts: the second needs the outputs written by
    // the first row's hop. The sums come to 12 steps without the previous windows and 14 with
    // them.
    const Row rows[] = {
        { false, 2 + 0 + 1 + 1 + 2 + 4 + 2, "first hop of a configured stretcher" },
        { false, 2 + 2 + 1 + 1 + 2 + 4 + 2, "after a hop wrote the outputs" },
        { true, 2 + 0 + 1 + 1 + 2 + 4 + 2, "after a reset" },
    };

    for (const auto& row : rows)
    {
        if (row.reset)
            stretcher.resetState();
        stretcher.seekPending = true;
        stretcher.seekTimeFactor = 1.0f;
        stretcher.processSplit (in, splitInterval, out, splitInterval);
        ASSERT_TRUE (stretcher.stepRunning) << row.name;
        EXPECT_EQ (stretcher.totalSteps, row.steps) << row.name;
        EXPECT_EQ (stretcher.hop.analysePrev, row.steps == 14) << row.name;
        // Completes the hop, so its output is written before the next row begins.
        stretcher.finishSteps();
    }
}

TEST (SplitComputationTest, StepCountFollowsTheHopsWork)
{
    PhaseVocoderStretcher stretcher (1);
    stretcher.configure (2, splitBlock, splitInterval);
    const auto input = noise (1500, 3);
    const float* in[] = { input.data(), input.data() };
    std::vector<float> l (1000), r (1000);
    float* out[] = { l.data(), r.data() };

    // First hop: its window lies wholly before the input, nothing new to analyse.
    stretcher.processSplit (in, 1000, out, 1000);
    EXPECT_TRUE (stretcher.stepRunning);
    EXPECT_EQ (stretcher.totalSteps, 0 + 0 + 1 + 1 + 2 + 4 + 2);

    // Next hop: new input at an interval other than 1,323 and a transposition.
    stretcher.setTransposition (2.0f, 0.2f);
    // The first call made 1,000 outputs, so the hop due at 1,323 begins within this one. No step
    // was run in between, which is why all ten of the first hop count as forced.
    stretcher.processSplit (in, 1500, out, 1000);
    // 15 steps: the previous windows are analysed again because the input did not move by the
    // usual interval, and the fourth term is 2 instead of 1 now that a transposition is set.
    EXPECT_EQ (stretcher.totalSteps, 2 + 2 + 1 + 2 + 2 + 4 + 2);
    EXPECT_EQ (stretcher.hopsStarted, 2);
    EXPECT_EQ (stretcher.forcedSteps, 10);   // the first hop was finished when the second began

    // Finding all 15 still to run shows that processSplit began this hop without running its
    // steps.
    int run = 0;
    while (stretcher.runNextStep())
        ++run;
    EXPECT_EQ (run, 15);
    EXPECT_FALSE (stretcher.runNextStep());
}

TEST (SplitComputationTest, SilenceDuringPendingStepsClearsTheBandsAfterTheLastStep)
{
    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (1, splitBlock, splitInterval);
    const auto input = sine (64 * 256, 0.02);
    std::vector<float> out (256);
    float* o = out.data();

    int position = 0;
    // Looks for a hop under way whose deadline is more than 256 outputs off, so the next call is
    // not obliged to finish it. The position condition makes sure that plenty of signal has gone
    // in; 10,752 is the first multiple of 256 above 10,584.
    do
    {
        ASSERT_LE (position + 256, (int) input.size()) << "no hop with steps pending began within the input";
        const float* in = input.data() + position;
        stretcher.processSplit (&in, 256, &o, 256);
        position += 256;
    } while (! (stretcher.stepRunning && stretcher.hopDeadline > 256 && position > 2 * splitBlock));

    // Set by hand, so the next block of zeros already counts as lasting silence.
    stretcher.silentSamples = 2 * splitBlock;
    const std::vector<float> zeros (256, 0.0f);
    const float* in = zeros.data();
    stretcher.processSplit (&in, 256, &o, 256);

    // The pending steps still work on the bands, so clearing them now would spoil the hop; the
    // clear is noted and carried out after the last step.
    EXPECT_TRUE (stretcher.stepRunning);
    EXPECT_TRUE (stretcher.bandClearDeferred);
    EXPECT_FALSE (stretcher.bandStatesAreZero());

    stretcher.finishSteps();
    EXPECT_FALSE (stretcher.bandClearDeferred);
    EXPECT_TRUE (stretcher.bandStatesAreZero());
}

TEST (SplitComputationTest, SilentCallPlaysOutTheDelayedOutputFirst)
{
    StretcherProbe<PhaseVocoderStretcher> stretcher (1);
    stretcher.configure (1, splitBlock, splitInterval);
    const auto input = sine (4 * splitBlock, 0.02);
    const float* in = input.data();
    std::vector<float> out (4 * splitBlock);
    float* o = out.data();
    stretcher.processSplit (&in, 4 * splitBlock, &o, 4 * splitBlock);
    // Writes the last hop's output to the ring, so one full interval is waiting to be played.
    stretcher.finishSteps();
    ASSERT_EQ (stretcher.getOutputAhead(), splitInterval);

    std::vector<float> expected (512);
    // Notes the next 512 outputs before the silent call plays them.
    stretcher.outputRing.read (0, 0, 512, expected.data());
    ASSERT_GT (rms (expected, 0, 512), 0.1);

    stretcher.silentSamples = 2 * splitBlock;
    // Faint enough to count as silence, yet not zero: if it were passed straight through, the
    // comparison with expected would fail.
    const auto quiet = sine (512, 0.1, 1e-12f);
    in = quiet.data();
    stretcher.processSplit (&in, 512, &o, 512);

    // 1,323 - 512 leaves 811 samples still to be played.
    EXPECT_EQ (stretcher.getOutputAhead(), splitInterval - 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out[(size_t) i], expected[(size_t) i]) << i;
}
