/*
 * Checks that a stretcher restored from a saved primed state, or one that has handed its state
 * over, plays on sample for sample like the stretcher that kept it. The helpers build a
 * two-channel source, prime voices from a fixed seed and feed them through a list of block sizes.
 * A state is sized with reserveFor before a save or hand-over fills it, and is then restored into
 * another stretcher. In split computation the copy is spread over the following process calls, so
 * several tests look at a stretcher while a state is still pending. Refused saves and restores are
 * covered as well.
 */
#include "audio/PrimedStretchState.h"
#include "audio/VoiceTimeStretcher.h"
#include "StretchTestSignals.h"
#include "StretcherProbe.h"

#include <gtest/gtest.h>

#include <memory>

using namespace StretchTestSignals;

namespace
{
// Output samples from a fresh priming to the next hop; nextHopOutput and hopDeadline are compared
// with it.
constexpr int primedInterval = 1323;

// The channels carry different tones and the same noise with opposite signs, so swapped or mixed
// channels would show up in a sample comparison.
juce::AudioBuffer<float> makeSource (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    const auto left = sine (length, 0.0123, 0.4f);
    const auto right = sine (length, 0.0271, 0.3f);
    const auto n = noise (length, 12, 0.05f);
    for (int i = 0; i < length; ++i)
    {
        buffer.setSample (0, i, left[(size_t) i] + n[(size_t) i]);
        buffer.setSample (1, i, right[(size_t) i] - n[(size_t) i]);
    }
    return buffer;
}

// Refers to the source's samples without copying them, so the source must outlive the view and
// start + length must stay within it. The constructor takes non-const channel pointers, hence the
// cast; the view must not be written through.
juce::AudioBuffer<float> bufferView (const juce::AudioBuffer<float>& source, int start, int length)
{
    return { const_cast<float* const*> (source.getArrayOfReadPointers()), source.getNumChannels(), start, length };
}

// A voice primed the way the engine primes one: reset, seek to the chop, warm up (in split
// computation, with spreadWarmUp, leaving the first hop's steps pending as the engine does).
std::unique_ptr<StretcherProbe<VoiceTimeStretcher>> primedVoice (bool split, const juce::AudioBuffer<float>& source, int chopStart,
                                                                 bool spreadWarmUp = false)
{
    // The fixed seed makes two voices primed with the same arguments identical, which the
    // hand-over test relies on.
    auto voice = std::make_unique<StretcherProbe<VoiceTimeStretcher>> (99);
    voice->setSplitComputation (split);
    voice->setPitchSemitones (3.0f, 1.3f);
    voice->reset();
    // Takes the 8,000 samples just before the chop, so chopStart must be at least 8,000. With
    // 20,000 it reads 12,000 to 19,999, and playing then begins at 20,000.
    voice->seek (bufferView (source, chopStart - 8000, 8000));
    spreadWarmUp ? voice->warmUpSpread() : voice->warmUp();
    return voice;
}

juce::AudioBuffer<float> play (VoiceTimeStretcher& voice, const juce::AudioBuffer<float>& source, int position,
                               const std::vector<int>& blockSizes)
{
    int total = 0;
    for (int size : blockSizes)
        total += size;
    juce::AudioBuffer<float> result (2, total);
    int written = 0;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<float> out (2, size);
        const double exact = size / (double) voice.timeRatio;
        // The fraction carried in the voice decides whether a block takes one more input sample,
        // so it is read again before each process call. With size 512 and a ratio of 1.25, exact
        // is 409.6: a fraction of 0.3 gives 409 inputs, 0.7 gives 410. The ceil limits a fraction
        // of 1: an exact 80 stays 80 instead of becoming 81.
        const int inputs = (int) std::min (std::ceil (exact), std::floor (exact + voice.inputFraction));
        voice.process (bufferView (source, position, inputs), out);
        position += inputs;
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, written, out, c, 0, size);
        written += size;
    }
    return result;
}

// Compares without a tolerance, since the same state has to lead to the same arithmetic. A failed
// ASSERT leaves only this helper, and the calling test goes on.
void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* name)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << name << " channel " << c << " sample " << i;
}
}

TEST (PrimedStretchStateTest, RestoredStretcherContinuesExactlyLikeTheSavedOne)
{
    const auto source = makeSource (3 * 44100);
    const int chop = 20000;

    struct Row { bool split; bool spreadWarmUp; std::vector<int> blocks; const char* name; };
    // The block lists shift the first hop against the copy: a first block of 2,000 passes output
    // 1,323 in one call, so copy and hop fall due together, while blocks of 100 spread the copy
    // over several calls. The totals run well past the first hop, so later hops are compared too.
    const Row rows[] = {
        { false, false, { 512, 512, 512, 512, 2000, 64, 3000, 512, 512 }, "whole" },
        { true, false, { 512, 512, 512, 512, 2000, 64, 3000, 512, 512 }, "spread, 512-sample blocks" },
        { true, false, { 2000, 700, 1323, 5000 }, "spread, a hop due in the first block" },
        { true, false, { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 4000 }, "spread, small blocks" },
        { true, true, { 512, 512, 512, 512, 2000, 64, 3000, 512, 512 }, "pending hop, 512-sample blocks" },
        { true, true, { 2000, 700, 1323, 5000 }, "pending hop, due in the first block" },
        { true, true, { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 4000 }, "pending hop, small blocks" },
    };

    for (const auto& row : rows)
    {
        auto original = primedVoice (row.split, source, chop, row.spreadWarmUp);
        PrimedStretchState state;
        state.reserveFor (*original);
        ASSERT_TRUE (original->savePrimedState (state)) << row.name;
        EXPECT_EQ (state.hopPending, row.spreadWarmUp) << row.name;

        // A voice that played other audio before: nothing of its old state may show through.
        VoiceTimeStretcher restored (1);
        restored.setPitchSemitones (3.0f, 1.3f);
        // Set to the opposite mode, so the check after the restore proves that restoring switches
        // it.
        restored.setSplitComputation (! row.split);
        play (restored, source, 40000, { 4000, 4000, 4000 });
        ASSERT_TRUE (restored.restorePrimedState (state)) << row.name;
        EXPECT_EQ (restored.splitComputation, row.split);
        // In whole-hop computation the state is copied during the restore; in split computation it
        // stays pending and later calls copy it.
        EXPECT_EQ (restored.getPendingState() != nullptr, row.split) << row.name;
        restored.randomState = original->randomState;   // the generator is not part of a state

        const auto expected = play (*original, source, chop, row.blocks);
        const auto actual = play (restored, source, chop, row.blocks);
        EXPECT_EQ (restored.getPendingState(), nullptr) << row.name;
        // Two silent outputs would also match, so the level is checked before the samples.
        EXPECT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.05f) << row.name;
        expectSameSamples (expected, actual, row.name);
    }
}

TEST (PrimedStretchStateTest, SpreadLoadIsPacedByOutputAndDoneBeforeTheFirstHop)
{
    const auto source = makeSource (44100);
    auto original = primedVoice (true, source, 20000);
    PrimedStretchState state;
    state.reserveFor (*original);
    ASSERT_TRUE (original->savePrimedState (state));
    EXPECT_EQ (state.nextHopOutput, primedInterval);

    StretcherProbe<VoiceTimeStretcher> restored (1);
    restored.setSplitComputation (true);
    ASSERT_TRUE (restored.restorePrimedState (state));
    EXPECT_EQ (restored.loadDenominator, 993);   // 1,323 - 1,323 / 4

    juce::AudioBuffer<float> out (2, 512);
    restored.process (bufferView (source, 20000, 400), out);
    ASSERT_NE (restored.getPendingState(), nullptr);
    // After 512 of 993 outputs the same share must be copied, rounded up by adding 992: 22,176 of
    // 43,008 band records here, and 3,411 of 6,615 in the next check.
    EXPECT_EQ (restored.loadedBands, (512 * 7 * 6144 + 992) / 993);   // seven fields of 6,144 records
    EXPECT_EQ (restored.loadedOutputNear, (512 * 6615 + 992) / 993);

    // This block brings the output to 1,024, past 993 but short of the hop at 1,323, so the copy
    // has to be finished here.
    restored.process (bufferView (source, 20400, 400), out);
    EXPECT_EQ (restored.getPendingState(), nullptr);
}

TEST (PrimedStretchStateTest, ARestoredPendingHopWaitsForTheLoadAndRunsOnTheRestoredState)
{
    const auto source = makeSource (44100);
    auto original = primedVoice (true, source, 20000, true);
    PrimedStretchState state;
    state.reserveFor (*original);
    ASSERT_TRUE (original->savePrimedState (state));
    ASSERT_TRUE (state.hopPending);
    EXPECT_EQ (state.hopDeadline, primedInterval);
    EXPECT_EQ (state.nextHopOutput, primedInterval);

    StretcherProbe<VoiceTimeStretcher> restored (1);
    restored.setSplitComputation (true);
    ASSERT_TRUE (restored.restorePrimedState (state));
    // The saved hop counts as running from the restore on, though its steps are held back until
    // the data they work on has arrived.
    EXPECT_TRUE (restored.stepRunning);
    EXPECT_EQ (restored.getPendingSteps(), 0) << "no step is offered while the state is still copied in";
    // 1,323 / 2 in integers. This is shorter than the 993 outputs allowed without a pending hop,
    // which leaves the second half of the interval for the hop's steps.
    EXPECT_EQ (restored.loadDenominator, 661) << "copied within the first half of the hop's interval";

    juce::AudioBuffer<float> out (2, 128);
    // 128 outputs are well short of 661, so the copy is still under way after this call.
    restored.process (bufferView (source, 20000, 100), out);
    ASSERT_NE (restored.getPendingState(), nullptr);
    EXPECT_EQ (restored.getPendingSteps(), 0);

    // A step run anyway completes the copy first.
    ASSERT_TRUE (restored.runNextStep());
    EXPECT_EQ (restored.getPendingState(), nullptr);
    // One fewer than the saved count: the call did a step of the hop as well as the rest of the
    // copy.
    EXPECT_EQ (restored.getPendingSteps(), state.hopSteps - 1);

    // One step further than the saved hop, a state is no longer taken.
    PrimedStretchState again;
    again.reserveFor (restored);
    EXPECT_FALSE (restored.savePrimedState (again));
}

TEST (PrimedStretchStateTest, SaveAndRestoreRefuseWhatDoesNotFit)
{
    VoiceTimeStretcher at44 (1);
    PrimedStretchState state;
    state.reserveFor (at44);

    VoiceTimeStretcher at96 (1);
    at96.prepare (2, 96000.0f);
    // The state was sized for at44 and a save must not grow it, so the refusal leaves it empty
    // with its capacity unchanged.
    EXPECT_FALSE (at96.savePrimedState (state));
    EXPECT_EQ (state.channels, 0);
    EXPECT_TRUE (state.outputRing.empty());
    EXPECT_EQ (state.outputRing.capacity(), (size_t) at44.getOutputRingLength());

    ASSERT_TRUE (at44.savePrimedState (state));
    EXPECT_FALSE (at96.restorePrimedState (state));
    // Covers the channel count; both ways of taking a state have to refuse a mismatch.
    VoiceTimeStretcher mono (1);
    mono.prepare (1, 44100.0f);
    EXPECT_FALSE (mono.restorePrimedState (state));
    EXPECT_FALSE (mono.loadPrimedState (state));

    // Mid-hop and mid-load stretchers are not saved.
    const auto source = makeSource (44100);
    VoiceTimeStretcher busy (1);
    busy.setSplitComputation (true);
    juce::AudioBuffer<float> out (2, 512);
    // One 512-sample call starts a hop whose steps are still outstanding, which the ASSERT
    // confirms before the save is tried.
    busy.process (bufferView (source, 0, 512), out);
    ASSERT_TRUE (busy.stepRunning);
    EXPECT_FALSE (busy.savePrimedState (state));

    // Marking the state as split makes the restore leave its copy pending. The content is still
    // what at44 saved, so this part also needs the refused save of busy to have left the state
    // intact.
    state.splitComputation = true;
    VoiceTimeStretcher loading (1);
    ASSERT_TRUE (loading.restorePrimedState (state));
    EXPECT_FALSE (loading.savePrimedState (state));
}

TEST (PrimedStretchStateTest, RestoreAdoptsTheStatesModeAndFraction)
{
    for (bool savedSplit : { false, true })
    {
        VoiceTimeStretcher source (1);
        source.setSplitComputation (savedSplit);
        // 0.25 is exact in binary, so plain equality is enough below.
        source.inputFraction = 0.25;
        PrimedStretchState state;
        state.reserveFor (source);
        ASSERT_TRUE (source.savePrimedState (state));

        VoiceTimeStretcher target (1);
        target.setSplitComputation (! savedSplit);
        // Mode and fraction are checked before a process call: they must be taken over at once,
        // even where the bulk of the state is still waiting to be copied.
        ASSERT_TRUE (target.restorePrimedState (state));
        EXPECT_EQ (target.splitComputation, savedSplit);
        EXPECT_EQ (target.inputFraction, 0.25);
    }
}

TEST (PrimedStretchStateTest, AHandedOverStateIsTheSavedOneAndTheStretcherPlaysOnAsIfItKeptIt)
{
    const auto source = makeSource (3 * 44100);
    const int chop = 20000;
    const std::vector<int> blocks { 512, 512, 512, 512, 2000, 64, 3000, 512, 512 };

    struct Row { bool split; bool spreadWarmUp; bool handsOver; const char* name; };
    // handsOver tells whether the stretcher is expected to go on reading from the state object; in
    // whole-hop computation it is not.
    const Row rows[] = {
        { false, false, false, "whole: copied" },
        { true, false, true, "split" },
        { true, true, true, "pending hop" },
    };

    for (const auto& row : rows)
    {
        // Twins: one keeps its state and saves a copy, the other gives its state away, and both
        // must then play the same samples.
        auto kept = primedVoice (row.split, source, chop, row.spreadWarmUp);
        auto handing = primedVoice (row.split, source, chop, row.spreadWarmUp);
        PrimedStretchState saved, handed;
        saved.reserveFor (*kept);
        handed.reserveFor (*handing);
        ASSERT_TRUE (kept->savePrimedState (saved)) << row.name;
        ASSERT_TRUE (handing->handOverPrimedState (handed)) << row.name;
        // The pending pointer is the caller's own object, so handed has to stay alive and
        // unchanged until playing has cleared the pointer.
        EXPECT_EQ (handing->getPendingState() == &handed, row.handsOver) << row.name;

        // Captures by reference and is evaluated before and after playing, so the second result
        // shows whether handing wrote into the state it gave away.
        const auto sameState = [&]
        {
            return handed.outputRing == saved.outputRing && handed.inputHistory == saved.inputHistory
                && handed.bandStates == saved.bandStates && handed.predictions == saved.predictions
                && handed.newWindows == saved.newWindows && handed.prevWindows == saved.prevWindows
                && handed.nextHopOutput == saved.nextHopOutput && handed.hopPending == saved.hopPending
                && handed.outputRingOffset == saved.outputRingOffset && handed.inputHistoryOffset == saved.inputHistoryOffset;
        };
        EXPECT_TRUE (sameState()) << row.name;

        const auto expected = play (*kept, source, chop, blocks);
        const auto actual = play (*handing, source, chop, blocks);
        EXPECT_EQ (handing->getPendingState(), nullptr) << row.name;
        EXPECT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.05f) << row.name;
        expectSameSamples (expected, actual, row.name);
        EXPECT_TRUE (sameState()) << row.name << ": the state stays as handed over";
    }
}
