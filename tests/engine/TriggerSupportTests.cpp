/*
 * Checks the arithmetic behind playing a chop: which part of the track an index means, which
 * frames that gives, how speed, pitch and tempo combine, and which gain each sample gets. The
 * TriggerSupport tests fill a TrackModelTables by hand and call the helpers directly, so no engine
 * runs. The ChopEnvelope tests process buffers of constant 1, which makes each sample read back
 * the gain itself. Table-driven tests stream the row's name into their checks, so a failure tells
 * which case broke.
 */
#include "engine/voice/ChopEnvelope.h"
#include "engine/voice/TriggerSupport.h"

#include <gtest/gtest.h>

namespace
{
// Appends the points in the order given, without sorting or a bound check, so callers pass them
// ascending and few enough for the array.
TrackModelTables tablesWithPoints (std::initializer_list<double> points)
{
    TrackModelTables tables;

    for (const auto p : points)
        tables.activePoints[(size_t) tables.activePointCount++] = p;

    return tables;
}
}

TEST (TriggerSupport, ChopRegionsFollowTheFirstRegionThreshold)
{
    struct Row { const char* name; std::vector<double> points; int index; double start, end; bool exists; };
    // The threshold row writes (double) 0.01f because 0.01f widened to double is slightly less
    // than 0.01; only the widened value tests the case of equality.
    const Row rows[] = {
        { "point at 0: chop 0 starts there", { 0.0, 50.0 }, 0, 0.0, 50.0, true },
        { "point at 0: last chop ends at 100", { 0.0, 50.0 }, 1, 50.0, 100.0, true },
        { "point at 0.5: chop 0 is the region before it", { 0.5, 50.0 }, 0, 0.0, 0.5, true },
        { "point at 0.5: three regions", { 0.5, 50.0 }, 2, 50.0, 100.0, true },
        { "point exactly at the threshold leaves no region", { (double) 0.01f }, 0, (double) 0.01f, 100.0, true },
        { "out of range", { 0.0, 50.0 }, 2, 0.0, 0.0, false },
        { "no points", {}, 0, 0.0, 0.0, false },
    };

    for (const auto& row : rows)
    {
        TrackModelTables tables;

        for (const auto p : row.points)
            tables.activePoints[(size_t) tables.activePointCount++] = p;

        // -1 is no valid percentage, so a call that returns true without writing its results fails
        // the comparisons below.
        double start = -1.0, end = -1.0;
        EXPECT_EQ (TriggerSupport::chopRegion (tables, row.index, start, end), row.exists) << row.name;

        if (row.exists)
        {
            EXPECT_EQ (start, row.start) << row.name;
            EXPECT_EQ (end, row.end) << row.name;
        }
    }
}

namespace
{
void setRange (TrackModelTables::SavedChopEntry& chop, double start, double end)
{
    chop.startPercent = start;
    chop.endPercent = end;
}
}

// With saved set, the index picks a saved chop; otherwise it picks a chop or one of the special
// values such as frameSpan. The frame column matters only to the frameSpan rows. Percentages scale
// with the length: 25 to 50 % of 1000 is 250 to 500.
TEST (TriggerSupport, RangesResolveToFramesOrToNothing)
{
    auto tables = tablesWithPoints ({ 0.0, 25.0, 50.0 });
    tables.savedChops[0].startPercent = 10.0;
    tables.savedChops[0].endPercent = 20.0;
    tables.savedChops[1].startPercent = 30.0;   // empty
    tables.savedChops[1].endPercent = 30.0;
    // The count decides what exists, not the array's storage: index 2 must fail although the array
    // has a slot for it.
    tables.savedChopCount = 2;
    tables.frameStarts[0] = 60.0;
    tables.frameEnds[0] = 70.0;
    tables.frameCount = 1;
    tables.gapSpanStart = 80.0;
    tables.gapSpanEnd = 80.0;

    struct Row { const char* name; int length; bool saved; int index; int frame; bool exists; int start, end; };
    // In the rounding row, 25 % of 10 samples is 2.5 and must become 3; truncation or rounding to
    // even would give 2.
    const Row rows[] = {
        { "chop", 1000, false, 1, 0, true, 250, 500 },
        { "first region", 1000, false, TriggerSupport::firstRegion, 0, true, 0, 250 },
        { "saved chop", 1000, true, 0, 0, true, 100, 200 },
        { "saved chop with end at its start", 1000, true, 1, 0, false, 0, 0 },
        { "saved index past the count", 1000, true, 2, 0, false, 0, 0 },
        { "frame span", 1000, false, TriggerSupport::frameSpan, 0, true, 600, 700 },
        { "frame past the count", 1000, false, TriggerSupport::frameSpan, 1, false, 0, 0 },
        { "empty gap span", 1000, false, TriggerSupport::gapSpan, 0, false, 0, 0 },
        { "empty track", 0, false, 0, 0, false, 0, 0 },
        { "rounding halfway away from zero", 10, false, 1, 0, true, 3, 5 },
    };

    for (const auto& row : rows)
    {
        int start = -1, end = -1;
        EXPECT_EQ (TriggerSupport::resolveTriggerRange (tables, row.length, row.saved, row.index, row.frame, start, end), row.exists) << row.name;

        if (row.exists)
        {
            EXPECT_EQ (start, row.start) << row.name;
            EXPECT_EQ (end, row.end) << row.name;
        }
    }
}

TEST (TriggerSupport, AChopMatchesTheFirstSavedChopWithItsRange)
{
    // The first point lies above the threshold, so the chops are 0 to 0.5, 0.5 to 25 and 25 to
    // 100.
    auto tables = tablesWithPoints ({ 0.5, 25.0 });
    // Shares its start with chop 2 but ends at 99 instead of 100, so one equal bound must not
    // count as a match.
    setRange (tables.savedChops[0], 25.0, 99.0);
    setRange (tables.savedChops[1], 0.5, 25.0 + 1e-15);   // equal within the tolerance
    setRange (tables.savedChops[2], 0.5, 25.0);
    tables.savedChopCount = 3;

    // Saved chops 1 and 2 both match this range; the lower index wins.
    EXPECT_EQ (TriggerSupport::findSavedChopForChop (tables, 1), 1);
    EXPECT_EQ (TriggerSupport::findSavedChopForChop (tables, 0), -1);
    EXPECT_EQ (TriggerSupport::findSavedChopForChop (tables, 2), -1);
    EXPECT_FALSE (TriggerSupport::percentagesMatch (25.0, 25.0 + 1e-12));
}

// Speed and pitch both add semitones, but only speed and tempo change the duration. Twelve
// semitones of speed halve it, a tempo offset of 120 on a base of 120 doubles the rate and also
// gives 0.5, and 40 + 20 clamps to 48, which is four octaves or 1/16.
TEST (TriggerSupport, EffectivePlaybackFollowsSpeedPitchAndTempo)
{
    struct Row { const char* name; TriggerSupport::TrackSettings track; float speed, pitch, tempo; float semitones, ratio; };
    const Row rows[] = {
        { "+12 semitones of speed", { 12.0f, 0.0f, 0.0f, 120.0f }, 0, 0, 0, 12.0f, 0.5f },
        { "speed from the chop offset", { 0.0f, 0.0f, 0.0f, 100.0f }, 12, 0, 0, 12.0f, 0.5f },
        { "pitch only keeps time", { 0.0f, 5.0f, 0.0f, 120.0f }, 0, 2, 0, 7.0f, 1.0f },
        { "tempo 0 counts as 120", { 0.0f, 0.0f, 120.0f, 0.0f }, 0, 0, 0, 0.0f, 0.5f },
        { "speed clamps at 48", { 40.0f, 0.0f, 0.0f, 120.0f }, 20, 0, 0, 48.0f, 1.0f / 16.0f },
    };

    for (const auto& row : rows)
    {
        float semitones = 0.0f, ratio = 0.0f;
        TriggerSupport::computeEffectivePlayback (row.track, row.speed, row.pitch, row.tempo, semitones, ratio);
        EXPECT_FLOAT_EQ (semitones, row.semitones) << row.name;
        EXPECT_FLOAT_EQ (ratio, row.ratio) << row.name;
    }
}

TEST (TriggerSupport, OverridesReplaceOnlyTheirOwnSavedChop)
{
    float speed = 1.0f, pitch = 2.0f, tempo = 3.0f;
    // The fields are the active flag, track, saved chop, parameter and value. Parameter 0 is
    // speed, and 30 is limited to 24.
    TriggerSupport::applyOverride ({ true, 2, 4, 0, 30.0f }, 2, 4, speed, pitch, tempo);
    // Names saved chop 5 while 4 is playing, so the pitch stays at 2.
    TriggerSupport::applyOverride ({ true, 2, 5, 1, 9.0f }, 2, 4, speed, pitch, tempo);
    TriggerSupport::applyOverride ({ true, 2, 4, 2, -500.0f }, 2, 4, speed, pitch, tempo);
    // Parameter 3 is none of the three values passed in, so all of them must come through
    // unchanged.
    TriggerSupport::applyOverride ({ true, 2, 4, 3, 6.0f }, 2, 4, speed, pitch, tempo);
    EXPECT_EQ (speed, 24.0f);
    EXPECT_EQ (pitch, 2.0f);
    EXPECT_EQ (tempo, -120.0f);
}

//==============================================================================
namespace
{
juce::AudioBuffer<float> ones (int samples)
{
    // JUCE leaves a new buffer's samples uninitialised, so both channels are filled before it is
    // returned.
    juce::AudioBuffer<float> buffer (2, samples);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);

    return buffer;
}
}

TEST (ChopEnvelope, FadesMatchTheirGoldenGains)
{
    {
        auto buffer = ones (1);
        // Half of one sample is zero in whole samples, so both one-second fades shrink to nothing.
        ChopEnvelope::applyChopFades (buffer, 0, 1, 0, 1, 1.0f, 1.0f, 48000.0);
        EXPECT_EQ (buffer.getSample (0, 0), 1.0f) << "a one-sample chop is unchanged";
    }
    {
        // 10 ms at 48 kHz with the default 5 ms fade-out: the last 240 samples fall to 1/240.
        auto buffer = ones (480);
        // The gain at sample i is (480 - i) / 240 once the fade has begun: 1 at 240, 0.5 at 360
        // and 1/240 at the last sample, so it never quite reaches zero.
        ChopEnvelope::applyChopFades (buffer, 0, 480, 0, 480, 0.0f, 0.005f, 48000.0);
        EXPECT_EQ (buffer.getSample (1, 239), 1.0f);
        EXPECT_EQ (buffer.getSample (1, 240), 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, 360), 0.5f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, 479), 1.0f / 240.0f);
    }
    {
        // A one-second fade-out is limited to half the chop.
        auto buffer = ones (480);
        ChopEnvelope::applyChopFades (buffer, 0, 480, 0, 480, 0.0f, 1.0f, 48000.0);
        EXPECT_EQ (buffer.getSample (0, 239), 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 479), 1.0f / 240.0f);
    }
    {
        // A fade-in read in two blocks joins without a step: 0, 0.25, 0.5, 0.75.
        auto buffer = ones (4);
        ChopEnvelope::applyChopFades (buffer, 0, 2, 0, 100, 4.0f / 48000.0f, 0.0f, 48000.0);
        // The position argument is 2, so the fade goes on at 2/4; restarting it for each block
        // would give 0 here.
        ChopEnvelope::applyChopFades (buffer, 2, 2, 2, 100, 4.0f / 48000.0f, 0.0f, 48000.0);
        const float expected[] = { 0.0f, 0.25f, 0.5f, 0.75f };

        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (0, i), expected[i]);
    }
}

TEST (ChopEnvelope, EnvelopeMatchesItsGoldenGains)
{
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::Random random (7);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::AudioBuffer<float> copy (buffer);
        ChopEnvelope::applyChopEnvelope (buffer, 0, 64, 0, 64, {}, 48000.0);
        // Comparing bytes is stricter than comparing floats, which treats 0 and -0 as equal.
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), copy.getReadPointer (0), 64 * sizeof (float)), 0) << "neutral is bit-identical";
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), copy.getReadPointer (1), 64 * sizeof (float)), 0);
    }
    {
        // 0.1 s attack, decay and release on a 0.15 s chop at 1 kHz: each halves to 50 samples.
        const auto segments = ChopEnvelope::segmentsFor ({ 0.1f, 0.1f, 0.5f, 0.1f }, 1000.0);
        // segmentsFor only converts seconds to samples. The shortening happens when the envelope
        // is applied to a chop: 100 + 100 + 100 samples do not fit into 150, so each is scaled by
        // a half.
        EXPECT_EQ (segments.attack, 100);
        auto buffer = ones (150);
        ChopEnvelope::applyChopEnvelope (buffer, 0, 150, 0, 150, { 0.1f, 0.1f, 0.5f, 0.1f }, 1000.0);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 25), 0.5f);        // halfway up the 50-sample attack
        EXPECT_FLOAT_EQ (buffer.getSample (0, 50), 1.0f);        // decay starts at 50
        EXPECT_FLOAT_EQ (buffer.getSample (0, 75), 0.75f);       // halfway down to 0.5
        EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.5f);       // release starts at 150 - 50
        EXPECT_FLOAT_EQ (buffer.getSample (0, 149), 0.5f * 1.0f / 50.0f);
    }
    {
        // A block inside the sustain is multiplied by exactly the level.
        auto buffer = ones (10);
        // Position 500 is far past the 48-sample decay, and there is no release.
        ChopEnvelope::applyChopEnvelope (buffer, 0, 10, 500, 10000, { 0.0f, 0.001f, 0.5f, 0.0f }, 48000.0);
        EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
        EXPECT_EQ (buffer.getSample (1, 9), 0.5f);
    }
    {
        // A looping chop never releases, and its counter stops just past the decay.
        auto buffer = ones (1000);
        const auto next = ChopEnvelope::applyLoopingEnvelope (buffer, 0, 1000, 0, { 0.0f, 0.01f, 0.5f, 0.5f }, 10000.0);
        // The decay lasts 0.01 s * 10000 = 100 samples, so the counter rests at 101 however long
        // the loop plays. The caller passes it back in for the next block.
        EXPECT_EQ (next, 101);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 999), 0.5f);
        EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 1.0f) << "no forced zero without an attack";
    }
}
