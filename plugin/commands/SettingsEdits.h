#pragma once

#include "CommandContext.h"

// Small edits of the settings menu, the track header and the effects rack: the two import
// preferences (kept in the status and in the settings file, no undo step), renaming a track,
// committing a rack edit and choosing the stop key (undo steps).
//
// Threads: the message thread.
class SettingsEdits
{
public:
    explicit SettingsEdits (CommandContext& commandContext) : context (commandContext) {}

    // Invert the flag and store it in the settings file; a file that cannot be written leaves the
    // flag inverted all the same. HD resampling is the import's slower, better conversion, kept
    // as its opposite, the fast conversion.
    void toggleHdResampleOnImport();
    void toggleAlwaysPromptOriginalTempo();

    // The name exactly as given (empty shows the track's fallback name); recorded even unchanged.
    void renameTrack (int track, const juce::String& name);

    // Records the caller's complete new rack against the track's current one, unchanged or not.
    void applyEffectsRackEdit (int track, const Model::EffectsRack& newRack, const juce::String& actionName);

    // 0 Spacebar, 1 (or more) Shift+Spacebar; the current key records nothing.
    void setStopKey (int key);

    // The default fade-out of chops, in seconds: written live while a drag runs (no undo step),
    // then committed as one named undo step.
    void setDefaultFadeOutLive (float seconds);
    void commitDefaultFadeOut (float seconds, const juce::String& transactionName);

    // The reel recorder's title and producer tag, stored with the session (no undo step); the
    // host is told the state changed.
    void setReelTitle (const juce::String& title);
    void setProducerTag (const juce::String& tag);

    // The session's engine switches (no undo step); the host is told the state changed.
    void toggleGainStage();
    void toggleLimiter();

private:
    CommandContext& context;
};

// The reel recorder's HD quality: on unless the settings file says "false" (or anything but "true").
bool isReelHdQualityEnabled();
