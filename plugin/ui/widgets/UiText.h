#pragma once

#include <juce_core/juce_core.h>

// The editor's fixed texts, created at load and never changed.
namespace UiText
{
    inline const juce::String productName             { "Tavik Sampler" };
    inline const juce::String captureHelperBundle     { "Tavik Audio Capture.app" };
    inline const juce::String audioCapturePrivacyPane { "x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture" };
    inline const juce::String privacyPane             { "x-apple.systempreferences:com.apple.preference.security?Privacy" };
    inline const juce::String captureTakeName         { "Capture Recording" };
    inline const juce::String videoEncoder            { "libx264" };
    inline const juce::String videoPreset             { "medium" };
    inline const juce::String asteriskSuffix          { "*" };

    // Why a click on the performance page plays nothing inside a host that drives its playback.
    inline const juce::String playbackSyncedHint { "Playback Synced To DAW is on, so only your DAW plays this page: clicks and computer keys "
                                                   "play nothing. Turn Playback Synced To DAW off to play samples freely." };

    // "REC" for page 0, else the track letter: pages past 9 read "I", negative pages "A".
    juce::String pageTabLabel (int page);
}
