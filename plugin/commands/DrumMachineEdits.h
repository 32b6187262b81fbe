#pragma once

#include "CommandContext.h"

// The drum-machine strip's commands: the click track's switch, tempo and volume, stepping through
// the presets, toggling a step, the snare or clap row, the swing, the pattern length and the sync
// to the host. A step edit on a built-in or the custom preset becomes an editable named copy placed
// after its preset's earlier copies. The switch, a tapped tempo, preset steps and swing are written
// directly; the rest are undo steps.
//
// Threads: the message thread.
class DrumMachineEdits
{
public:
    explicit DrumMachineEdits (CommandContext& commandContext) : context (commandContext) {}

    // 20..300 BPM; one undo step per call, changed or not.
    void setClickTrackBpm (float bpm);

    // A tempo measured by tap tempo, 20..300 BPM: stored without an undo step; the host is told.
    void setTappedClickTrackBpm (float bpm);

    // Turns the click track on or off without an undo step; the host is told.
    void toggleClickTrack();

    // 0..1; one undo step per call, changed or not.
    void setClickTrackVolume (float volume);

    // The snare row plays a clap, or back: one undo step.
    void toggleSnareClap();

    // Moves the selection by delta, wrapping at both ends; no undo step.
    void stepDrumPreset (int delta);

    // Row 0..3, step 0..31 within the current length; the metronome cannot be edited.
    void toggleDrumStep (int row, int step);

    // 0..1; no undo step and no notice (the swing control announces when its gesture ends).
    void setDrumSwing (float swing);

    // 16 <-> 32 steps; expanding a named copy with an empty bar 2 repeats bar 1 there.
    void toggleDrumPatternLength();

    // Nothing in the standalone application, which has no host to follow.
    void toggleDrumSync();

private:
    CommandContext& context;
};

// The name a preset shows: "CUSTOM" for the custom entry, a copy's own name, else its genre's.
juce::String drumPresetDisplayName (const DrumPresetEntry& entry);

// "CUSTOM 1", "CUSTOM 2", ...: the first that no entry shows.
juce::String makeCustomDrumPresetName (const Model::DrumMachine& machine);

// "HIP HOP*", then "HIP HOP* 2", "HIP HOP* 3", ...: the first that no entry shows.
juce::String makeDrumPresetCopyName (const Model::DrumMachine& machine, int genreIndex);

// Turns off steps 16..31 of every row.
void clearDrumPresetSecondBar (DrumPresetEntry& entry);
