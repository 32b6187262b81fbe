#pragma once

class SessionModel;

// What a test build (TAVIK_TEST_HOOKS) lets the real-host tests set up without an editor. Each does
// nothing in other builds or without its variable.
//
// A restored session never starts clicking by itself, so the metronome test starts it here: with
// TAVIK_TEST_METRONOME_BPM set to a tempo, the click track plays the metronome at that tempo. With
// TAVIK_TEST_RENDER_LOAD set to a number above 0, every audio block also keeps the audio thread busy
// for that many times the block's own duration, as a far heavier session would, so that a host's
// cycles run late. Message thread, at boot.
void applyTestHooks (SessionModel& session);

// Audio thread, at the end of each block: the busy time TAVIK_TEST_RENDER_LOAD asks for.
void spendTestRenderLoad (int numSamples, double sampleRate) noexcept;
