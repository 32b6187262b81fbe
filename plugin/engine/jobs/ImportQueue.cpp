#include "ImportQueue.h"

#include "engine/voice/EnginePosts.h"

#include "core/SessionStatus.h"
#include "core/TrackCount.h"

ImportQueue::ImportQueue (SessionStatus& sessionStatus, EnginePosts& enginePosts) noexcept
    : status (sessionStatus), posts (enginePosts)
{
}

bool ImportQueue::queue (const juce::String& path, int track, bool keepChops)
{
    const Request request { path, juce::jlimit (0, numTracks - 1, track), keepChops };

    // A restore's re-import is pending from now until it ends, so that the restore is one span.
    if (keepChops)
        ++status.jobs.reimportsPending[(size_t) request.track];

    if (post (request))
        return true;

    drop (request);
    return false;
}

bool ImportQueue::post (const Request& request)
{
    return posts.toAudioThread ([this, request] { handle (request); });
}

void ImportQueue::drop (const Request& request) noexcept
{
    if (request.keepChops)
        status.jobs.reimportEnded (request.track);
}

void ImportQueue::handle (const Request& requested)
{
    const Request request { requested.path, juce::jlimit (0, numTracks - 1, requested.track), requested.keepChops };

    if (status.jobs.importRunning)
    {
        if (! waiting.push (request))
            drop (request);   // a full queue drops the request

        return;
    }

    // An import that fails to start has ended itself.
    if (! startImport || ! startImport (request))
        launchNext();
}

void ImportQueue::launchNext()
{
    Request next;

    if (waiting.pop (next) && ! post (next))
        drop (next);
}
