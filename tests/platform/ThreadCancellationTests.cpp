#include "platform/linux/ThreadCancellation.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

// A host thread cancelled while it runs our code inside the hold-off, at the moments that matter:
// the cancel acts only once the outermost hold-off is given back, never inside it.
//
// The hard case is a cancel the host sent just before the hold-off began (it read the thread as
// asynchronous and enabled) whose signal arrives inside it: JACK meets it now and then when it
// quits a client on a busy machine. The fixture makes that moment certain by keeping the cancel
// signal pending: glibc keeps that signal out of pthread_sigmask, so the raw system call blocks it.

namespace
{
// glibc's cancel signal: the first real-time signal, which it reserves for itself.
constexpr int cancelSignal = 32;

void setCancelSignalBlocked (bool blocked)
{
    const std::uint64_t mask = std::uint64_t { 1 } << (cancelSignal - 1);
    syscall (SYS_rt_sigprocmask, blocked ? SIG_BLOCK : SIG_UNBLOCK, &mask, nullptr, sizeof (mask));
}

enum class CancelMoment
{
    justBeforeTheHoldOff,   // sent before, its signal arrives inside
    insideTheHoldOff,
    insideANestedHoldOff,   // an entry point of ours called from another one's hold-off
};

// How far the host thread got: the cancel must end it exactly after the outermost restore.
enum Stage : int
{
    started,
    renderedInside,
    innerRestored,
    outerRestored,
};

struct HostThread
{
    CancelMoment moment;
    int hostCancelType;
    std::atomic<bool> readyForCancel { false };
    std::atomic<bool> cancelSent { false };
    std::atomic<int> stage { started };

    void waitForCancel()
    {
        readyForCancel.store (true);
        while (! cancelSent.load())
            std::this_thread::yield();
    }

    // What the host's audio thread does around one of our callbacks. Nothing here is noexcept and
    // nothing holds a resource, so the cancel's unwind may start anywhere in it.
    void run()
    {
        pthread_setcanceltype (hostCancelType, nullptr);

        if (moment == CancelMoment::justBeforeTheHoldOff)
        {
            setCancelSignalBlocked (true);
            waitForCancel();
        }

        const auto outer = ThreadCancellation::holdOff();

        if (moment == CancelMoment::justBeforeTheHoldOff)
            setCancelSignalBlocked (false);   // the pending cancel arrives here
        else if (moment == CancelMoment::insideTheHoldOff)
            waitForCancel();

        if (moment == CancelMoment::insideANestedHoldOff)
        {
            const auto inner = ThreadCancellation::holdOff();
            waitForCancel();
            stage.store (renderedInside);
            ThreadCancellation::restore (inner);
            stage.store (innerRestored);
        }
        else
        {
            stage.store (renderedInside);
        }

        ThreadCancellation::restore (outer);
        stage.store (outerRestored);

        // A host with deferred cancellation meets its cancel at its own next cancellation point.
        pthread_testcancel();
    }

    static void* entry (void* self)
    {
        static_cast<HostThread*> (self)->run();
        return nullptr;
    }
};

TEST (ThreadCancellation, AHostCancelActsOnlyOnceTheOutermostHoldOffIsGivenBack)
{
    struct Case
    {
        const char* name;
        CancelMoment moment;
        int hostCancelType;
        Stage lastStage;
    };

    const Case cases[] {
        { "sent just before, asynchronous host", CancelMoment::justBeforeTheHoldOff, PTHREAD_CANCEL_ASYNCHRONOUS, renderedInside },
        { "sent inside, asynchronous host", CancelMoment::insideTheHoldOff, PTHREAD_CANCEL_ASYNCHRONOUS, renderedInside },
        { "sent inside a nested hold-off", CancelMoment::insideANestedHoldOff, PTHREAD_CANCEL_ASYNCHRONOUS, innerRestored },
        { "sent just before, deferred host", CancelMoment::justBeforeTheHoldOff, PTHREAD_CANCEL_DEFERRED, outerRestored },
        { "sent inside, deferred host", CancelMoment::insideTheHoldOff, PTHREAD_CANCEL_DEFERRED, outerRestored },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostThread host { c.moment, c.hostCancelType };

        pthread_t thread;
        ASSERT_EQ (pthread_create (&thread, nullptr, HostThread::entry, &host), 0);

        while (! host.readyForCancel.load())
            std::this_thread::yield();

        ASSERT_EQ (pthread_cancel (thread), 0);
        host.cancelSent.store (true);

        void* result = nullptr;
        ASSERT_EQ (pthread_join (thread, &result), 0);
        EXPECT_EQ (result, PTHREAD_CANCELED);
        EXPECT_EQ (host.stage.load(), c.lastStage);
    }
}
}
