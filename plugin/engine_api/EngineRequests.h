#pragma once

#include "RecordQueue.h"

#include <cstdint>

// One request of a view or an editing command to the engine: a fixed-size plain record.
struct EngineRequest
{
    enum class Kind : std::uint8_t
    {
        seek,                 // value: percent of the active track
        killAllChops,
        killSavedChop,        // track, index
        triggerChop,          // track, index
        triggerSavedChop,     // track, index
        triggerFrameSpan,     // track, index (the frame)
        triggerGapSpan,       // track, value .. value2 (percent)
        releaseChop,          // index
        releaseSavedChop,     // track, index
        releaseFrameSpan,     // immediate
        releaseGapSpan,
        separateStems,        // track
        markStemsAsked,       // track: the producer chose stems that separate or are there already
        cancelStemSeparation  // track
    };

    Kind kind = Kind::killAllChops;
    std::int32_t track = 0;
    std::int32_t index = 0;
    bool immediate = false;
    double value = 0.0;
    double value2 = 0.0;
};

// The one way views and editing commands send requests to the audio thread: plain records in a
// lock-free queue that the engine's block entry serves right after the task ring, in posting order.
//
// Writers: any thread (the views and the commands on the message thread). Reader: the audio thread
// (serve).
class EngineRequests
{
public:
    static constexpr size_t capacity = 256;

    // False when the queue is full: the request is dropped and nothing happens.
    bool post (const EngineRequest& request) noexcept { return queue.push (request); }

    // Audio thread: hands every waiting request to serveOne (const EngineRequest&), oldest first.
    // Requests posted while it runs may be served now or at the next block; at most one queue's
    // worth per call, so a flood cannot hold the audio thread.
    template <typename ServeOne>
    int serve (ServeOne&& serveOne) noexcept
    {
        int served = 0;
        EngineRequest request;

        while (served < (int) capacity && queue.pop (request))
        {
            serveOne (request);
            ++served;
        }

        return served;
    }

private:
    RecordQueue<EngineRequest, capacity> queue;
};
