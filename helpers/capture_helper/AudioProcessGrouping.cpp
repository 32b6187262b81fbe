/*
 * Folds a flat list of playback streams into one entry per owning process. The first stream kept
 * for an owner creates the entry and fixes its names; later ones only add their index, supply an
 * icon still lacking or mark it as playing.
 */
#include "AudioProcessGrouping.h"

#include <algorithm>
#include <map>

namespace TavikCapture
{
namespace
{
    AudioProcess makeEntry (const SinkInputRecord& stream, int owner)
    {
        AudioProcess entry;
        entry.pid = owner;
        // With no application name or id, a stream of program mpv gets "mpv" as both name and
        // identifier; with no program either, owner 4120 gives "4120" for both.
        entry.displayName = stream.applicationName.isNotEmpty() ? stream.applicationName
                          : stream.binary.isNotEmpty()          ? stream.binary
                                                                : juce::String (owner);
        entry.identifier = stream.applicationId.isNotEmpty() ? stream.applicationId
                         : stream.binary.isNotEmpty()        ? stream.binary
                                                             : entry.displayName;
        return entry;
    }

    bool isExcluded (int pid, const std::vector<int>& excludedPids)
    {
        return std::find (excludedPids.begin(), excludedPids.end(), pid) != excludedPids.end();
    }
}

std::vector<AudioProcess> groupSinkInputs (const std::vector<SinkInputRecord>& streams,
                                           const ProcessAncestry& ancestry,
                                           const std::vector<int>& excludedPids)
{
    std::map<int, AudioProcess> byOwner;

    for (const auto& stream : streams)
    {
        // Process 1 is the init process, not an application, so it is skipped like a missing id.
        if (stream.pid <= 1)
            continue;

        const auto owner = ancestry.findOwner (stream.pid);

        // The test is on the owner, not the stream's own process, so a child process that resolves
        // to an excluded host is left out too.
        if (isExcluded (owner, excludedPids))
            continue;

        auto found = byOwner.find (owner);
        if (found == byOwner.end())
            found = byOwner.emplace (owner, makeEntry (stream, owner)).first;

        found->second.audioObjects.push_back (stream.index);

        if (found->second.iconName.isEmpty())
            found->second.iconName = stream.iconName;
        found->second.isProducingAudio = found->second.isProducingAudio || ! stream.corked;
    }

    std::vector<AudioProcess> entries;
    for (auto& [pid, entry] : byOwner)
        entries.push_back (std::move (entry));

    return entries;
}
}
