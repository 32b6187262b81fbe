#pragma once

#include "chopedit/ChopEditPanelRig.h"
#include "support/ManualClock.h"

#include <cmath>

// The chop edit panel's rig with audio behind track 0: 10 s at 48 kHz with display peaks, so that
// its saved chop 0 (10 to 30 %) lasts 2 s of source audio; and a clock the graphs' readouts follow.
struct ChopGraphRig : ChopEditPanelRig
{
    static constexpr float rate = 48000.0f;
    static constexpr int length = 480000;

    ChopGraphRig()
    {
        rig.status->sampleRate = rate;
        std::vector<WaveformPeak> peaks (2000);

        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const auto a = 0.3f + 0.6f * std::abs (std::sin ((float) i * 0.05f));
            peaks[i] = { -a, a * 0.9f };
        }

        rig.peaks.set (0, std::move (peaks), length);
    }

    ManualClock clock { 1000.0 };
};
