/*
 * Drives a drum sequencer directly with input records and in-memory buffers, then checks when
 * steps fire, which voices start and what samples come out. The shared run helper renders block by
 * block and spots a step by comparing the displayed step before and after each block, so
 * one-sample blocks give sample-exact times. Tests steer the sequencer by changing the inputs or
 * the revision between blocks. Tests that reuse one sequencer for several cases must clear its
 * running flag and the displayed step first, or a case would carry on from the one before. The
 * last test builds a new sequencer for each bar and compares hashes of the output.
 */
#include "engine/voice/DrumSequencer.h"

#include "core/DrumMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The drum machine's step clock, its trigger rules and its sounds, rendered alone.

namespace
{
constexpr double rate = 48000.0;
// 48000 x 60 / 120 is 24000 samples a beat, and a quarter of that is 6000. Tests that leave
// inputs.tempo alone rely on its default being 120.
constexpr int stepSamples = 6000;   // a sixteenth at 120 BPM and 48 kHz

// The sample is the first one of the block in which the step showed up, so it is exact only when
// blocks hold one sample.
struct Fired
{
    int sample;
    int step;
};

class DrumSequencerTest : public ::testing::Test
{
protected:
    DrumSequencerTest()
    {
        inputs.running = true;
        inputs.volume = 1.0f;
        inputs.pattern = getDrumPresetPattern ({ DrumPresetEntry::builtInGenre, 1, {}, {} });
    }

    // Renders `samples` in blocks of `blockSize`; `beforeBlock` (sample) may change the inputs.
    template <typename BeforeBlock>
    std::vector<float> run (int samples, int blockSize, BeforeBlock&& beforeBlock)
    {
        // The last block may be short: 48000 samples in blocks of 512 make 93 full blocks and one
        // of 384. The buffer keeps its full size and only the first n samples are rendered and
        // kept.
        std::vector<float> output;
        juce::AudioBuffer<float> buffer (1, blockSize);

        for (int done = 0; done < samples; done += blockSize)
        {
            const auto n = std::min (blockSize, samples - done);
            // Runs ahead of beginBlock, so a change made for a given sample already counts in the
            // block that starts there.
            beforeBlock (done);
            buffer.clear();
            // Read before beginBlock, so a step change made by either of the two calls is noticed.
            const auto before = displayedStep.load();
            sequencer.beginBlock (inputs, revision);
            sequencer.render (buffer, n, rate);

            // A step followed by the same step number leaves no entry, nor does the change to -1
            // on stopping. If several steps fall into one block, the last alone is recorded.
            if (displayedStep.load() != before && displayedStep.load() >= 0)
                fired.push_back ({ done, displayedStep.load() });

            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }

        return output;
    }

    std::vector<float> run (int samples, int blockSize = 512)
    {
        return run (samples, blockSize, [] (int) {});
    }

    // Must stay above the sequencer, which is built from it: members are initialised in the order
    // of their declaration.
    std::atomic<int> displayedStep { -1 };
    DrumSequencer sequencer { displayedStep };
    DrumSequencer::Inputs inputs;
    // Handed to beginBlock with the inputs. A changed value restarts the pattern at step 0, even
    // in the middle of a step.
    int revision = 0;
    std::vector<Fired> fired;   // with one-sample blocks: every step and the sample it fired at
};

// Folds the 32 bits of each sample in by xor and multiply, letting the product wrap. The order of
// samples matters, and 0.0 and -0.0 give different results. Changing either constant invalidates
// all the recorded hashes below.
uint64_t hashOf (const std::vector<float>& samples)
{
    uint64_t hash = 1469598103934665603ull;

    for (auto s : samples)
    {
        uint32_t bits;
        // Copies the float's bits as they are; reading them through a cast pointer would break the
        // language's aliasing rules.
        std::memcpy (&bits, &s, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }

    return hash;
}

std::vector<int> samplesOf (const std::vector<Fired>& fired)
{
    std::vector<int> samples;

    for (const auto& f : fired)
        samples.push_back (f.sample);

    return samples;
}
}

TEST_F (DrumSequencerTest, StepsLastTheirSwungLengthAndTheBarKeepsItsLength)
{
    // `late` is how many samples the odd steps lag behind the straight grid: half a step (3000) at
    // full swing, in proportion below that. Even steps stay on the grid, which keeps the bar at
    // 96000 samples.
    struct Case { const char* name; float swing; bool metronome; int late; };
    const Case cases[] = {
        { "straight", 0.0f, false, 0 },
        { "full swing", 1.0f, false, 3000 },
        { "half swing", 0.5f, false, 1500 },
        { "swing above 1 is 1", 4.0f, false, 3000 },
        { "the metronome does not swing", 1.0f, true, 0 },
    };

    EXPECT_DOUBLE_EQ (DrumSequencer::samplesPerStep (120.0, rate), stepSamples);

    for (const auto& c : cases)
    {
        // The case before ended on step 0. Without the reset to -1 the new step 0 would not count
        // as a change and 16 steps would be seen, not 17. Clearing wasRunning makes the next block
        // a fresh start.
        fired.clear();
        displayedStep = -1;
        sequencer.wasRunning = false;
        inputs.swing = c.swing;
        inputs.metronome = c.metronome;
        // The extra sample lets step 0 of the second bar fire at sample 96000, which proves the
        // length of the bar.
        run (16 * stepSamples + 1, 1);

        ASSERT_EQ (fired.size(), 17u) << c.name;

        for (int i = 0; i <= 16; ++i)
        {
            EXPECT_EQ (fired[(size_t) i].step, i % 16) << c.name;
            // At half swing, step 3 is due at 3 x 6000 + 1500 = 19500 and step 4 at 24000.
            EXPECT_EQ (fired[(size_t) i].sample, i * stepSamples + (i % 2 == 1 ? c.late : 0)) << c.name << " step " << i;
        }
    }
}

TEST_F (DrumSequencerTest, TempoAndStepCountAreClamped)
{
    // A step lasts 720000 / tempo samples at this rate: 36000 at the lower limit of 20 BPM and
    // 2400 at the upper limit of 300.
    struct Case { float tempo; int stepCount; int interval; int wrapsAfter; };
    const Case cases[] = {
        { 10.0f, 16, 36000, 16 },    // 20 BPM
        { 400.0f, 16, 2400, 16 },    // 300 BPM
        { 120.0f, 0, 6000, 1 },
        { 120.0f, 40, 6000, 32 },
    };

    for (const auto& c : cases)
    {
        fired.clear();
        displayedStep = -1;
        sequencer.wasRunning = false;
        inputs.tempo = c.tempo;
        inputs.stepCount = c.stepCount;
        // Long enough for the step starts at 0, one interval and two intervals.
        run (2 * c.interval + 1, 1);

        ASSERT_EQ (fired.size(), c.wrapsAfter == 1 ? 1u : 3u) << c.tempo;   // one step repeats: one change seen
        EXPECT_EQ (fired[0].sample, 0);

        if (c.wrapsAfter > 1)
        {
            EXPECT_EQ (fired[1].sample, c.interval) << c.tempo;
        }
    }
}

TEST_F (DrumSequencerTest, ANewPatternSelectionRestartsAtStepZero)
{
    // The revision changes at sample 12007, seven samples into step 2. Step 0 fires right there,
    // and the following steps count their 6000 samples from 12007 rather than from the old grid.
    run (5 * stepSamples + 10, 1, [&] (int sample) { revision = sample >= 2 * stepSamples + 7 ? 1 : 0; });

    const std::vector<int> expected { 0, stepSamples, 2 * stepSamples, 2 * stepSamples + 7, 3 * stepSamples + 7,
                                      4 * stepSamples + 7, 5 * stepSamples + 7 };
    EXPECT_EQ (samplesOf (fired), expected);
    EXPECT_EQ (fired[3].step, 0);
}

TEST_F (DrumSequencerTest, StoppingShowsNoStepAndLetsTheVoicesRingOut)
{
    inputs.pattern = getDrumPresetPattern ({ DrumPresetEntry::builtInGenre, 13, {}, {} });   // kick on every beat
    // One block is far shorter than a step, so step 0 alone has fired.
    run (512);
    ASSERT_EQ (displayedStep.load(), 0);
    ASSERT_GT (sequencer.voices.kick.level, 0.5f);

    inputs.running = false;
    const auto tail = run (48000);

    EXPECT_EQ (displayedStep.load(), -1);
    EXPECT_GT (std::abs (tail[100]), 0.0f) << "the kick rings on";
    EXPECT_TRUE (sequencer.voices.isSilent()) << "nothing new started";

    // Starting again silences the drums and begins at step 0 at once.
    sequencer.voices.startBass();
    // With an empty pattern step 0 starts no voice, so a bass level of zero can come only from the
    // silencing at the start.
    inputs.pattern = {};
    inputs.running = true;
    fired.clear();
    run (1, 1);
    ASSERT_EQ (fired.size(), 1u);
    EXPECT_EQ (fired[0].step, 0);
    EXPECT_EQ (sequencer.voices.bass.level, 0.0f);
}

TEST_F (DrumSequencerTest, TheMetronomeClicksAccentedBeatsAndIgnoresTheDrumRows)
{
    inputs.metronome = true;
    inputs.pattern = getDrumPresetPattern ({ DrumPresetEntry::builtInGenre, 0, {}, {} });
    inputs.pattern[drumRowKick].fill (true);
    inputs.pattern[drumRowBass].fill (true);

    struct Click { int sample; float frequency; float gain; };
    std::vector<Click> clicks;
    const auto bar = run (16 * stepSamples, 1, [&] (int sample)
    {
        // The callback runs before its block, so a position of 1 means that the click's first
        // sample was rendered one sample earlier. That is why `sample - 1` is stored.
        if (sequencer.voices.click.position == 1)
            clicks.push_back ({ sample - 1, sequencer.voices.click.frequency, sequencer.voices.click.gain });
    });

    ASSERT_EQ (clicks.size(), 4u);

    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_EQ (clicks[i].sample, (int) i * 4 * stepSamples);
        EXPECT_EQ (clicks[i].frequency, i == 0 ? 1500.0f : 1000.0f);
        EXPECT_EQ (clicks[i].gain, i == 0 ? 1.0f : 0.7f);
    }

    EXPECT_EQ (sequencer.voices.kick.level, 0.0f);
    EXPECT_EQ (sequencer.voices.bass.level, 0.0f);

    // A click lasts 40 ms and peaks near its gain.
    float peak = 0.0f;
    int last = 0;

    // The first step is enough: the next click comes at 24000, and this one must be over long
    // before sample 6000.
    for (int i = 0; i < stepSamples; ++i)
        if (bar[(size_t) i] != 0.0f)
        {
            peak = std::max (peak, std::abs (bar[(size_t) i]));
            last = i;
        }

    EXPECT_NEAR (peak, 1.0f, 0.01f);
    // 40 ms at 48 kHz are 1920 samples, so the last one that sounds has index 1919.
    EXPECT_EQ (last, 1919);
}

TEST_F (DrumSequencerTest, TheClapIsThreeBurstsTenMillisecondsApartThenItsTail)
{
    auto& voices = sequencer.voices;
    voices.prepare (rate);
    voices.startClap();
    // The first burst begins with startClap itself, so it is entered by hand; the loop finds the
    // later ones.
    std::vector<int> bursts { 0 };
    float previous = voices.secondRow.noiseOrBurst;

    for (int t = 0; t < 48000 && ! voices.isSilent(); ++t)
    {
        voices.renderSample (true);

        // The level falls between bursts, so a rise marks the start of a new one.
        if (t > 0 && voices.secondRow.noiseOrBurst > previous)
            bursts.push_back (t);

        previous = voices.secondRow.noiseOrBurst;
    }

    ASSERT_EQ (bursts.size(), 3u);
    EXPECT_NEAR (bursts[1] - bursts[0], 480, 1);
    EXPECT_EQ (bursts[2] - bursts[1], 480);
    EXPECT_EQ (voices.secondRow.burstsLeft, 0);
    EXPECT_TRUE (voices.isSilent()) << "the tail fades within a second";
}

TEST_F (DrumSequencerTest, TheNoiseIsTheSameSequenceFromTheSameSeed)
{
    // state' = state x 25214903917 + 11 mod 2^48 from 1; the value is 2 u - 1 of the top 32 bits.
    DrumNoise noise;
    // The first state is 25214903928. Its top 32 of 48 bits are 384748, and 2 x 384748 / 2^32 - 1
    // gives -0.99982084.
    const float expected[] = { -0.99982084f, 0.46390635f, 0.74417321f, -0.24890388f };

    for (auto value : expected)
        EXPECT_FLOAT_EQ (noise.next(), value);
}

TEST_F (DrumSequencerTest, LockedToTheHostStepsFollowItsPositionAndAJumpReanchors)
{
    // One-sample blocks at 120 BPM: the host moves 1/6000 of a sixteenth per block, and at sample
    // 20,000 (just after step 3) its position jumps to `to` sixteenths.
    struct Case { const char* name; double to; int firstStep; int firstSample; };
    // From 12.5, half a step or 3000 samples remain until step 13. The small slip lands on 3.2333,
    // still past the start of step 3, so nothing fires until step 4, 0.7667 x 6000 = 4600 samples
    // later.
    const Case cases[] = {
        { "onto a step", 12.0, 12, 20000 },
        { "into a step", 12.5, 13, 23000 },
        { "back before the last step", 1.0, 1, 20000 },
        { "a small slip back fires nothing again", 3.0 + 2000.0 / 6000.0 - 0.1, 4, 24000 + 600 },
    };

    inputs.syncedToHost = true;
    inputs.hostPlaying = true;
    inputs.hostPositionKnown = true;
    inputs.hostBpm = 120.0;

    for (const auto& c : cases)
    {
        fired.clear();
        sequencer.wasRunning = false;
        // A host-locked case needs this reset as well as wasRunning, so that it anchors to the
        // host position anew.
        sequencer.locked = false;
        displayedStep = -1;
        double offset = 0.0;

        run (32000, 1, [&] (int sample)
        {
            // Set once, at the jump. From then on the position equals `to` at sample 20000 and
            // moves on at the old speed.
            if (sample == 20000)
                offset = c.to - sample / 6000.0;

            // The host counts quarter notes, each of them four sixteenths.
            inputs.hostQuarterNotes = (sample / 6000.0 + offset) / 4.0;
        });

        ASSERT_GE (fired.size(), 6u) << c.name;
        const std::vector<int> beforeJump { 0, 6000, 12000, 18000 };
        EXPECT_EQ (samplesOf (std::vector<Fired> (fired.begin(), fired.begin() + 4)), beforeJump) << c.name;
        EXPECT_EQ (fired[4].step, c.firstStep) << c.name;
        EXPECT_EQ (fired[4].sample, c.firstSample) << c.name;
        EXPECT_EQ (fired[5].step, c.firstStep + 1) << c.name;
        EXPECT_EQ (fired[5].sample, c.firstSample + 6000) << c.name;
    }
}

// Two equal hashes in a row of the table mean that the clap switch made no difference to that
// pattern.
TEST_F (DrumSequencerTest, OneBarOfEveryBuiltInPatternIsUnchanged)
{
    // Hashes of every output sample's bits of one bar from a fresh sequencer, snare and clap; a
    // different maths library may need them recorded again (the failure prints the new value).
    const uint64_t expected[numDrumGenres - 1][2] = {
        { 1878018106974395087ull, 1878018106974395087ull },   // 0
        { 7362993767501456271ull, 5700129889582792970ull },   // 1
        { 15264263647120112346ull, 16366809617796081870ull },   // 2
        { 18009815129701653121ull, 17367567576429733078ull },   // 3
        { 15354664558999167081ull, 15354664558999167081ull },   // 4
        { 5855015980237285963ull, 3204023774432418218ull },   // 5
        { 7182745703224534044ull, 7182745703224534044ull },   // 6
        { 5199306333421121737ull, 5199306333421121737ull },   // 7
        { 14005373597361452261ull, 12055964019362950ull },   // 8
        { 16674075781289634047ull, 13349123126810423192ull },   // 9
        { 6109751197046957462ull, 17169190730771251062ull },   // 10
        { 6859028341651049766ull, 10590095658647272280ull },   // 11
        { 2361990438264600510ull, 2361990438264600510ull },   // 12
        { 2205974451353040233ull, 2205974451353040233ull },   // 13
        { 15480912403910146551ull, 8333226675657958307ull },   // 14
        { 1621042489270519210ull, 18400535636114978784ull },   // 15
        { 558270685107072268ull, 5673461545800208415ull },   // 16
        { 16130398249301541098ull, 13370630139111574222ull },   // 17
        { 8238960509418376357ull, 11216304206147079513ull },   // 18
        { 11193215917923035172ull, 15448527548904184367ull },   // 19
    };

    for (int genre = 0; genre < numDrumGenres - 1; ++genre)
        for (int clap = 0; clap < 2; ++clap)
        {
            // A new sequencer for each bar: noise state or ringing voices left from the bar before
            // would change the bits.
            DrumSequencer fresh { displayedStep };
            auto machineInputs = inputs;
            machineInputs.pattern = getDrumPresetPattern ({ DrumPresetEntry::builtInGenre, genre, {}, {} });
            machineInputs.metronome = genre == metronomeGenre;
            machineInputs.snareIsClap = clap == 1;
            machineInputs.volume = 0.6f;
            machineInputs.swing = 0.25f;

            std::vector<float> bar;
            juce::AudioBuffer<float> buffer (2, 512);

            // 96000 is no multiple of 512, so this renders 188 full blocks or 96256 samples. The
            // hash therefore takes in the first 256 samples of the next bar, and another block
            // size would change it.
            for (int done = 0; done < 16 * stepSamples; done += 512)
            {
                buffer.clear();
                fresh.beginBlock (machineInputs, 0);
                fresh.render (buffer, 512, rate);
                // Both channels must match bit for bit, so hashing the left one covers both.
                ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), 512 * sizeof (float)));
                bar.insert (bar.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            }

            EXPECT_EQ (hashOf (bar), expected[genre][clap]) << getDrumGenreName (genre) << (clap ? " with the clap" : "");
        }
}
