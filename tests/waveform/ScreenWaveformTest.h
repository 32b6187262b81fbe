/*
 * Builds the real screen over a rig holding one fixed track, so tests can compare what the views
 * show with known numbers. The constructor fills the model, publishes the engine frame and ticks
 * once, which brings it all to the views. A test that changes the engine frame afterwards has to
 * publish and tick again.
 */
#pragma once

#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"

#include <gtest/gtest.h>

#include <cmath>

// The screen on track page 3 (track 2), whose model holds three saved chops, markers and a frame.
struct ScreenWaveformTest : ::testing::Test
{
    ScreenWaveformTest()
    {
        std::vector<WaveformPeak> peaks;

        for (int i = 0; i < 1403; ++i)
        {
            // A hit every 175 columns, each second one at 0.7; the level stays within 0.03 and
            // 0.98, so a peak's low never passes its high.
            const auto hit = std::exp (-(float) (i % 175) / 22.0f);
            const auto level = 0.08f + 0.85f * hit * (i % 350 < 175 ? 1.0f : 0.7f) + 0.05f * std::sin ((float) i * 0.7f);
            peaks.push_back ({ -level, level * 0.95f });
        }

        rig.peaks.set (2, peaks, 48000 * 8);
        rig.status->sampleRate = 48000.0f;

        auto& track = rig.session->getTrack (2);
        auto points = track.chopPoints.get();
        points.analysisValid = true;

        // Unused slots sit at 100 %, behind the seven markers set below once sorted.
        for (size_t i = 0; i < points.points.size(); ++i)
            points.points[i] = { 100.0, 1000, 100.0, false, false, 0.0 };

        const double at[] = { 12.5, 25.0, 37.5, 50.0, 62.5, 75.0, 87.5 };

        for (size_t i = 0; i < std::size (at); ++i)
            points.points[i] = { at[i], (int) i, at[i], i == 3, false, 0.0 };

        sortChopPointsByPosition (points.points);
        track.chopPoints.store (points);

        auto saved = track.savedChops.get();
        // The first two overlap from 20 to 30 and so need two lanes; the third only touches the
        // second at 40 and keeps one lane.
        const std::pair<double, double> spans[] = { { 10.0, 30.0 }, { 20.0, 40.0 }, { 40.0, 50.0 } };

        for (size_t i = 0; i < std::size (spans); ++i)
        {
            saved.chops[i].startPercent = spans[i].first;
            saved.chops[i].endPercent = spans[i].second;
        }

        saved.chops[2].setName ("Snare");
        saved.count = 3;
        track.savedChops.store (saved);

        auto frames = track.chopFrames.get();
        // Runs from 62.5 to 62.5 + 25 = 87.5 %.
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

    // The requests posted since the last call, as "kind track index value value2".
    juce::StringArray takeRequests()
    {
        juce::StringArray taken;
        rig.requests->serve ([&taken] (const EngineRequest& r)
        {
            taken.add (juce::String ((int) r.kind) + " " + juce::String (r.track) + " " + juce::String (r.index) + " "
                       + juce::String (r.value, 1) + " " + juce::String (r.value2, 1));
        });
        return taken;
    }

    // The screen is built from the rig's context, so it is declared after the rig and destroyed
    // before it.
    ScopedTemporaryHome home;
    ViewContextRig rig;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
};
