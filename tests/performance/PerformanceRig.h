#pragma once

#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/performance/PerformanceSection.h"
#include "ui/pool/ChopPoolStrip.h"

#include <memory>

// The performance page at the screen's size over a view context without a processor, in a
// temporary home (so that no video encoder is found unless the test puts one there). The host (or
// the standalone application) is chosen before the section is built.
struct PerformanceRig
{
    explicit PerformanceRig (bool standalone = false)
    {
        rig.status->isStandalone = standalone;
        rig.commandHost.standalone = standalone;
        rig.session->activePage = 0;
        section = std::make_unique<PerformanceSection> (rig.context);
        section->setBounds (0, 0, 1484, 819);
        section->setVisible (true);
        section->refresh();
    }

    // Gives the track that many saved chops, 4 % long each, and lets the page's poll see them.
    void setSavedChops (int track, int count)
    {
        Model::SavedChops pool;
        pool.count = count;

        for (int i = 0; i < count; ++i)
        {
            pool.chops[(size_t) i].startPercent = 4.0 * i;
            pool.chops[(size_t) i].endPercent = 4.0 * i + 4.0;
        }

        pool.revision = rig.session->getTrack (track).savedChops.get().revision + 1;
        rig.session->getTrack (track).savedChops.store (pool);
    }

    void poll()
    {
        section->refresh();

        for (int t = 0; t < numTracks; ++t)
            section->getStrip (t).refresh();
    }

    TavikControlButton& button (PerformanceLayout::Button which) { return section->getButton (which); }

    ScopedTemporaryHome home;
    ViewContextRig rig;
    std::unique_ptr<PerformanceSection> section;
};
