#pragma once

#include <juce_core/juce_core.h>

// Opens links and folders in the desktop's own handler. The handler (xdg-open) is started with an
// argument vector, never through a shell, so no character of a link or path is interpreted.
// No call waits for the handler: it is started detached (its own session, /dev/null for its
// streams, no descriptor of the host, not the host's child), so it neither holds what the host has
// open nor is left a zombie when it ends. Any thread.
namespace DesktopLauncher
{
    // Opens an http or https link in the default browser. Any other link is refused.
    juce::Result openLink (const juce::URL& link);

    // Opens an existing folder in the file manager.
    juce::Result openFolder (const juce::File& folder);

    // Shows an existing file or folder: a folder opens itself, a file opens the folder holding it
    // (xdg-open cannot select a file). Stands in for the framework's reveal, which goes through a shell.
    juce::Result revealInFileManager (const juce::File& fileOrFolder);

    // Opens an existing file in the desktop's handler for its type. Stands in for the framework's
    // document opening, which goes through a shell.
    juce::Result openDocument (const juce::File& file);
}
