// The engine's switch between the full mix, single stems and combinations: buffers change places,
// nothing is copied, and exactly the playing code's buffer is empty.

#include "processor/PluginProcessor.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

namespace
{
// Track 1 (not shown) holds a full mix and four stems, each a constant of its own code.
class StemPlaybackModeTest : public ::testing::Test
{
protected:
    StemPlaybackModeTest()
    {
        processor->prepareToPlay (48000.0, 256);
        track().recordedBuffer = constant (0.0f);

        for (int k = 1; k <= 4; ++k)
            track().stemBuffers[(size_t) k] = constant ((float) k);
    }

    static juce::AudioBuffer<float> constant (float value)
    {
        juce::AudioBuffer<float> buffer (2, 64);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, 64);

        return buffer;
    }

    TrackRealtimeState& track() { return EngineParts (*processor->engine).voice().tracks[1]; }

    void apply (int code)
    {
        const auto mark = processor->engine->markAudioThread();
        EngineParts (*processor->engine).voice().stemModes.applyStemPlaybackMode (1, code);
    }

    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

TEST_F (StemPlaybackModeTest, EachSwitchLeavesOnlyThePlayingCodesBufferEmpty)
{
    const struct { int code; float playing; int emptyBuffer; bool counts; } rows[] = {
        { 1, 1.0f, 1, true },     // vocals
        { 2, 2.0f, 2, true },     // drums
        { 2, 2.0f, 2, false },    // the code that plays: nothing moves
        { 20, 2.0f, 2, false },   // a combination not waiting in buffer 5: nothing moves
        { 0, 0.0f, 0, true },     // back to the full mix
    };

    for (const auto& row : rows)
    {
        const auto before = track().stemChangeCounter.load();
        apply (row.code);

        EXPECT_EQ (track().stemPlaybackMode, row.code == 20 ? 2 : row.code);
        EXPECT_FLOAT_EQ (track().recordedBuffer.getSample (0, 10), row.playing) << row.code;
        EXPECT_EQ (track().stemChangeCounter.load() != before, row.counts) << row.code;

        for (int b = 0; b <= 4; ++b)
            EXPECT_EQ (track().stemBuffers[(size_t) b].getNumSamples() == 0, b == row.emptyBuffer) << row.code << ", buffer " << b;
    }
}

TEST_F (StemPlaybackModeTest, CombinationsChangePlacesAndALeftCombinationDropsTheWaitingOne)
{
    // Combination A (vocals and drums) plays; B (other and bass) waits in buffer 5.
    track().stemBuffers[5] = constant (3.0f);
    track().stemComboSet = 16 + 1 + 2;
    apply (16 + 1 + 2);
    track().stemBuffers[5] = constant (7.0f);
    track().stemComboSet = 16 + 4 + 8;

    apply (16 + 4 + 8);
    EXPECT_FLOAT_EQ (track().recordedBuffer.getSample (0, 0), 7.0f);
    EXPECT_EQ (track().stemComboSet, 16 + 1 + 2) << "A waits in buffer 5 now";
    EXPECT_FLOAT_EQ (track().stemBuffers[5].getSample (0, 0), 3.0f);

    apply (1);   // leaving B drops A, and B waits in its place
    EXPECT_FLOAT_EQ (track().recordedBuffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (track().stemComboSet, 16 + 4 + 8);
    EXPECT_FLOAT_EQ (track().stemBuffers[5].getSample (0, 0), 7.0f);
    EXPECT_EQ (track().stemBuffers[1].getNumSamples(), 0);
}
}
