#pragma once

#include "support/ViewContextRig.h"

#include "ui/topbar/PageTabComponent.h"
#include "ui/topbar/TopBarSection.h"

#include <memory>
#include <vector>

// A top bar over a view context without a processor, at its place's size on the design screen.
// The host (or the standalone application) is chosen before the bar is built, as the processor
// decides it before the editor opens.
struct TopBarRig
{
    explicit TopBarRig (bool standalone = false, int page = 1)
    {
        rig.session->resetToDefaultState();   // the built-in drum presets, as the processor starts
        rig.status->isStandalone = standalone;
        rig.commandHost.standalone = standalone;
        rig.session->activePage = page;
        bar = std::make_unique<TopBarSection> (rig.context);
        bar->setBounds (0, 0, 1484, TopBarSection::height);
        bar->setVisible (true);
        bar->onImport = [this] { ++importsAsked; };
    }

    TrackRecord& track (int t)   { return rig.session->getTrack (t); }

    // Audio on a track, as an import leaves it: a length, display peaks and a new generation.
    void giveAudio (int t, float level = 0.5f)
    {
        rig.peaks.set (t, std::vector<WaveformPeak> (200, WaveformPeak { -level, level }), 48000);
        rig.engineFrame.trackHasAudio[(size_t) t] = true;
        ++rig.engineFrame.audioGeneration[(size_t) t];
        publish();
    }

    void takeAudio (int t)
    {
        rig.peaks.set (t, {}, 0);
        rig.engineFrame.trackHasAudio[(size_t) t] = false;
        ++rig.engineFrame.audioGeneration[(size_t) t];
        publish();
    }

    // The engine's next block as the views' tick reads it; then the bar's poll.
    void publish()
    {
        rig.publish();
        rig.tick.tick();
    }

    void poll() { bar->refresh(); }

    // A chop sounding on a track (-1: nothing), with the track voice's straight-through play.
    void playing (int t, bool transport = false)
    {
        rig.engineFrame.nowPlayingTrack = (std::int8_t) t;
        rig.engineFrame.trackTransportPlaying = transport;
        publish();
        poll();
    }

    TopBarSection::PageTabComponent& tab (int page) { return bar->getTab (page); }
    juce::String hint() const { return rig.hint.get(); }

    ViewContextRig rig;
    std::unique_ptr<TopBarSection> bar;
    int importsAsked = 0;
};
