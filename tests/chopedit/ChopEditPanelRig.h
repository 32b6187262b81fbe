#pragma once

#include "support/ViewContextRig.h"

#include "commands/SavedChopNames.h"
#include "ui/chopedit/ChopEditPanel.h"

// A chop edit panel at its size on the screen over a view context without a processor; track 0
// (page 1) holds two saved chops, "Kick" and "Snare".
struct ChopEditPanelRig
{
    ChopEditPanelRig()
    {
        rig.session->activePage = 1;
        Model::SavedChops pool;
        pool.count = 2;
        pool.chops[0] = chopAt (10.0, 30.0, "Kick", 0);
        pool.chops[1] = chopAt (40.0, 60.0, "Snare", 1);
        track().savedChops.store (pool);
        panel.setBounds (0, 0, 400, 238);
    }

    static SavedChop chopAt (double start, double end, const char* name, int id)
    {
        SavedChop chop;
        chop.id = id;
        chop.startPercent = start;
        chop.endPercent = end;
        writeSavedChopName (chop, name);
        return chop;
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

    void setMode (int mode, int index = 0)
    {
        edit ([mode] (SavedChop& c) { c.playbackMode = mode; }, index);
        panel.poll();
    }

    void setTrackPills (int triggerMode, bool polyphonic)
    {
        track().triggerMode.mode = triggerMode;
        track().polyphony.isPolyphonic = polyphonic;
        panel.poll();
    }

    // What a click on the button runs (the framework's own click goes through the message loop).
    static void click (juce::Button& button)
    {
        if (button.onClick != nullptr)
            button.onClick();
    }

    juce::StringArray undoSteps() { return rig.undo.getUndoDescriptions(); }
    juce::String hint() { return rig.hint.get(); }
    ChopEditControls& controls() { return panel.getControls(); }

    ViewContextRig rig;
    ChopEditPanel panel { rig.context };
};
