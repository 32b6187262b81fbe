#pragma once

#include "engine/voice/FixedFifo.h"

#include <juce_core/juce_core.h>

#include <functional>

class EnginePosts;
struct SessionStatus;

// The engine's imports run one at a time: a request made while one runs waits here, and the end of
// each import (installed, failed or cancelled) starts the oldest waiting one. A restore's re-import
// counts as pending in the status from its request until it ends, so that a restore is one span.
//
// Threads: queue runs on any thread and posts the request for the next block; handle, launchNext,
// hasQueued and the waiting requests are the audio thread's.
class ImportQueue
{
public:
    struct Request
    {
        juce::String path;
        int track = 0;
        bool keepChops = false;
    };

    static constexpr size_t capacity = 16;

    // Counts pending re-imports and reads whether an import runs in `status`; requests reach the
    // audio thread through `posts`.
    ImportQueue (SessionStatus& status, EnginePosts& posts) noexcept;

    // Audio thread: arms an import and asks the message thread to start its worker
    // (ImportRunner::arm by default); false when the import did not start.
    std::function<bool (const Request&)> startImport;

    // Any thread: posts the request for the next block. False when it was dropped; a dropped
    // re-import is no longer pending.
    bool queue (const juce::String& path, int track, bool keepChops);

    // Audio thread: waits while an import runs (a full queue drops the request), else starts it;
    // a start that fails moves on to the next waiting request.
    void handle (const Request& request);

    // Audio thread: posts the oldest waiting request for the next block.
    void launchNext();

    bool hasQueued() const noexcept { return ! waiting.isEmpty(); }

    FixedFifo<Request, capacity> waiting;   // audio thread

private:
    bool post (const Request& request);
    void drop (const Request& request) noexcept;

    SessionStatus& status;
    EnginePosts& posts;

    JUCE_DECLARE_NON_COPYABLE (ImportQueue)
};
