/*
 * Queries the sound server afresh on each call, either to build the grouped and sorted list of
 * applications or to check one listed application against the streams of this moment.
 */
#include "AudioProcessEnumeration.h"

#include "AudioProcessGrouping.h"
#include "AudioProcessOrder.h"
#include "SoundServerQuery.h"

#include <algorithm>
#include <unistd.h>

namespace TavikCapture
{
std::vector<AudioProcess> enumerateAudioProcesses (int hostProcessId, const std::vector<int>& excludedPids,
                                                   juce::String* error)
{
    const auto query = querySinkInputs();

    if (error != nullptr)
        *error = query.error;

    if (! query.reached)
        return {};

    auto excluded = excludedPids;
    excluded.push_back ((int) ::getpid());

    if (hostProcessId > 0)
        excluded.push_back (hostProcessId);

    auto processes = groupSinkInputs (query.streams, ProcessAncestry::fromProc(), excluded);
    AudioProcessOrder::sortAudioProcesses (processes);
    return processes;
}

bool isProducingAudioNow (const AudioProcess& process)
{
    const auto& objects = process.audioObjects;
    const auto query = querySinkInputs();

    // Streams are matched by the indexes stored at enumeration, so one the application opened
    // later is not counted. A corked stream is paused and does not count as playing.
    return std::any_of (query.streams.begin(), query.streams.end(), [&objects] (const SinkInputRecord& stream)
    {
        return ! stream.corked && std::find (objects.begin(), objects.end(), stream.index) != objects.end();
    });
}
}
