#pragma once

#include "support/ManualClock.h"
#include "support/ViewContextRig.h"

#include "ui/header/NameLabel.h"
#include "ui/header/ProgressPill.h"
#include "ui/header/TrackHeaderSection.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TransparentHotspot.h"

#include <memory>
#include <vector>

// A track header over a view context without a processor, at its place on the design screen
// (1484 x 40), on a clock the test moves.
struct HeaderRig
{
    explicit HeaderRig (int page = 1, int width = 1484)
    {
        rig.session->activePage = page;
        header = std::make_unique<TrackHeaderSection> (rig.context, clock);
        header->setBounds (0, 0, width, 40);
        header->setVisible (true);
    }

    TrackRecord& track (int t = 0) { return rig.session->getTrack (t); }
    void poll() { header->refreshTrackInfo(); }
    juce::String hint() const { return rig.hint.get(); }

    // The stem engine installed, and the track's separation in the given state.
    void stems (int status, int progress = 0, bool askedFor = true, int t = 0)
    {
        rig.status->stemEngineAvailable = true;
        rig.status->jobs.stemSeparationStatus[(size_t) t] = status;
        rig.status->jobs.stemSeparationProgress[(size_t) t] = progress;
        rig.status->jobs.stemsRequested[(size_t) t] = askedFor;
    }

    // The requests the header posted for the audio thread, oldest first.
    std::vector<EngineRequest> takeRequests()
    {
        std::vector<EngineRequest> taken;
        rig.requests->serve ([&] (const EngineRequest& r) { taken.push_back (r); });
        return taken;
    }

    juce::String lastUndoName() { return rig.undo.getUndoDescription(); }
    int countTransactions() { return rig.undo.getUndoDescriptions().size(); }

    ViewContextRig rig;
    ManualClock clock { 1000.0 };
    std::unique_ptr<TrackHeaderSection> header;
};
