#pragma once

#include <juce_core/juce_core.h>

// The External Record panel's words as functions of what it sees, so that each rule reads as a
// table: the status line, the primary button and its hint, and the elapsed time.
namespace CapturePanelTexts
{
    // Everything the texts depend on, read once per tick.
    struct Situation
    {
        bool connected = false, starting = false, reconnecting = false;
        bool takeBusy = false, importing = false, takeReady = false;
        int takeState = 0;                 // 0 idle, 1 armed, 2 recording, 3 finishing
        int errorCode = 0;
        int authorization = 0;             // the helper's permission, wire value (5 denied, 3 not asked)
        bool settingsOpened = false;
        bool hasProcesses = false, hasSelection = false;

        bool permissionDenied() const noexcept { return authorization == 5 || errorCode == 12; }
        bool recording() const noexcept        { return takeState == 1 || takeState == 2; }
    };

    struct PrimaryButton
    {
        juce::String label;
        bool enabled = false;
        bool highlighted = false;
    };

    juce::String statusLine (const Situation& situation);
    bool statusIsAlarm (const Situation& situation);
    PrimaryButton primaryButton (const Situation& situation);
    juce::String primaryHint (const Situation& situation);

    // "2m 05s".
    juce::String elapsed (juce::int64 frames, int sampleRate);

    inline const juce::String closeHint { "Close external record and discard any take that has not been imported" };
    inline const juce::String finishImportHint { "Place the recorded take on this track. This replaces the track's audio and its saved chops" };
    inline const juce::String notReadyHint { "Audio capture is not ready to record yet." };
}
