#pragma once

#include "DrumVoices.h"

#include "core/DrumPatterns.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>

// The drum machine and metronome: a step sequencer of up to 32 sixteenths over the five voices of
// DrumVoices, added to every output channel. The clock runs free at the click track's tempo, or,
// while it follows a playing host, is placed on the host's position every block, so a jump in the
// host's timeline moves the pattern with it. Audio thread only; the block entry gives it the
// block's inputs and the render pass renders it.
class DrumSequencer
{
public:
    // What the block entry copies for one block.
    struct Inputs
    {
        bool running = false;         // the sequencer advances
        bool syncedToHost = false;    // follows the host's tempo, and its position while it plays
        bool hostPlaying = false;
        bool hostPositionKnown = false;
        double hostBpm = 0.0;
        double hostQuarterNotes = 0.0;
        float tempo = 120.0f;
        float volume = 0.6f;
        bool metronome = false;       // the pattern's first two rows play an accented click
        float swing = 0.0f;           // how late the odd sixteenths land, in half steps
        bool snareIsClap = false;
        int stepCount = 16;
        DrumPattern pattern {};
    };

    // Each fired step is published to `displayedStep`, and -1 when the sequencer stops.
    explicit DrumSequencer (std::atomic<int>& displayedStep) noexcept : publishedStep (displayedStep) {}

    // Block start: takes the block's inputs. Starting the sequencer silences the drums and starts
    // the clock at step 0 at once; a new pattern selection (its revision) while it runs restarts
    // the clock; stopping forgets the host position and shows no step.
    void beginBlock (const Inputs& blockInputs, int selectionRevision) noexcept;

    // Adds the block's drums and clicks to every channel of the first `samples` of `out`.
    void render (juce::AudioBuffer<float>& out, int samples, double sampleRate) noexcept;

    // Samples per sixteenth at a tempo: never below one.
    static double samplesPerStep (double bpm, double sampleRate) noexcept;

    Inputs inputs;
    DrumVoices voices;

    // The step clock.
    static constexpr int64_t noStep = std::numeric_limits<int64_t>::min();

    int stepIndex = 0;          // the step that fires next
    int samplesToStep = 0;      // fires when below 1
    double carry = 0.0;         // fractions of a sample the free-running clock owes
    int64_t lastFiredStep = noStep;   // host-locked: absolute sixteenths since the host's zero
    int64_t nextStep = 0;
    double expectedPosition = 0.0;    // where the host should be at the next block, in sixteenths
    bool locked = false;

    bool wasRunning = false;
    int lastSelectionRevision = -1;

private:
    void restartClock() noexcept;
    void lockToHost (double position, double stepSamples, double swing, int steps, int samples) noexcept;
    void fireStep (int step) noexcept;
    void scheduleNextStep (int step, int t, double position, double stepSamples, double swing, int steps) noexcept;

    std::atomic<int>& publishedStep;
};
