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

    // "REC" for page 0, else the track letter: pages past 9 read "I", negative pages "A".
    juce::String pageTabLabel (int page);
}
