#pragma once

// Hands the host application its main window back after a file chooser closed. Where a native
// panel can take the main-window role from the host (macOS), the keeper restores it; on Linux the
// choosers are child components of the editor and take nothing from the host's window, so there
// is nothing to restore and both calls do nothing.
namespace HostMainWindowKeeper
{
    // The host's window as a chooser opens (none here).
    inline void* captureHostMainWindow() noexcept           { return nullptr; }

    // After a chooser finished: restore the captured window's role (nothing to do here).
    inline void scheduleHostMainWindowRestore (void*) noexcept {}
}
