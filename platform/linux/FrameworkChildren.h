#pragma once

// Children the framework starts and leaves behind. Its X11 layer asks the desktop's settings tool
// (/usr/bin/gsettings) for the scale factor and the theme through its own child process class,
// waits 200 ms, and never waits for the tool after that: on a loaded machine the tool ends later
// and stays a zombie of the host for good. These reap such leftovers: only children of this process
// that run that tool, each by its own id, so no other child of the host is touched.
//
// Threads: any.
namespace FrameworkChildren
{
    // Reaps the tool's children that have ended; never blocks. Returns how many were reaped.
    int reapEnded();

    // Waits up to timeoutMs for the tool's children still running to end, reaping each (an
    // ended one at once); true when none is left.
    bool reapAll (int timeoutMs);
}
