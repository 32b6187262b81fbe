#include "processor/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The exact output of both voice kinds, the track voice and the polyphonic voices, through the
// whole engine (source reading, stretcher, rack, limiter) for the ways a chop is played: loops,
// one-shots, reversed, retriggered, and edited while it sounds. Each case is held to a hash of
// every output sample's bits, recorded from the renderers as they stand; a different compiler or
// maths library may need them recorded again (the failure prints the new value).

namespace
{
constexpr int rate = 48000;
constexpr int blockSize = 512;
constexpr int trackLength = 4 * rate;
constexpr int blocksPerCase = 48;

// Two channels that differ and never repeat within the track, so a misplaced read shows.
float sourceSample (int channel, int i)
{
    const auto x = (double) i;
    return (float) (0.35 * std::sin (0.013 * x + 0.7 * channel) + 0.25 * std::sin (4.1e-4 * x * (1 + channel)) * std::cos (0.0029 * x));
}

SavedChop makeChop (double start, double end, bool reversed = false, bool loop = false)
{
    SavedChop chop;
    chop.startPercent = start;
    chop.endPercent = end;
    chop.isReversed = reversed;
    chop.shouldLoop = loop;
    return chop;
}

SavedChop shaped (SavedChop chop)
{
    chop.envelopeAttackSeconds = 0.01f;
    chop.envelopeDecaySeconds = 0.02f;
    chop.envelopeSustainLevel = 0.5f;
    chop.envelopeReleaseSeconds = 0.01f;
    chop.chopFadeInSeconds = 0.002f;
    chop.chopFadeOutSeconds = 0.004f;
    chop.playbackMode = 1;   // plays its own volume
    chop.volumeDbOffset = -3.0f;
    return chop;
}

constexpr uint64_t notPlayed = 0;   // the case is not one for that voice kind

using ChopEdit = void (*) (SavedChop&);

// What happens at the start of a block: a key down or up (key 60 + chop), or an edit of a saved
// chop as the chop editor stores it.
struct Step
{
    enum Kind { noteOn, noteOff, edit };

    int block;
    Kind kind;
    int chop;
    int offset = 0;
    ChopEdit change = nullptr;
    bool inLoopZone = false;   // the voice must be inside its loop crossfade zone here
};

// One case for both voice kinds, with the hash each renders.
struct Row
{
    const char* name;
    int triggerMode;   // 0 shot, 1 gate, 2 hybrid
    std::vector<SavedChop> chops;
    std::vector<Step> steps;
    uint64_t trackVoiceHash;
    uint64_t polyVoiceHash;
    bool playThrough = false;   // the track plays from its playhead, no chop
    float loopCrossfadeSeconds = 0.003f;
};

// FNV-1a over the bit pattern of every sample, channel by channel, then the sample count.
class OutputHash
{
public:
    void add (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                uint32_t bits = 0;
                const auto sample = block.getSample (c, i);
                std::memcpy (&bits, &sample, sizeof (bits));
                mix (bits);
            }

        samples += block.getNumSamples();
    }

    uint64_t value() const
    {
        auto copy = *this;
        copy.mix ((uint32_t) samples);
        return copy.hash;
    }

private:
    void mix (uint32_t word)
    {
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (word >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }

    uint64_t hash = 0xcbf29ce484222325ull;
    int64_t samples = 0;
};

class VoiceGoldenTest : public ::testing::Test
{
protected:
    static uint64_t renderCase (const Row& row, bool poly)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->samplerEngineConfig.loopCrossfadeSeconds = row.loopCrossfadeSeconds;
        processor->prepareToPlay ((double) rate, blockSize);
        auto& engine = *processor->engine;
        auto& track = EngineParts (engine).voice().tracks[0];
        track.recordedBuffer.setSize (2, trackLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < trackLength; ++i)
                track.recordedBuffer.setSample (c, i, sourceSample (c, i));

        track.recordedPosition = trackLength;
        track.audioSampleRate = (float) rate;
        ++track.audioGeneration;
        processor->playbackStopped = ! row.playThrough;
        processor->tracks[0].polyphony.isPolyphonic = poly;
        processor->tracks[0].triggerMode.mode = row.triggerMode;

        if (row.playThrough)
            track.playhead = trackLength - 9000;   // reaches the track's end within the case

        auto pool = processor->tracks[0].savedChops.get();
        pool.count = (int) row.chops.size();

        for (size_t k = 0; k < row.chops.size(); ++k)
            pool.chops[k] = row.chops[k];

        processor->tracks[0].savedChops.store (pool);

        OutputHash hash;
        juce::AudioBuffer<float> out (2, blockSize);

        for (int block = 0; block < blocksPerCase; ++block)
        {
            for (const auto& step : row.steps)
            {
                if (step.block != block)
                    continue;

                switch (step.kind)
                {
                    case Step::noteOn:
                        EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, step.chop), 60 + step.chop, 1.0f, step.offset });
                        break;

                    case Step::noteOff:
                        EXPECT_TRUE (! step.inLoopZone || (poly ? EngineParts (engine).voice().polyVoices[0].inLoopCrossfade : track.inLoopCrossfade))
                            << row.name << ": released outside the loop crossfade zone";
                        EngineParts (engine).trigger().triggers.noteOffs.append ({ 60 + step.chop, step.offset });
                        break;

                    case Step::edit:
                    {
                        auto edited = processor->tracks[0].savedChops.get();
                        step.change (edited.chops[(size_t) step.chop]);
                        ++edited.revision;
                        processor->tracks[0].savedChops.store (edited);
                        break;
                    }
                }
            }

            juce::MidiBuffer midi;
            out.clear();
            processor->processBlock (out, midi);
            hash.add (out);
        }

        return hash.value();
    }

    ScopedTemporaryHome home;
};

// Chop edits while the chop sounds.
void dragEnd (SavedChop& chop) { chop.endPercent = 36.0; }
void dragStart (SavedChop& chop) { chop.startPercent = 22.0; }
void flip (SavedChop& chop) { chop.isReversed = ! chop.isReversed; }
void quieter (SavedChop& chop)
{
    chop.playbackMode = 1;
    chop.volumeDbOffset = -9.0f;
}

std::vector<Row> cases()
{
    const auto on = [] (int block, int chop, int offset = 0) { return Step { block, Step::noteOn, chop, offset }; };
    const auto off = [] (int block, int chop, bool inLoopZone = false) { return Step { block, Step::noteOff, chop, 0, nullptr, inLoopZone }; };
    const auto edit = [] (int block, ChopEdit change) { return Step { block, Step::edit, 0, 0, change }; };

    std::vector<SavedChop> nine;
    std::vector<Step> nineStarts;

    for (int k = 0; k < 9; ++k)
    {
        nine.push_back (makeChop (k * 10.0, k * 10.0 + 8.0, k % 2 == 1, k % 3 == 0));
        nineStarts.push_back (on (1 + k, k, 50 * k));
    }

    return {
        { "one-shot", 0, { makeChop (10.0, 15.0) }, { on (1, 0, 100) }, 0x6abf561fba640c0full, 0x3230d946166ca4fcull },
        { "one-shot reversed", 0, { makeChop (10.0, 15.0, true) }, { on (1, 0, 37) }, 0xc721dff49287875bull, 0x99e1ceb896d331e0ull },
        { "one-shot with envelope and fades", 0, { shaped (makeChop (40.0, 45.0)) }, { on (1, 0) }, 0x9ee41ccf2b7002ddull, 0x0924c7d8cb8df4c2ull },
        { "loop with audio before it", 1, { makeChop (20.0, 21.0, false, true) }, { on (1, 0, 200) }, 0xac1dd0c058ddff77ull, 0xdddf9b437f86595eull },
        { "loop at the track's start", 1, { makeChop (0.0, 1.5, false, true) }, { on (1, 0) }, 0xf72ed92b627bae59ull, 0x2af5c155e835053dull },
        { "reversed loop at the track's end", 1, { makeChop (99.0, 100.0, true, true) }, { on (1, 0) }, 0x7e2046cdb26207bcull, 0xde117aa3b8a7278cull },
        { "reversed loop with audio after it", 1, { makeChop (50.0, 51.2, true, true) }, { on (1, 0, 64) }, 0x4baad1c67db582fcull, 0x5b33ed3431e7b9aaull },
        { "loop with envelope", 1, { shaped (makeChop (60.0, 61.0, false, true)) }, { on (1, 0) }, 0xaf5dd8717f6dcbdcull, 0x9b7f85c85946fbbeull },
        { "loop released inside its crossfade zone", 2, { makeChop (20.0, 21.0, false, true) },
          { on (1, 0), off (9, 0, true) }, 0x30ef96394ade3d2aull, 0xb20a1c4fb8b6176bull, false, 0.02f },
        { "reversed loop released inside its crossfade zone", 2, { makeChop (50.0, 51.5, true, true) },
          { on (1, 0), off (3, 0, true) }, 0xf05e96482bb33cddull, 0xb3aa35940aa633b2ull, false, 0.02f },
        { "retriggered", 0, { makeChop (30.0, 40.0), makeChop (50.0, 60.0, true) },
          { on (1, 0, 100), on (6, 1, 300), on (9, 0, 10) }, 0xa2134b600e514555ull, 0xefbed7c2d7387789ull },
        { "end dragged while playing", 1, { makeChop (30.0, 40.0) }, { on (1, 0), edit (4, dragEnd) }, 0x37590e3dc313e0d8ull, 0xa3869ae1ca814260ull },
        { "start of a loop dragged while playing", 1, { makeChop (20.0, 24.0, false, true) }, { on (1, 0), edit (6, dragStart) }, 0xe4e4154afcedca51ull, 0xe980403b5275f249ull },
        { "flipped while playing", 1, { makeChop (30.0, 40.0) }, { on (1, 0), edit (5, flip) }, 0xa1d0c84264dc9f74ull, 0x5113d773528d6b6dull },
        { "volume changed while playing", 1, { makeChop (30.0, 40.0, false, true) }, { on (1, 0), edit (5, quieter) }, 0x55e1bbcde12074c9ull, 0x82e15b3b6b56fce5ull },
        // Playing the whole track is the track voice's alone; stealing a slot is the poly voices'.
        { "play-through to the track's end", 0, {}, {}, 0x6c36be9fd11ba341ull, notPlayed, true },
        { "a ninth voice steals the oldest", 1, nine, nineStarts, notPlayed, 0xfec769a043fd549dull },
    };
}
}

TEST_F (VoiceGoldenTest, BothVoiceKindsRenderEveryCaseBitForBit)
{
    for (const auto& row : cases())
    {
        for (const auto poly : { false, true })
        {
            const auto expected = poly ? row.polyVoiceHash : row.trackVoiceHash;

            if (expected == notPlayed)
                continue;

            const auto hash = renderCase (row, poly);
            EXPECT_EQ (hash, expected) << (poly ? "poly voice: " : "track voice: ") << row.name
                                       << " rendered 0x" << std::hex << hash << "ull";
        }
    }
}
