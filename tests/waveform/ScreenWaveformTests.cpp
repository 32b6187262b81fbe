#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"
#include "support/ViewImages.h"

#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/waveform/TrackWaveformFeed.h"
#include "ui/waveform/WaveformComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The screen on track page 3 (track 2), whose model holds three saved chops, markers and a frame.
struct ScreenWaveformTest : ::testing::Test
{
    ScreenWaveformTest()
    {
        std::vector<WaveformPeak> peaks;

        for (int i = 0; i < 1403; ++i)
        {
            const auto hit = std::exp (-(float) (i % 175) / 22.0f);
            const auto level = 0.08f + 0.85f * hit * (i % 350 < 175 ? 1.0f : 0.7f) + 0.05f * std::sin ((float) i * 0.7f);
            peaks.push_back ({ -level, level * 0.95f });
        }

        rig.peaks.set (2, peaks, 48000 * 8);
        rig.status->sampleRate = 48000.0f;

        auto& track = rig.session->getTrack (2);
        auto points = track.chopPoints.get();
        points.analysisValid = true;

        for (size_t i = 0; i < points.points.size(); ++i)
            points.points[i] = { 100.0, 1000, 100.0, false, false, 0.0 };

        const double at[] = { 12.5, 25.0, 37.5, 50.0, 62.5, 75.0, 87.5 };

        for (size_t i = 0; i < std::size (at); ++i)
            points.points[i] = { at[i], (int) i, at[i], i == 3, false, 0.0 };

        sortChopPointsByPosition (points.points);
        track.chopPoints.store (points);

        auto saved = track.savedChops.get();
        const std::pair<double, double> spans[] = { { 10.0, 30.0 }, { 20.0, 40.0 }, { 40.0, 50.0 } };

        for (size_t i = 0; i < std::size (spans); ++i)
        {
            saved.chops[i].startPercent = spans[i].first;
            saved.chops[i].endPercent = spans[i].second;
        }

        saved.count = 3;
        track.savedChops.store (saved);

        auto frames = track.chopFrames.get();
        frames.frames[0] = { 62.5, 25.0, 5, 119.96f };
        frames.count = 1;
        track.chopFrames.store (frames);

        rig.session->activePage = 3;
        rig.engineFrame.trackHasAudio[2] = true;
        rig.engineFrame.audioGeneration[2] = 1;
        rig.publish();

        screen->setBounds (PluginInterface::mainScreenBounds());
        screen->setVisible (true);
        rig.tick.tick();
    }

    ScopedTemporaryHome home;
    ViewContextRig rig;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
};
}

TEST_F (ScreenWaveformTest, NineWaveformsOnePerTrackAndOnlyTheShownOneVisible)
{
    for (int t = 0; t < 9; ++t)
    {
        auto& waveform = screen->getWaveform (t);
        EXPECT_EQ (waveform.getComponentID(), "waveform" + juce::String (t));
        EXPECT_EQ (waveform.getParentComponent(), screen.get());
        EXPECT_EQ (waveform.isVisible(), t == 2) << t;
    }

    EXPECT_EQ (screen->getWaveform (2).getBounds(), juce::Rectangle<int> (15, 127, screen->getWidth() - 76, 137));
}

// The shown track's markers, saved chops in their lanes and the frame with its label reach its
// waveform on the tick.
TEST_F (ScreenWaveformTest, TheShownTrackFeedsMarkersBoxesInLanesAndFrames)
{
    const auto& waveform = screen->getWaveform (2);

    // Markers inside saved chops are hidden; the rest stay, the locked one locked.
    std::vector<float> positions;
    for (const auto& m : waveform.getMarkers())
        positions.push_back (m.position);

    EXPECT_EQ (positions, (std::vector<float> { 0.5f, 0.625f, 0.75f, 0.875f }));
    EXPECT_TRUE (waveform.getMarkers()[0].locked);

    struct Row { int lane, laneCount; };
    const Row lanes[] = { { 0, 2 }, { 1, 2 }, { 0, 1 } };
    ASSERT_EQ (waveform.getBoxes().size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (waveform.getBoxes()[i].lane, lanes[i].lane) << i;
        EXPECT_EQ (waveform.getBoxes()[i].laneCount, lanes[i].laneCount) << i;
    }

    ASSERT_EQ (waveform.getFrames().size(), 1u);
    EXPECT_EQ (waveform.getFrames()[0].label, "1 Bar @ 120 BPM");
    EXPECT_FLOAT_EQ (waveform.getFrames()[0].end, 0.875f);
}

TEST_F (ScreenWaveformTest, FrameLabelsNameLengthAndTempo)
{
    struct Row { int lengthId; float bpm; const char* text; };
    const Row rows[] = {
        { 5, 119.96f, "1 Bar @ 120 BPM" }, { 3, 119.9f, "1 Beat @ 119.9 BPM" }, { 0, 92.5f, "1/16 Note @ 92.5 BPM" },
        { 8, 60.0f, "8 Bars @ 60 BPM" }, { 42, 100.0f, "1 Bar @ 100 BPM" }, { -1, 120.0f, "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (TrackWaveformFeed::frameLabelText (row.lengthId, row.bpm), juce::String (row.text));
}

// A voice playing saved chop 2 on the track shows its playhead on that box and its progress.
TEST_F (ScreenWaveformTest, APlayingVoiceShowsOnItsBox)
{
    auto& voice = rig.engineFrame.voices[1];
    voice = { 2, true, 1, -1, 28.0f, 20.0f, 40.0f };
    rig.publish();
    rig.tick.tick();

    const auto& heads = screen->getWaveform (2).getVoicePlayheads();
    EXPECT_TRUE (heads[0].active);
    EXPECT_EQ (heads[0].boxIndex, 1);

    voice.track = -1;
    rig.publish();
    rig.tick.tick();
    EXPECT_FALSE (screen->getWaveform (2).getVoicePlayheads()[0].active);
}

// The track page as a producer sees it, at 100 % and 200 %: a PNG of the screen's waveform strip.
TEST_F (ScreenWaveformTest, TrackPagePictures)
{
    rig.engineFrame.voices[0] = { 2, true, 0, -1, 22.0f, 10.0f, 30.0f };
    rig.engineFrame.voices[1] = { 2, false, -1, 5, 58.0f, 50.0f, 62.5f };
    rig.publish();
    rig.tick.tick();

    for (auto scale : { 1.0f, 2.0f })
    {
        const auto image = paintView (*screen, scale);
        const auto file = getReviewFolder().getChildFile ("track-page-" + juce::String ((int) (scale * 100)) + ".png");
        ASSERT_TRUE (writePng (image, file));

        // The waveform's peaks show in its place.
        const auto area = screen->getWaveform (2).getBounds();
        EXPECT_TRUE (imageContainsColour (image, (area.toFloat() * scale).toNearestInt(), juce::Colour (0xffeadfd2), 60));
    }
}
