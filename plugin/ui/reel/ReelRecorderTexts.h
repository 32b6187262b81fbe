#pragma once

#include <juce_core/juce_core.h>

// What the reel recorder card says.
namespace ReelRecorderTexts
{
    // The status line once a session is back to idle: "Saved to " and the path when the export
    // ended with no error at 100 %, else why it did not (by the error code).
    juce::String endOfSession (int errorCode, int exportProgress, const juce::String& savedPath);

    // "REC m:ss" of the whole seconds recorded.
    juce::String recordingTime (int seconds);

    // "Exporting reel... P%".
    juce::String exporting (int percent);

    // The producer input's text on opening: the tag, or "@" when it holds nothing but spaces.
    juce::String producerInputText (const juce::String& producerTag);

    inline const juce::String sampleRateChanged { "Recording stopped: the sample rate changed" };
    inline const juce::String maxLengthReached { "Maximum reel length reached" };
    inline const juce::String startFailedHint { "Could not start the reel recording (see the recorder overlay for details)" };
    inline const juce::String savedHintPrefix { "Reel saved to " };

    inline const juce::String recordHint { "Start recording this reel (audio and visuals capture together)" };
    inline const juce::String stopHint { "Stop recording and export the reel as a vertical MP4" };
    inline const juce::String abortHint { "Cancel the export and discard this reel" };
    inline const juce::String openFolderHint { "Open the folder reels are saved to" };
    inline const juce::String hdHint { "Record the reel at full 1080x1920 resolution (sharper, uses more CPU and disk while recording)" };

    // The Close button's hover text in each state (idle, recording, exporting).
    juce::String closeHint (int state);
}
