#pragma once

// The framework reads the X server's events when its connection has data to read. A request that
// waits for its reply (the framework's own focus check asks about once a second whether the window
// is minimised) reads the events that came before the reply into the X client library's queue,
// where they stay until more data arrives, however long that takes: a pointer leaving the window or
// a key let go is unseen until the next input. The editor's tick hands such events on.
//
// Threads: the message thread.
namespace WindowSystemQueue
{
    // Dispatches the events waiting in the client library's queue, if any, as the framework does
    // when its connection has data; a look at a counter when there are none, and nothing without a
    // display. Any event's handlers may run, so the caller touches nothing of its own after it (a
    // handler may close the window that owns the caller).
    void dispatchQueued();
}
