#pragma once

#include <atomic>

// The projects card and the new/open confirmation. Written on the message thread by the project
// commands, the projects card and the confirmation dialog; read there and by the views' timers.
struct ProjectRequests
{
    enum Action { none = 0, newProject = 1, openProject = 2 };

    std::atomic<int> listRevision { 0 };            // advanced after every save, new project and open
    std::atomic<bool> cardRequested { false };      // the projects card shows while set
    std::atomic<int> pendingAction { none };        // what the confirmation dialog confirms
    std::atomic<int> pendingSession { -1 };         // the session an open waits to open, -1 when none
    std::atomic<bool> dialogRequested { false };    // the confirmation dialog is asked for

    // Back to idle, on either answer of the dialog.
    void clearPending() noexcept
    {
        dialogRequested = false;
        pendingAction = none;
        pendingSession = -1;
    }
};
