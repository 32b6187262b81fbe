/*
 * Estimates progress between reports from the time the last step took. If 10 rises to 20 in 1000
 * ms, a percent takes 100 ms: 300 ms later 23 is shown, and the estimate stops at 30.
 */
#include "SeparationProgressSmoothing.h"

#include "core/JobFlags.h"

#include <algorithm>

int SeparationProgressSmoothing::update (int track, int stemStatus, int reportedPercent, double now)
{
    const auto reported = std::clamp (reportedPercent, 0, 100);

    if (stemStatus != JobFlags::stemsRunning || track != progressTrack || reported < progressReported)
    {
        startOver (track, reported, now);
        progressShown = reported;
        return progressShown;
    }

    if (reported > progressReported)
    {
        // The first rise after a restart sets no rate, because the restart time marks no measured
        // step.
        if (progressHaveTime && now - progressLastTime > 0.0)
            progressMsPerPercent = (now - progressLastTime) / (double) (reported - progressReported);

        progressLastStep = reported - progressReported;
        progressReported = reported;
        progressLastTime = now;
        progressHaveTime = true;
    }

    auto estimate = reported;

    if (progressMsPerPercent > 0.0)
        estimate = reported + std::min (progressLastStep, (int) ((now - progressLastTime) / progressMsPerPercent));

    // Keeping the last shown value in the maximum stops a slower new rate from pulling the display
    // back.
    progressShown = std::max ({ reported, progressShown, std::min (estimate, 99) });
    return progressShown;
}

void SeparationProgressSmoothing::startOver (int track, int reported, double now)
{
    progressTrack = track;
    progressReported = reported;
    progressLastStep = 0;
    progressLastTime = now;
    progressMsPerPercent = 0.0;
    progressHaveTime = false;
}
