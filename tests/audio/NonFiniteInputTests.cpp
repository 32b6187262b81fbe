#include "audio/VoiceTimeStretcher.h"
#include "StretchTestSignals.h"
#include "StretcherProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace StretchTestSignals;

namespace
{
constexpr int blockSize = 512;
constexpr int prerollLength = 8000;
constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

enum class FeedMode { wholeHop, split };

const char* modeName (FeedMode mode) { return mode == FeedMode::wholeHop ? "whole-hop" : "split"; }

struct StereoSource
{
    std::vector<float> left, right;
};

StereoSource makeStereoSource (int length)
{
    StereoSource s { sine (length, 0.012, 0.3f), sine (length, 0.029, 0.25f) };
    const auto n = noise (length, 5, 0.05f);
    for (int i = 0; i < length; ++i)
    {
        s.left[(size_t) i] += n[(size_t) i];
        s.right[(size_t) i] -= n[(size_t) i];
    }
    return s;
}

struct PoisonRun
{
    int channel;   // -1: both channels
    int start, length;
};

// Overwrites runs of the source with one value.
StereoSource withRuns (StereoSource s, const std::vector<PoisonRun>& runs, float value)
{
    for (const auto& run : runs)
        for (int i = run.start; i < run.start + run.length; ++i)
        {
            if (run.channel != 1)
                s.left[(size_t) i] = value;
            if (run.channel != 0)
                s.right[(size_t) i] = value;
        }
    return s;
}

juce::AudioBuffer<float> stereoView (const StereoSource& s, int start, int length)
{
    float* channels[] = { const_cast<float*> (s.left.data()), const_cast<float*> (s.right.data()) };
    return { channels, 2, start, length };
}

constexpr int seed = 4242;

void setUpVoice (VoiceTimeStretcher& voice, FeedMode mode)
{
    voice.setSplitComputation (mode == FeedMode::split);
    voice.setPitchSemitones (3.0f, 1.5f);   // transposed (peaks and band map) and stretched
}

// Starts a voice at the given source position as the engine does (reset, seek, warm up) and plays
// blocks with the input per block following the time ratio; in split mode a few steps run between
// blocks. Returns the output, channels one after the other.
std::vector<float> playBlocks (VoiceTimeStretcher& voice, const StereoSource& source, int start, int blocks)
{
    voice.reset();
    voice.seek (stereoView (source, start - prerollLength, prerollLength));
    voice.warmUp();

    std::vector<float> result;
    juce::AudioBuffer<float> out (2, blockSize);
    int position = start;
    for (int b = 0; b < blocks; ++b)
    {
        const double exact = blockSize / (double) voice.timeRatio;
        const int inputs = (int) std::min (std::ceil (exact), std::max (0.0, std::floor (exact + voice.inputFraction)));
        if (voice.splitComputation)
            for (int k = 0; k < 3; ++k)
                voice.runNextStep();
        voice.process (stereoView (source, position, inputs), out);
        position += inputs;
        for (int c = 0; c < 2; ++c)
            result.insert (result.end(), out.getReadPointer (c), out.getReadPointer (c) + blockSize);
    }
    return result;
}

bool allFinite (const std::vector<float>& x)
{
    for (auto v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

double level (const std::vector<float>& x)
{
    return rms (x, 0, (int) x.size());
}
}

// A NaN or an infinity is taken as silence: the output is exactly that of the same input with zeros
// in their place, so it stays finite during the burst and afterwards without any reset. The runs
// cover the seek's preroll, part of one channel, whole blocks, and more than two windows of both
// channels (the silence gate's pass-through).
TEST (NonFiniteInputTest, NonFiniteSamplesAreTakenAsZeros)
{
    const std::vector<PoisonRun> runs {
        { 0, 6000, 40 },           // in the preroll
        { 1, 20000, 300 },
        { -1, 30000, 1000 },
        { -1, 40000, 14000 },     // long enough for the silence gate
    };
    const float values[] = { quietNan, inf, -inf };
    const auto source = makeStereoSource (120000);
    const auto zeroed = withRuns (source, runs, 0.0f);
    constexpr int blocks = 150;

    for (auto mode : { FeedMode::wholeHop, FeedMode::split })
        for (auto value : values)
        {
            SCOPED_TRACE (std::string (modeName (mode)) + " " + std::to_string (value));
            const auto poisoned = withRuns (source, runs, value);
            VoiceTimeStretcher voice (seed), twin (seed);
            setUpVoice (voice, mode);
            setUpVoice (twin, mode);

            const auto output = playBlocks (voice, poisoned, prerollLength, blocks);
            const auto expected = playBlocks (twin, zeroed, prerollLength, blocks);

            ASSERT_TRUE (allFinite (output));
            ASSERT_GT (level (expected), 0.05);
            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], expected[i]) << "sample " << i;
        }
}

// Whatever a stretcher holds, a reset returns it to the start state: started again it plays exactly
// like a fresh stretcher. It is fed a burst of the value (a finite one that overflows the band
// energies, so that non-finite values arise inside), then every buffer is filled with it.
TEST (NonFiniteInputTest, ResetForgetsEverythingFedBefore)
{
    struct Row { const char* name; float value; };
    const Row rows[] = {
        { "NaN", quietNan },
        { "+Inf", inf },
        { "-Inf", -inf },
        { "overflowing 1e30", 1.0e30f },
    };
    // The burst lasts to the end of the first start, so that the last hop before the reset reads it.
    const std::vector<PoisonRun> burst { { 0, 12000, 3 }, { -1, 15500, 3000 } };
    const auto source = makeStereoSource (60000);

    for (auto mode : { FeedMode::wholeHop, FeedMode::split })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (modeName (mode)) + " " + row.name);
            const auto poisoned = withRuns (source, burst, row.value);

            StretcherProbe<VoiceTimeStretcher> voice (seed);
            VoiceTimeStretcher fresh (seed);
            setUpVoice (voice, mode);
            setUpVoice (fresh, mode);
            playBlocks (voice, poisoned, prerollLength, 30);
            voice.poisonEveryBuffer (row.value);
            const auto afterReset = playBlocks (voice, source, 30000, 40);

            const auto expected = playBlocks (fresh, source, 30000, 40);

            ASSERT_TRUE (allFinite (afterReset));
            ASSERT_GT (level (expected), 0.05);
            for (size_t i = 0; i < afterReset.size(); ++i)
                ASSERT_EQ (afterReset[i], expected[i]) << "sample " << i;
        }
}
