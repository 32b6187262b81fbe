#pragma once

#include "platform/linux/PrivateFiles.h"
#include "platform/linux/SpawnedProcess.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A PulseAudio server of the tests' own: headless, one null sink at 48 kHz, its socket and runtime
// folder in a private temporary folder, no system or user configuration. While it lives, this
// process's environment points every sound server client (ours and the players it starts) at it,
// and the data folders (where icon themes are looked up) at empty folders of its own.
//
// Used by one test thread.
class PrivateSoundServer
{
public:
    PrivateSoundServer();
    ~PrivateSoundServer();

    // Empty when the server answered; otherwise why not.
    const juce::String& getStartError() const noexcept { return startError; }

    // Starts a player of a sine tone at frequencyHz (about a minute long) whose stream carries
    // applicationId, applicationName and (when given) iconName, and waits until the server lists
    // its stream. Returns the player's index for stopPlayer, or -1 when it did not appear.
    int startTonePlayer (double frequencyHz, const juce::String& applicationId, const juce::String& applicationName,
                         const juce::String& iconName = {});

    // Kills a player started above.
    void stopPlayer (int playerIndex);

    // Waits (a few seconds at most) until the server lists a stream of applicationId, or none.
    bool waitForStream (const juce::String& applicationId, bool present) const;

    const juce::File& getFolder() const noexcept { return folder.getFolder(); }

private:
    juce::File writeToneFile (double frequencyHz);

    PrivateTemporaryFolder folder { "tavik-sound-server-" };
    juce::StringPairArray savedEnvironment;
    SpawnedProcess server;
    std::vector<std::unique_ptr<SpawnedProcess>> players;
    juce::String startError;
};
