#include "ThreadCancellation.h"

#include <pthread.h>

namespace ThreadCancellation
{
Previous holdOff()
{
    Previous previous { PTHREAD_CANCEL_ENABLE, PTHREAD_CANCEL_DEFERRED };
    pthread_setcanceltype (PTHREAD_CANCEL_DEFERRED, &previous.type);
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous.state);
    return previous;
}

void restore (Previous previous)
{
    // The state first: enabled while still deferred, nothing acts yet; the type last, where a
    // pending cancel acts for an asynchronous host.
    pthread_setcancelstate (previous.state, nullptr);
    pthread_setcanceltype (previous.type, nullptr);
}
}
