/*
 * Checks how two or three stems are added into one combination and how a single stem buffer is
 * turned round, both without an engine. A build request says for each stem where its samples come
 * from and whether they are read backwards, and the result holds the sum and its mono mix. The
 * same sum is also reached through a finished job's result, which is changed in place. The
 * reversal is called directly on the test thread, since no thread is started. Codes and counters
 * handed in come back with the results.
 */
#include "StemJobsTestKit.h"

#include "stems/StemComboBuild.h"
#include "stems/StemReorientThread.h"

#include <gtest/gtest.h>

namespace
{
TEST (StemCombination, OnlyTwoOrThreeStemsMakeACombination)
{
    // A combination is 16 plus one bit per stem: 1 vocals, 2 drums, 4 other, 8 bass. So 19 is 16 +
    // 1 + 2, while 17 and 24 hold one stem and 31 holds four. The row -13 matters because its low
    // five bits equal those of 19: a check that only masks bits would accept it.
    const struct { int code; bool combination; } rows[] = {
        { 0, false }, { 1, false }, { 4, false }, { 16, false }, { 17, false }, { 19, true }, { 22, true },
        { 23, true }, { 24, false }, { 28, true }, { 30, true }, { 31, false }, { 32, false }, { -13, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (isStemCombination (row.code), row.combination) << row.code;
}

StemComboBuildRequest requestFor (int code, int channels, int frames)
{
    // Generation and change counter get different values, so that a mix-up between them shows in
    // the result.
    StemComboBuildRequest request;
    request.track = 2;
    request.stemCode = code;
    request.stemGeneration = 5;
    request.audioGeneration = 6;
    request.stemChangeCounter = 7;
    request.channels = channels;
    request.frames = frames;
    request.sampleRate = 44100.0;
    return request;
}

TEST (StemCombination, SelectedStemsAddAtUnityGainWithoutLimiting)
{
    // Vocals 0.6 everywhere from the playing buffer, drums from their slot, a ramp read backwards.
    const auto vocals = makeStemBuffer (2, 4, [] (int, int) { return 0.6f; });
    const auto drums = makeStemBuffer (2, 4, [] (int c, int i) { return c == 0 ? 0.5f : 0.1f * (float) i; });

    auto request = requestFor (16 + 1 + 2, 2, 4);
    request.sources = { StemComboSource::activeAudio, StemComboSource::slot, StemComboSource::none, StemComboSource::none };
    // The order is vocals, drums, other, bass, as in the sources and in the buffers passed to the
    // build. Only the drums are read from their end: channel 1 holds 0, 0.1, 0.2, 0.3 and is added
    // as 0.3, 0.2, 0.1, 0.
    request.reverseSources = { false, true, false, false };

    const auto result = buildStemCombination (request, { &vocals, &drums, nullptr, nullptr });

    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.stemCode, 19);
    EXPECT_EQ (result.stemChangeCounter, 7);
    // 0.6 + 0.5 goes above full scale and has to stay 1.1, neither clipped nor scaled down.
    EXPECT_FLOAT_EQ (result.combination.getSample (0, 0), 1.1f);
    EXPECT_FLOAT_EQ (result.combination.getSample (1, 0), 0.6f + 0.3f);   // the ramp's last frame first
    EXPECT_FLOAT_EQ (result.combination.getSample (1, 3), 0.6f);
    ASSERT_EQ (result.mono.size(), 4u);
    EXPECT_FLOAT_EQ (result.mono[0], (1.1f + 0.9f) / 2.0f);
}

TEST (StemCombination, ASourceOfAnotherShapeBuildsNothing)
{
    const auto stereo = makeStemBuffer (2, 4, [] (int, int) { return 0.25f; });
    const auto shorter = makeStemBuffer (2, 3, [] (int, int) { return 0.25f; });
    const auto mono = makeStemBuffer (1, 4, [] (int, int) { return 0.25f; });

    // Each row spoils only the bass, and the vocals keep the requested 2 channels and 4 frames.
    // One unfit source must stop the whole build instead of giving a partial sum.
    const struct { const char* name; const juce::AudioBuffer<float>* bass; } rows[] = {
        { "fewer frames", &shorter }, { "fewer channels", &mono }, { "missing", nullptr },
    };

    for (const auto& row : rows)
    {
        auto request = requestFor (16 + 1 + 8, 2, 4);
        request.sources = { StemComboSource::slot, StemComboSource::none, StemComboSource::none, StemComboSource::slot };
        const auto result = buildStemCombination (request, { &stereo, nullptr, nullptr, row.bass });
        EXPECT_FALSE (result.ok) << row.name;
        EXPECT_EQ (result.combination.getNumSamples(), 0) << row.name;
    }
}

TEST (StemCombination, AJobsResultBringsTheSelectedCombination)
{
    StemJobResult result;
    result.vocals = makeStemBuffer (2, 3, [] (int, int) { return 0.1f; });
    result.drums = makeStemBuffer (2, 3, [] (int, int) { return 0.2f; });
    result.other = makeStemBuffer (2, 3, [] (int, int) { return 0.3f; });
    result.bass = makeStemBuffer (2, 3, [] (int, int) { return 0.4f; });

    // All rows use the same result, so their order counts: the single stem comes after a real
    // combination and must clear the code, audio and mono mix left by it.
    const struct { int code; int comboCode; float sample; } rows[] = {
        { 16 + 2 + 4, 22, 0.5f },       // drums and other
        { 16 + 1 + 2 + 8, 27, 0.7f },   // vocals, drums and bass
        { 2, -1, 0.0f },                // a single stem is no combination
        { 31, -1, 0.0f },               // four stems neither
    };

    for (const auto& row : rows)
    {
        addSelectedCombination (result, row.code);
        EXPECT_EQ (result.comboCode, row.comboCode) << row.code;

        if (row.comboCode < 0)
        {
            EXPECT_EQ (result.comboAudio.getNumSamples(), 0);
            EXPECT_TRUE (result.comboMono.empty());
        }
        else
        {
            EXPECT_FLOAT_EQ (result.comboAudio.getSample (1, 2), row.sample);
            EXPECT_FLOAT_EQ (result.comboMono[2], row.sample);
        }
    }

    result.bass.setSize (2, 2);   // a selected stem of another shape: no combination
    addSelectedCombination (result, 16 + 8 + 1);
    EXPECT_EQ (result.comboCode, -1);
}

TEST (StemReorient, TheCopyIsReversedInPlace)
{
    // Channel 0 holds 0 to 4 and channel 1 holds 10 to 14, so frame i must come back as 4 - i and
    // 14 - i. Such small whole numbers are exact in a float and can be compared without tolerance.
    StemReorientThread thread (makeStemBuffer (2, 5, [] (int c, int i) { return (float) (c * 10 + i); }), 3, 5, 9, {});
    const auto result = thread.reverseCopy();

    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok);
    EXPECT_EQ (result->track, 3);
    EXPECT_EQ (result->slot, 5);
    EXPECT_EQ (result->stemGeneration, 9);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (result->reversed.getSample (0, i), (float) (4 - i));
        EXPECT_EQ (result->reversed.getSample (1, i), (float) (14 - i));
    }
}

TEST (StemReorient, ASilentSlotIsPassedOnAndAStoppedThreadGivesNothing)
{
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    StemReorientThread silent (std::move (silence), 0, 1, 1, {});
    const auto result = silent.reverseCopy();
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->ok);
    // The buffer's cleared mark has to survive, not just its zero samples.
    EXPECT_TRUE (result->reversed.hasBeenCleared());
    EXPECT_EQ (result->reversed.getNumSamples(), 64);

    StemReorientThread stopped (makeStemBuffer (1, 4, [] (int, int i) { return (float) i; }), 0, 1, 1, {});
    // The exit signal is set before the call, and the empty optional tells a stopped reversal from
    // a finished one.
    stopped.signalThreadShouldExit();
    EXPECT_FALSE (stopped.reverseCopy().has_value());
}
}
