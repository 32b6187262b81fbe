/*
 * Turns one Situation snapshot into the capture panel's words and button state, keeping nothing
 * between calls. The functions are chains of early returns whose order is the priority: on the
 * button a busy take comes before a permission problem, and a running take before the selection.
 * The status line is layered instead: the session text is the base, an error code replaces it, and
 * two authorization values replace both. The button and its hint test their conditions in the same
 * order, so a new case belongs in both.
 */
#include "CapturePanelTexts.h"

namespace CapturePanelTexts
{
namespace
{
    // Without a connection nothing else is looked at, and starting wins over reconnecting. The
    // takeBusy lines must stay above takeReady, and both above takeState, or a take being saved
    // could read as ready or still recording. A takeState of 3 without takeBusy has no line here
    // and falls to the application lines.
    juce::String sessionText (const Situation& s)
    {
        if (! s.connected)
        {
            if (s.starting)      return "Starting audio capture...";
            if (s.reconnecting)  return "Reconnecting to audio capture...";
            return "Audio capture is not running.";
        }

        if (s.takeBusy && s.importing)  return "Importing the take onto this track...";
        if (s.takeBusy)                 return "Saving the take...";
        if (s.takeReady)                return "Take ready. Press Finish Import to place it on this track.";
        if (s.takeState == 1)           return "Waiting for the application to play its first sound.";
        if (s.takeState == 2)           return "Recording. Press Stop Recording when you are done.";
        if (s.hasProcesses && ! s.hasSelection) return "Please select an application to record.";
        if (s.hasProcesses)             return "Ready. Press Start Recording when you are.";
        return "No applications are producing audio.";
    }

    // Every code the client, the helper or a take can leave has its words; a code from nowhere
    // (another helper's) shows its number.
    juce::String errorText (int code, const juce::String& fallback)
    {
        switch (code)
        {
            // Code 0 is no error, so the session text built by the caller passes through.
            case 0:   return fallback;
            case 1:   return "Audio capture is unavailable: the component is not installed.";
            case 3:   return "Audio capture did not answer in time. Trying again...";
            case 4:   return "Audio capture is another version than the plug-in: reinstall the plug-in to match them.";
            case 5:   return "Audio capture could not share its audio with the plug-in. Trying again...";
            case 6:   return "Audio capture stopped. Reconnecting...";
            case 8:   return "The take could not be written to the disk (it may be full).";
            case 9:   return "The application changed its sound format, so the take ended there.";
            case 12:  return "Problem with record permission. The sound server has not granted audio capture.";
            case 13:  return "That application could not be recorded. Choose it again, or another one.";
            case 14:  return "That application is no longer playing. Choose another one.";
            case 15:  return "No applications are producing audio.";
            case 16:  return "That take captured no audio, so nothing was saved.";
            default:  return "Capture error " + juce::String (code) + ".";
        }
    }
}

juce::String statusLine (const Situation& s)
{
    const auto text = errorText (s.errorCode, sessionText (s));

    // Tested after the error text is built and returned instead of it, so a denied permission
    // shows even while a take or another error has words of its own.
    if (s.authorization == 5)
        return s.settingsOpened ? "Allow Tavik Audio Capture, then press Restart Audio Capture."
                                : "Problem with record permission. The sound server has not granted audio capture.";

    if (s.authorization == 3)
        return "Waiting for the system to ask about audio capture. Choose an application to prompt it.";

    return text;
}

bool statusIsAlarm (const Situation& s)
{
    // A refused permission is the one alarm: a full disk (code 8) changes the words of the status
    // line but not this answer.
    return s.permissionDenied();
}

PrimaryButton primaryButton (const Situation& s)
{
    if (s.takeBusy && s.importing)          return { "IMPORTING...", false, false };
    if (s.takeBusy)                         return { "SAVING...", false, false };
    if (s.permissionDenied() && s.settingsOpened) return { "RESTART AUDIO CAPTURE", true, false };
    if (s.permissionDenied())               return { "OPEN SYSTEM SETTINGS", true, false };
    // An armed take counts as recording too, so the button can stop one that still waits for its
    // first sound.
    if (s.recording())                      return { "STOP RECORDING", true, true };
    if (s.hasSelection && s.takeReady)      return { "RECORD AGAIN", true, false };
    if (s.hasSelection)                     return { "START RECORDING", true, false };
    return { "SELECT AN APPLICATION", false, false };
}

juce::String primaryHint (const Situation& s)
{
    if (s.takeBusy)                         return {};
    if (s.permissionDenied() && s.settingsOpened) return "Restart the capture helper so the permission you just allowed takes effect";
    if (s.permissionDenied())               return "Open the sound settings and allow Tavik Audio Capture to record other applications";
    if (s.recording())                      return "Stop recording and keep the take, ready to import";
    if (! s.hasSelection)                   return {};
    return "Record the selected application. Nothing reaches the track until you press Finish Import";
}

juce::String elapsed (juce::int64 frames, int sampleRate)
{
    // Whole seconds, cut down: 6,000,000 frames at 48,000 give 125, which reads "2m 05s". A rate
    // below 1 gives 0 instead of dividing by zero, and a negative count is held at 0. Minutes do
    // not roll into hours: 3600 seconds read "60m 00s".
    const auto seconds = sampleRate < 1 ? (juce::int64) 0 : juce::jmax ((juce::int64) 0, frames / sampleRate);
    return juce::String (seconds / 60) + "m " + juce::String (seconds % 60).paddedLeft ('0', 2) + "s";
}
}
