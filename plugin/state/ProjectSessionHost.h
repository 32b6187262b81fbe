#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// What the project commands need of the plug-in beyond the session model and its status: the
// engine's clearing of every track, the stem-cache clean-up of the session being left and the
// apply of a state tree (which also brings the tracks' audio back through the import). The
// processor implements it.
//
// Threads: message thread.
class ProjectSessionHost
{
public:
    virtual ~ProjectSessionHost() = default;

    // False when the engine refuses (a job that touches the tracks' audio runs); when it accepts it
    // runs `onAccepted` at once, on this thread, before the tracks are cleared on the audio thread.
    virtual bool clearAllTrackAudio (std::function<void()> onAccepted) = 0;

    virtual void cleanUpSessionStemCache() = 0;
    virtual void applyState (const juce::ValueTree& pluginState) = 0;
};
