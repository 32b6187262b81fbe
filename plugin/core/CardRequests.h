#pragma once

#include <atomic>

// The cards laid over the main screen: whoever wants one open sets its flag, the card's own close
// control clears it, and the screen's timer shows or hides the card to match (the projects card
// has its flag in ProjectRequests). Written by the views on the message thread and by job
// completions on any thread; read by the screen's timer.
struct CardRequests
{
    std::atomic<bool> showDragToDaw { false };
    std::atomic<bool> showReelRecorder { false };
    std::atomic<bool> showSamplerSettings { false };
    std::atomic<bool> showExternalRecord { false };
};
