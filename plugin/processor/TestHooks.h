#pragma once

class SessionModel;

// What a test build (TAVIK_TEST_HOOKS) lets the real-host tests set up without an editor. A restored
// session never starts clicking by itself, so the metronome test starts it here: with
// TAVIK_TEST_METRONOME_BPM set to a tempo, the click track plays the metronome at that tempo.
// Does nothing in other builds or without the variable. Message thread, at boot.
void applyTestHooks (SessionModel& session);
