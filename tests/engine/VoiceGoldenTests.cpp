/*
 * Renders scripted performances on track 0 of a complete PluginProcessor and compares a short
 * numeric summary of the audio with stored values. cases() supplies the chops, the timed steps and
 * the expected summaries; renderCase() plays one Row and returns its summary; the test does this
 * once for each voice kind the row covers. Each render builds its own processor, so no state
 * passes from one case to the next. The signal, the constants and the step timing all shape the
 * stored numbers, so changing one of them means recording the affected summaries again.
 */
#include "processor/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"
#include "support/OutputSketch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The output of both voice kinds, the track voice and the polyphonic voices, through the whole
// engine (source reading, stretcher, rack, limiter) for the ways a chop is played: loops,
// one-shots, reversed, retriggered, and edited while it sounds. Each case is held to the sketch of
// its output recorded from the renderers on a stretcher transform checked against its definition,
// within the rounding such a transform allows; a read one sample off, a lost fade or a wrong gain
// is far beyond it (the failure prints the rendered sketch).

namespace
{
constexpr int goldenRate = 48000;
constexpr int blockSize = 512;
// 192000 samples, so one percent of the track is 1920 samples; the chop lengths in cases() follow
// from that.
constexpr int goldenTrackLength = 4 * goldenRate;
// 48 blocks of 512 are 24576 samples, about half a second. A 5 % one-shot (9600 samples) ends well
// inside that, and a 1 % loop (1920 samples) comes round many times.
constexpr int blocksPerCase = 48;

// Two channels that differ and never repeat within the track, so a misplaced read shows.
float sourceSample (int channel, int i)
{
    const auto x = (double) i;
    // The channel shifts the phase of the first term and changes the frequency of the second, so
    // swapped channels show. The amplitudes add up to at most 0.6, which keeps the source below
    // full scale.
    return (float) (0.35 * std::sin (0.013 * x + 0.7 * channel) + 0.25 * std::sin (4.1e-4 * x * (1 + channel)) * std::cos (0.0029 * x));
}

// Fields not set here keep SavedChop's defaults, so a plain case has no shaping of its own.
SavedChop makeChop (double start, double end, bool reversed = false, bool loop = false)
{
    SavedChop chop;
    chop.startPercent = start;
    chop.endPercent = end;
    chop.isReversed = reversed;
    chop.shouldLoop = loop;
    return chop;
}

// Works on its own copy of the chop. At 48 kHz the attack, decay and release are 480, 960 and 480
// samples, together 1920, which just fits the 1 % loop this is also used on.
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

// A real RMS cannot be negative, so -1 marks a voice kind that the test loop skips.
const OutputSketch::Summary notPlayed { -1.0, {} };   // the case is not one for that voice kind

using ChopEdit = void (*) (SavedChop&);

// What happens at the start of a block: a key down or up (key 60 + chop), or an edit of a saved
// chop as the chop editor stores it.
struct Step
{
    enum Kind { noteOn, noteOff, edit };

    // Counted from 0; a step at blocksPerCase or later would never run. Steps with the same block
    // run in the order they are listed.
    int block;
    Kind kind;
    // Indexes the saved chops and also sets the key, so chop 1 is played and released by key 61.
    int chop;
    // Sample position within the block, for key events only; an edit is stored before the block is
    // rendered.
    int offset = 0;
    // Required for an edit step, which calls it without a null check.
    ChopEdit change = nullptr;
    // Checked only by a noteOff step, against the state the previous block left behind.
    bool inLoopZone = false;   // the voice must be inside its loop crossfade zone here
};

// One case for both voice kinds, with the output each renders.
struct Row
{
    const char* name;
    int triggerMode;   // 0 shot, 1 gate, 2 hybrid
    std::vector<SavedChop> chops;
    std::vector<Step> steps;
    OutputSketch::Summary trackVoiceOutput;
    OutputSketch::Summary polyVoiceOutput;
    bool playThrough = false;   // the track plays from its playhead, no chop
    // 0.003 s is 144 samples, which can fall entirely between two block starts. The cases that
    // release inside the zone use 0.02 s, or 960 samples, longer than a block.
    float loopCrossfadeSeconds = 0.003f;
};

class VoiceGoldenTest : public ::testing::Test
{
protected:
    // Sets up the processor, puts audio and chops in place, then for each block applies its steps
    // before rendering it. Key events and edits therefore reach the engine in the block they are
    // listed for.
    static OutputSketch::Summary renderCase (const Row& row, bool poly)
    {
        auto processor = std::make_unique<PluginProcessor>();
        // Set before the processor is prepared, so that the whole case runs with one crossfade
        // length.
        processor->samplerEngineConfig.loopCrossfadeSeconds = row.loopCrossfadeSeconds;
        processor->prepareToPlay ((double) goldenRate, blockSize);
        auto& engine = *processor->engine;
        auto& track = EngineParts (engine).voice().tracks[0];
        track.recordedBuffer.setSize (2, goldenTrackLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < goldenTrackLength; ++i)
                track.recordedBuffer.setSample (c, i, sourceSample (c, i));

        track.recordedPosition = goldenTrackLength;
        track.audioSampleRate = (float) goldenRate;
        // Raised once the samples, length and rate are all in place, to mark the track's audio as
        // replaced.
        ++track.audioGeneration;
        // Chop cases keep the transport stopped, so only triggered voices sound.
        processor->playbackStopped = ! row.playThrough;
        processor->tracks[0].polyphony.isPolyphonic = poly;
        processor->tracks[0].triggerMode.mode = row.triggerMode;

        // 9000 samples are about 17.6 blocks, so at normal speed the end comes in the 18th of the
        // 48 blocks and the rest covers what happens after it.
        if (row.playThrough)
            track.playhead = goldenTrackLength - 9000;   // reaches the track's end within the case

        // A copy: the count and the chops are changed here and reach the processor together in the
        // store below.
        auto pool = processor->tracks[0].savedChops.get();
        pool.count = (int) row.chops.size();

        for (size_t k = 0; k < row.chops.size(); ++k)
            pool.chops[k] = row.chops[k];

        processor->tracks[0].savedChops.store (pool);

        OutputSketch sketch;
        juce::AudioBuffer<float> out (2, blockSize);

        for (int block = 0; block < blocksPerCase; ++block)
        {
            for (const auto& step : row.steps)
            {
                // Scans the whole list for each block, so steps need not be sorted by block.
                if (step.block != block)
                    continue;

                switch (step.kind)
                {
                    case Step::noteOn:
                        // Queued directly as a trigger code, so the case does not depend on how
                        // MIDI notes are mapped to chops.
                        EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (0, step.chop), 60 + step.chop, 1.0f, step.offset });
                        break;

                    case Step::noteOff:
                        // Guards the case itself: if a timing change moved the release out of the
                        // zone, the sketch would no longer cover what the row's name says. These
                        // cases play one note, so the poly voice is in slot 0.
                        EXPECT_TRUE (! step.inLoopZone || (poly ? EngineParts (engine).voice().polyVoices[0].inLoopCrossfade : track.inLoopCrossfade))
                            << row.name << ": released outside the loop crossfade zone";
                        EngineParts (engine).trigger().triggers.noteOffs.append ({ 60 + step.chop, step.offset });
                        break;

                    case Step::edit:
                    {
                        auto edited = processor->tracks[0].savedChops.get();
                        step.change (edited.chops[(size_t) step.chop]);
                        // Changed in the same copy as the chop, so the engine receives the edit
                        // and its new revision in one store.
                        ++edited.revision;
                        processor->tracks[0].savedChops.store (edited);
                        break;
                    }
                }
            }

            juce::MidiBuffer midi;
            // The buffer is reused, and without this the last block's output would go back in as
            // input.
            out.clear();
            processor->processBlock (out, midi);
            for (int c = 0; c < out.getNumChannels(); ++c)
                sketch.add (out.getReadPointer (c), out.getNumSamples());
        }

        return sketch.summary();
    }

    // A fixture member, so it is in place before the first processor is built and outlives all of
    // them.
    ScopedTemporaryHome home;
};

// Chop edits while the chop sounds.
void dragEnd (SavedChop& chop) { chop.endPercent = 36.0; }
// The edit comes 5 blocks, or 2560 samples, after the start, while the new start lies 3840 samples
// into the old loop. At normal speed the voice is then still ahead of the region it should loop.
void dragStart (SavedChop& chop) { chop.startPercent = 22.0; }
// Applied 2048 samples into a 19200-sample chop, so the direction changes far from both ends.
void flip (SavedChop& chop) { chop.isReversed = ! chop.isReversed; }
// Sets the mode as well as the level, since the mode makes the chop use its own volume. -9 dB is a
// gain of about 0.35.
void quieter (SavedChop& chop)
{
    chop.playbackMode = 1;
    chop.volumeDbOffset = -9.0f;
}

std::vector<Row> cases()
{
    const auto on = [] (int block, int chop, int offset = 0) { return Step { block, Step::noteOn, chop, offset }; };
    const auto off = [] (int block, int chop, bool inLoopZone = false) { return Step { block, Step::noteOff, chop, 0, nullptr, inLoopZone }; };
    // Edits always go to chop 0, which is the one sounding in the rows that use this.
    const auto edit = [] (int block, ChopEdit change) { return Step { block, Step::edit, 0, 0, change }; };

    std::vector<SavedChop> nine;
    std::vector<Step> nineStarts;

    for (int k = 0; k < 9; ++k)
    {
        // Chops of 8 % with gaps of 2 % between them; the odd ones are reversed, and 0, 3 and 6
        // loop, so the voices sounding together are of mixed kinds.
        nine.push_back (makeChop (k * 10.0, k * 10.0 + 8.0, k % 2 == 1, k % 3 == 0));
        // Chop k starts in block 1 + k at sample 50 * k, so the ninth comes in block 9. Each chop
        // lasts 15360 samples, or 30 blocks, so the first eight are still playing when it needs a
        // slot.
        nineStarts.push_back (on (1 + k, k, 50 * k));
    }

    // Rows are positional, so one that only needs a longer crossfade must also spell out
    // playThrough as false. Plain one-shots come out nearly equal for both voice kinds but loops
    // do not, hence two summaries per row. In the dragged-end case the edit arrives 1536 samples
    // in and cuts the chop from 19200 to 11520 samples.
    return {
        { "one-shot", 0, { makeChop (10.0, 15.0) }, { on (1, 0, 100) },
          { 0.1416841648, { -0.1144223126, 0.01791104074, 0.07930373416, 0.1946755665 } },
          { 0.1416841648, { -0.1144223124, 0.01791104098, 0.07930373433, 0.1946755674 } } },
        { "one-shot reversed", 0, { makeChop (10.0, 15.0, true) }, { on (1, 0, 37) },
          { 0.1418957188, { 0.04739711597, 0.1736760464, -0.06244777342, 0.1700915862 } },
          { 0.1418957188, { 0.04739711649, 0.1736760457, -0.06244777264, 0.1700915855 } } },
        { "one-shot with envelope and fades", 0, { shaped (makeChop (40.0, 45.0)) }, { on (1, 0) },
          { 0.0520674469, { -0.007130660676, 0.02535000935, -0.0113462246, -0.07491024501 } },
          { 0.0520674469, { -0.007130660526, 0.02535000901, -0.01134622463, -0.07491024487 } } },
        { "loop with audio before it", 1, { makeChop (20.0, 21.0, false, true) }, { on (1, 0, 200) },
          { 0.2166193565, { 0.1080774388, -0.4235304929, 0.1653681083, -0.2399926357 } },
          { 0.2198770357, { 0.3092192955, -0.201750047, -0.03867847945, -0.06522197441 } } },
        { "loop at the track's start", 1, { makeChop (0.0, 1.5, false, true) }, { on (1, 0) },
          { 0.2245224614, { 0.3876241028, -0.05673130262, 0.04722301152, 0.3593180432 } },
          { 0.2256180304, { 0.2703216531, 0.1439795934, 0.0179993702, -0.4912563687 } } },
        { "reversed loop at the track's end", 1, { makeChop (99.0, 100.0, true, true) }, { on (1, 0) },
          { 0.2062918444, { 0.04886985656, -0.02790864509, -0.270506545, -0.2284980677 } },
          { 0.2091400345, { -0.03785499159, -0.2222319717, 0.1683617162, -0.08467968617 } } },
        { "reversed loop with audio after it", 1, { makeChop (50.0, 51.2, true, true) }, { on (1, 0, 64) },
          { 0.2305517051, { -0.2929935903, -0.05431640105, -0.08252324441, 0.167271894 } },
          { 0.2333706307, { 0.0580010882, -0.4551952931, -0.07433844873, 0.6999390178 } } },
        { "loop with envelope", 1, { shaped (makeChop (60.0, 61.0, false, true)) }, { on (1, 0) },
          { 0.08343873181, { 0.05286831792, 0.04892948874, -0.05737120732, -0.04962974046 } },
          { 0.08207918499, { -0.04287469946, -0.02347663417, 0.009996330379, -0.05274405975 } } },
        { "loop released inside its crossfade zone", 2, { makeChop (20.0, 21.0, false, true) },
          { on (1, 0), off (9, 0, true) },
          { 0.1463868066, { 0.03873490462, 0.1242026506, -0.2171964545, 0.1605728841 } },
          { 0.1424424584, { 0.1265060376, 0.129430475, -0.1821587769, 0.2744673054 } }, false, 0.02f },
        { "reversed loop released inside its crossfade zone", 2, { makeChop (50.0, 51.5, true, true) },
          { on (1, 0), off (3, 0, true) },
          { 0.1319863778, { -0.07557244458, 0.1349696201, -0.16042733, 0.02930071922 } },
          { 0.1319269524, { -0.05529834312, 0.1605233893, -0.1358584871, 0.02975372838 } }, false, 0.02f },
        { "retriggered", 0, { makeChop (30.0, 40.0), makeChop (50.0, 60.0, true) },
          { on (1, 0, 100), on (6, 1, 300), on (9, 0, 10) },
          { 0.2220097694, { 0.02454571694, -0.1751784988, 0.2427598649, 0.1137741008 } },
          { 0.2213663896, { -0.05972829162, 0.1292412024, -0.1704952654, -0.2247337107 } } },
        { "end dragged while playing", 1, { makeChop (30.0, 40.0) }, { on (1, 0), edit (4, dragEnd) },
          { 0.1552700711, { 0.1587151188, -0.1805240046, 0.1586256351, -0.2731241076 } },
          { 0.155270072, { 0.1587143663, -0.1805255967, 0.1586256545, -0.2731249325 } } },
        { "start of a loop dragged while playing", 1, { makeChop (20.0, 24.0, false, true) }, { on (1, 0), edit (6, dragStart) },
          { 0.2287766984, { 0.1553280193, 0.5774081891, -0.2269723249, 0.06111731953 } },
          { 0.2285875587, { 0.1499572304, -0.03438176239, -0.107733449, 0.1307850397 } } },
        { "flipped while playing", 1, { makeChop (30.0, 40.0) }, { on (1, 0), edit (5, flip) },
          { 0.202656677, { 0.1373391958, -0.2598893324, -0.1016570273, -0.1665651345 } },
          { 0.08556263488, { 0.001359891522, -0.06075495207, 0.09377139124, -0.02931161204 } } },
        { "volume changed while playing", 1, { makeChop (30.0, 40.0, false, true) }, { on (1, 0), edit (5, quieter) },
          { 0.1572042969, { 0.1982359808, -0.2522518176, 0.04016808917, -0.2039772755 } },
          { 0.1554016773, { 0.2124893512, -0.2530742174, 0.02351142256, -0.2036976542 } } },
        // Playing the whole track is the track voice's alone; stealing a slot is the poly voices'.
        { "play-through to the track's end", 0, {}, {},
          { 0.1358109013, { -0.1529597559, 0.1986861411, -0.04009239613, 0.1130987739 } }, notPlayed, true },
        { "a ninth voice steals the oldest", 1, nine, nineStarts,
          notPlayed, { 0.4699688259, { -0.0230888082, -0.8191990685, -0.4383968951, 0.5195116289 } } },
    };
}
}

TEST_F (VoiceGoldenTest, BothVoiceKindsRenderEveryCaseAsRecorded)
{
    for (const auto& row : cases())
    {
        for (const auto poly : { false, true })
        {
            const auto& expected = poly ? row.polyVoiceOutput : row.trackVoiceOutput;

            // Skips the voice kind that the row does not cover, before the cost of a render.
            if (expected.rms < 0.0)
                continue;

            const auto rendered = renderCase (row, poly);
            // A non-fatal check, so one run reports each case that moved, together with its new
            // summary.
            EXPECT_LT (OutputSketch::relativeDistance (rendered, expected), OutputSketch::roundingBound)
                << (poly ? "poly voice: " : "track voice: ") << row.name << " rendered " << rendered;
        }
    }
}
