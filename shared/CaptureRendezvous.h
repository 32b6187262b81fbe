#pragma once

#include <juce_core/juce_core.h>

// The file by which the plug-in finds the capture helper: the port it listens on and the token
// every hello must carry. It lives in a folder only its user may enter (0700) inside the user's
// runtime folder, and is created 0600 before the token goes into it.
namespace TavikCaptureIpc
{
    // <runtime folder>/Tavik Audio Capture/rendezvous.
    juce::File captureIpcRendezvousFile();

    // Makes the folder private (creating it when missing), writes "port CR LF token CR LF" to a new
    // 0600 file beside the target and renames it over the target. False when the folder is not
    // ours or cannot be made private, or the file cannot be written; the old file then stays.
    bool writeCaptureIpcRendezvous (int port, const juce::String& token);

    // Makes the rendezvous file's folder private, creating it when missing. False when the folder
    // is not ours or cannot be made private.
    bool makeCaptureIpcFolderPrivate();
}
