#pragma once

#include "platform/linux/PrivateFiles.h"
#include "platform/linux/SpawnedProcess.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Which server answers the PulseAudio protocol: PulseAudio itself, or PipeWire's PulseAudio server
// (with PipeWire and its session manager, which links each new stream to the sink).
enum class SoundServerKind { pulseAudio, pipeWire };

// "PulseAudio" or "PipeWire", for the names of tests run on each.
std::string nameOf (SoundServerKind kind);
inline void PrintTo (SoundServerKind kind, std::ostream* out) { *out << nameOf (kind); }

// A sound server of the tests' own: headless, one null sink at 48 kHz (the default sink), its
// sockets and runtime folder in a private temporary folder, no system or user configuration of its
// own. While it lives, this process's environment points every sound server client (ours and the
// players it starts) at it, and the data folders (where icon themes are looked up) at empty folders
// of its own.
//
// Used by one test thread.
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer (SoundServerKind kind = SoundServerKind::pulseAudio);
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
    juce::Result startPulseAudio();
    juce::Result startPipeWire();
    juce::Result startServerProgram (const juce::StringArray& arguments);
    juce::String describeServers() const;
    juce::File writeToneFile (double frequencyHz);

    PrivateTemporaryFolder folder { "tavik-sound-server-" };
    juce::StringPairArray savedEnvironment;
    std::vector<std::unique_ptr<SpawnedProcess>> servers;   // stopped in reverse order
    std::vector<std::unique_ptr<SpawnedProcess>> players;
    juce::String startError;
};
