#include "ConformanceSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Held (GATE) notes on the track voice, pressed and released at offsets that fall in different
// places of every block size: the release must fade the note out, never cut it, and the voice's
// start and release fades must land on the same samples whatever the host's block size.

namespace
{
constexpr double gateRate = 48000.0;
constexpr int notes = 8;
constexpr int noteSpacing = 12000;
constexpr int gateLength = notes * noteSpacing + 4000;
constexpr int limiterDelay = 240;   // the output limiter's 5 ms lookahead at 48 kHz
constexpr int releaseLength = 480;  // the 10 ms release ramp

struct HeldNote
{
    int on;
    int off;
};

// Each note starts and ends at its own offset and is held for its own time, always shorter than
// its chop, and each release has ended well before the next note.
HeldNote heldNote (int k)
{
    const auto on = 1500 + k * noteSpacing + 137 * k;
    return { on, on + 2500 + 611 * k };
}

ConformanceSession::Score gateScore()
{
    ConformanceSession::Score gates;

    for (int k = 0; k < notes; ++k)
    {
        const auto note = heldNote (k);
        gates.push_back ({ note.on, 60 + k % ConformanceSession::numChops, true });
        gates.push_back ({ note.off, 60 + k % ConformanceSession::numChops, false });
    }

    return gates;
}

juce::AudioBuffer<float> renderGateNotes (int blockSize)
{
    ConformanceSession session;
    session.prepare (gateRate, blockSize);
    session.loadTrack (gateRate);
    session.processor->tracks[0].triggerMode.mode = 1;   // gate: the key's release ends the chop

    // The chops reach the engine with the first block.
    session.render ({}, blockSize, [=] { return blockSize; });
    session.position = 0;
    return session.render (gateScore(), gateLength, [=] { return blockSize; });
}

// The largest step between neighbouring samples of channel 0 in [first, last).
float largestStep (const juce::AudioBuffer<float>& audio, int first, int last)
{
    float largest = 0.0f;

    for (int i = juce::jmax (1, first); i < juce::jmin (last, audio.getNumSamples()); ++i)
        largest = juce::jmax (largest, std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));

    return largest;
}

// The longest run of exact zeros in channel 0 within [first, last).
int longestSilence (const juce::AudioBuffer<float>& audio, int first, int last)
{
    int longest = 0, run = 0;

    for (int i = first; i < juce::jmin (last, audio.getNumSamples()); ++i)
    {
        run = audio.getSample (0, i) == 0.0f ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }

    return longest;
}

const int releaseBlockSizes[] = { 1, 17, 64, 441, 512, 1024 };
}

// The source is a 440 Hz tone of at most 0.5 under the -1.5 dB gain stage: its own steps stay
// below 0.5 x 2 pi x 440 / 48000 = 0.029, and a 10 ms or 15 ms fade adds at most 0.5 / 480 per
// sample. A cut to silence steps by the tone's level, up to 0.4.
TEST (TrackVoiceRelease, GateNotesFadeOutWithoutACutAtEveryBlockSize)
{
    constexpr float largestNaturalStep = 0.035f;
    constexpr int longestNaturalSilence = 2;   // a tone crossing zero on a sample

    for (const auto blockSize : releaseBlockSizes)
    {
        const auto output = renderGateNotes (blockSize);
        const auto name = std::to_string (blockSize) + "-sample blocks";

        for (int k = 0; k < notes; ++k)
        {
            const auto note = heldNote (k);
            const auto sounding = note.on + 1000;
            const auto releaseEnds = note.off + limiterDelay + releaseLength;

            ASSERT_GT (ConformanceSession::rms (output, 0, sounding, note.off), 0.05) << name << ", note " << k << " plays";
            EXPECT_LE (longestSilence (output, sounding, note.off + limiterDelay), longestNaturalSilence)
                << name << ", note " << k << ": silence while the key is held";
            EXPECT_LE (largestStep (output, note.on, releaseEnds + 1000), largestNaturalStep) << name << ", note " << k;
            EXPECT_EQ (ConformanceSession::rms (output, 0, releaseEnds + 100, releaseEnds + 1000), 0.0)
                << name << ", note " << k << ": silent once released";
        }
    }
}

// The fades take each sample's gain from its own place in the fade, as the polyphonic voices do,
// so the track voice's output matches at every block size within their tolerance.
TEST (TrackVoiceRelease, GateNotesSoundTheSameAtEveryBlockSize)
{
    const auto reference = renderGateNotes (512);

    for (const auto blockSize : releaseBlockSizes)
        EXPECT_LE (ConformanceSession::largestDifference (reference, renderGateNotes (blockSize)), 1.0e-6f)
            << blockSize << "-sample blocks";
}
