#pragma once

// How many rounds a soak loop runs: its full count in the Release build, which runs every test, and
// a few in a sanitizer build. A sanitizer reports a fault in the first round that makes it (a use
// after free, a leak, a race between two accesses), so a few rounds that take every path of the loop
// find what it can find there, at a fraction of the time a sanitized round costs; repetition, which
// catches the rare timing, is the Release run's.
constexpr int soakRounds (int releaseRounds, int sanitizerRounds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void) releaseRounds;
    return sanitizerRounds;
#else
    (void) sanitizerRounds;
    return releaseRounds;
#endif
}
