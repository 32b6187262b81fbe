#pragma once

#include <functional>

// A separation backend that says when its job waits for another separation's turn (another
// window's or another program's, at the user's gate) and when its turn has come. The separation
// job gives the backend it made a handler before the job.
//
// Threads: the backend's; the handler is called on the job's thread.
class StemTurnSource
{
public:
    virtual ~StemTurnSource() = default;

    // Called with true when the job starts waiting for its turn, and with false when it came.
    virtual void setTurnHandler (std::function<void (bool waiting)> handler) = 0;
};
