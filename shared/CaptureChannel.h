#pragma once

#include "CaptureFrameReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// One connected, non-blocking socket of the capture connection, driven by one IO thread that
// waits in poll: frames come in through the bounded frame reader, and go out from a queue that any
// thread may add to. Nobody blocks on the peer: a send only queues and wakes the IO thread, which
// writes as much as the socket takes. A peer that stops reading lets the queue reach its cap; the
// channel then counts as overflowing and its owner drops the connection.
//
// Threads: queue, requestClose and the flags from any thread; everything else on the IO thread,
// which alone reads, writes and closes the descriptor.
class CaptureChannel
{
public:
    // A process list of the largest size the reader takes, with room for the answers around it.
    static constexpr size_t queueLimitBytes = 4u << 20;

    // Called after something was queued or a close asked for: wakes the IO thread.
    explicit CaptureChannel (std::function<void()> wakeIoThread);
    ~CaptureChannel();

    //==============================================================================
    // Any thread. False when the message would take the queue past its cap: it is dropped and the
    // channel overflows.
    bool queue (const juce::ValueTree& message);

    // Ends the connection once what is queued has gone.
    void requestClose();
    bool isCloseRequested() const noexcept   { return closeRequested.load(); }
    bool isOverflowing() const noexcept      { return overflowed.load(); }

    //==============================================================================
    // IO thread. Takes the connected descriptor (made non-blocking here); the channel closes it.
    void attach (int fd);
    int getHandle() const noexcept   { return handle; }

    // The poll events wanted: input while reading is wanted and no close was asked for, output
    // while something is queued.
    short wantedEvents (bool wantInput) const;

    // Reads what has arrived (a bounded amount per call) and hands each whole message to
    // onMessage. False when the peer ended the stream, it failed or its framing broke.
    bool readAvailable (const CaptureFrameReader::MessageHandler& onMessage);

    // Writes what the socket takes. False when the peer has gone.
    bool writeQueued();
    bool hasQueued() const;

    void close();

    CaptureFrameReader reader;

private:
    const std::function<void()> wake;
    int handle = -1;

    mutable std::mutex queueLock;
    std::deque<juce::MemoryBlock> outgoing;
    size_t queuedBytes = 0;
    size_t sentOfFirst = 0;

    std::atomic<bool> closeRequested { false };
    std::atomic<bool> overflowed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureChannel)
};
