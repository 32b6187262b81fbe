/*
 * Turns session numbers and paths into the recorder card's wording; each function depends on its
 * arguments alone and keeps no state between calls.
 */
#include "ReelRecorderTexts.h"

namespace ReelRecorderTexts
{
juce::String endOfSession (int errorCode, int exportProgress, const juce::String& savedPath)
{
    if (errorCode == 0 && exportProgress >= 100)
        return "Saved to " + savedPath;

    // Error 0 gets here only below 100 %, which is why it reads as a cancelled export and not as a
    // failure.
    switch (errorCode)
    {
        case 0:  return "Export cancelled";
        case 3:  return "Export failed: the audio could not be written (check disk space)";
        case 4:  return "Export failed: the video frames could not be written (check disk space)";
        case 5:  return "Export failed: the video encoder reported an error";
        default: return "Export failed: the recording session could not be set up";
    }
}

// Seconds are padded to two digits and minutes do not roll into hours: 65 gives "REC 1:05" and
// 3600 gives "REC 60:00".
juce::String recordingTime (int seconds)
{
    return "REC " + juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}

juce::String exporting (int percent)
{
    return "Exporting reel... " + juce::String (percent) + "%";
}

juce::String producerInputText (const juce::String& producerTag)
{
    return producerTag.trim().isEmpty() ? juce::String ("@") : producerTag;
}

juce::String closeHint (int state)
{
    switch (state)
    {
        case 1:  return "Cancel recording and discard this reel";
        case 2:  return abortHint;
        default: return "Close the reel recorder";
    }
}
}
