#pragma once

// The separation progress the pill shows. The engine reports progress in steps; between two
// reports the shown value creeps on at the pace of the last interval, by at most the last step,
// never past 99 before 100 is reported and never backwards while one separation runs on one
// track. Anything else (no separation, another track, a report that went down) starts over from
// the reported value.
//
// Threads: the message thread.
class SeparationProgressSmoothing
{
public:
    // The value to show now for the shown track, its stem status (1 while a separation runs) and
    // its reported progress (clamped to 0..100), at a monotonic time in milliseconds.
    int update (int track, int stemStatus, int reportedPercent, double nowMilliseconds);

    int shown() const noexcept { return progressShown; }

private:
    void startOver (int track, int reported, double now);

    int progressTrack = -1;
    int progressReported = 0;
    int progressLastStep = 0;
    double progressLastTime = 0.0;
    double progressMsPerPercent = 0.0;   // 0 until two reports measured a rate
    bool progressHaveTime = false;
    int progressShown = 0;
};
