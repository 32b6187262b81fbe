#include "ThreadCancellation.h"

#include <pthread.h>

namespace ThreadCancellation
{
int holdOff()
{
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);
    return previous;
}

void restore (int previousState)
{
    pthread_setcancelstate (previousState, nullptr);
}
}
