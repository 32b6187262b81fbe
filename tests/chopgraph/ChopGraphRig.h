#pragma once

#include "support/ManualClock.h"
#include "support/ViewContextRig.h"

#include "commands/SavedChopNames.h"

#include <cmath>

// A view context without a processor whose track 0 (page 1) holds 10 s of audio at 48 kHz with
// display peaks, and one saved chop from 10 to 30 % (2 s of source audio).
struct ChopGraphRig
{
    static constexpr float rate = 48000.0f;
    static constexpr int length = 480000;

    ChopGraphRig()
    {
        rig.session->activePage = 1;
        rig.status->sampleRate = rate;

        std::vector<WaveformPeak> peaks (2000);

        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const auto a = 0.3f + 0.6f * std::abs (std::sin ((float) i * 0.05f));
            peaks[i] = { -a, a * 0.9f };
        }

        rig.peaks.set (0, std::move (peaks), length);

        Model::SavedChops pool;
        pool.count = 1;
        pool.chops[0].startPercent = 10.0;
        pool.chops[0].endPercent = 30.0;
        writeSavedChopName (pool.chops[0], "Kick");
        track().savedChops.store (pool);
    }

    TrackRecord& track (int t = 0) { return rig.session->getTrack (t); }
    const SavedChop& stored (int index = 0) { return track().savedChops.get().chops[(size_t) index]; }

    // Changes the stored chop as a state load would (the revision moves, no undo step).
    void edit (const std::function<void (SavedChop&)>& change, int index = 0)
    {
        auto pool = track().savedChops.get();
        change (pool.chops[(size_t) index]);
        track().savedChops.store (pool);
    }

    juce::StringArray undoSteps() { return rig.undo.getUndoDescriptions(); }
    juce::String hint() { return rig.hint.get(); }

    ViewContextRig rig;
    ManualClock clock { 1000.0 };
};
