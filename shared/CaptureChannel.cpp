/*
 * Moves framed messages over a non-blocking socket, with a locked byte-counted queue between the
 * sending threads and the IO thread. queue encodes and appends, then wakes the IO thread, which
 * polls for wantedEvents and calls readAvailable or writeQueued. attach must come before either of
 * those.
 */
#include "CaptureChannel.h"

#include "CaptureFrameWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    // What one call reads before the IO thread turns to its other connections.
    constexpr size_t readBudgetBytes = 64 * 1024;
}

CaptureChannel::CaptureChannel (std::function<void()> wakeIoThread)
    : wake (std::move (wakeIoThread))
{
}

CaptureChannel::~CaptureChannel()
{
    close();
}

bool CaptureChannel::queue (const juce::ValueTree& message)
{
    // Encoded before the lock is taken, so a large message does not hold up other threads.
    auto frame = CaptureFrameWriter::encode (message);
    {
        std::lock_guard<std::mutex> lock (queueLock);

        // Overflow is permanent: from then on every message is refused. A frame that fills the
        // limit exactly still fits.
        if (overflowed.load() || queuedBytes + frame.getSize() > queueLimitBytes)
        {
            overflowed = true;
            outgoing.clear();
            // The offset counts into the frame just dropped, so it must go back to zero with the
            // queue.
            queuedBytes = sentOfFirst = 0;
        }
        else
        {
            queuedBytes += frame.getSize();
            outgoing.push_back (std::move (frame));
        }
    }

    // Also called on overflow, so that the IO thread gets to notice it.
    wake();
    return ! overflowed.load();
}

void CaptureChannel::requestClose()
{
    closeRequested = true;
    wake();
}

void CaptureChannel::attach (int fd)
{
    handle = fd;
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
}

short CaptureChannel::wantedEvents (bool wantInput) const
{
    short events = 0;

    if (wantInput && ! closeRequested.load())
        events |= POLLIN;

    if (hasQueued())
        events |= POLLOUT;

    return events;
}

bool CaptureChannel::readAvailable (const CaptureFrameReader::MessageHandler& onMessage)
{
    char buffer[4096];

    for (size_t taken = 0; taken < readBudgetBytes;)
    {
        const auto got = ::recv (handle, buffer, sizeof (buffer), 0);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;

        if (got == 0)
            return false;

        if (reader.feed (buffer, (size_t) got, onMessage) != CaptureFrameReader::Status::reading)
            return false;

        // Checked between reads, so a call may pass the budget by less than one buffer. Unread
        // bytes stay in the socket and poll reports them again.
        taken += (size_t) got;
    }

    return true;
}

bool CaptureChannel::writeQueued()
{
    std::lock_guard<std::mutex> lock (queueLock);

    while (! outgoing.empty())
    {
        const auto& first = outgoing.front();
        // Resumes a frame that an earlier call sent only in part.
        const auto* bytes = static_cast<const char*> (first.getData()) + sentOfFirst;
        const auto sent = ::send (handle, bytes, first.getSize() - sentOfFirst, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;

        sentOfFirst += (size_t) sent;

        if (sentOfFirst == first.getSize())
        {
            queuedBytes -= first.getSize();
            outgoing.pop_front();
            sentOfFirst = 0;
        }
    }

    return true;
}

bool CaptureChannel::hasQueued() const
{
    std::lock_guard<std::mutex> lock (queueLock);
    return ! outgoing.empty();
}

void CaptureChannel::close()
{
    if (handle >= 0)
    {
        ::close (handle);
        // Makes a repeated close harmless, such as the destructor's after an explicit one; the
        // number may by then belong to another descriptor.
        handle = -1;
    }
}
