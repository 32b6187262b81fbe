#pragma once

// Holding off a host's thread cancellation while our code runs on its thread.
//
// A host may end its audio thread with an asynchronous cancel (JACK's client library does when a
// client deactivates), which unwinds the thread from wherever it is. An unwind through one of our
// noexcept functions ends the whole process, so the audio entry points hold cancellation off while
// they render and let it through again on their way out, where the unwind is allowed.
//
// Holding off takes two steps, the type made deferred and then the state disabled. Disabling alone
// is not enough: a host's cancel that read the thread as asynchronous and enabled sends its signal,
// and when that signal arrives after the state was disabled, glibc's handler (2.36, Debian 12)
// still unwinds the thread, since it looks only at the type. With the type deferred the signal only
// marks the thread cancelled, and the cancel acts once the type is asynchronous again.
//
// No system call: the state and the type are a word in the calling thread's own descriptor.
namespace ThreadCancellation
{
    // What holdOff found, for restore to put back.
    struct Previous
    {
        int state;
        int type;
    };

    // The state and type to restore; cancellation is held off from here on. Not noexcept: a cancel
    // may still land inside it, before the type is deferred, and unwind through it.
    Previous holdOff();

    // Puts back what holdOff returned. A cancel that arrived meanwhile acts here (an asynchronous
    // one at once), so the caller must be a frame the unwind may pass: neither noexcept nor a
    // destructor.
    void restore (Previous previous);
}
