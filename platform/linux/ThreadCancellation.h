#pragma once

// Holding off a host's thread cancellation while our code runs on its thread.
//
// A host may end its audio thread with an asynchronous cancel (JACK's client library does when a
// client deactivates), which unwinds the thread from wherever it is. An unwind through one of our
// noexcept functions ends the whole process, so the audio entry points hold cancellation off while
// they render and let it through again on their way out, where the unwind is allowed.
//
// No system call: the state is a word in the calling thread's own descriptor.
namespace ThreadCancellation
{
    // The state to restore; cancellation is held off from here on. Not noexcept: a cancel may still
    // land inside it, before the state is set, and unwind through it.
    int holdOff();

    // Puts back what holdOff returned. A cancel that arrived meanwhile acts here (an asynchronous
    // one at once), so the caller must be a frame the unwind may pass: neither noexcept nor a
    // destructor.
    void restore (int previousState);
}
