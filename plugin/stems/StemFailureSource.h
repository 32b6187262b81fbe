#pragma once

#include "core/StemFailure.h"

// A separation backend that can say why its last job failed, in the producer's words. The
// separation job asks the backend it made; a backend without this leaves a failure unexplained.
//
// Threads: the backend's (one at a time), after the job returned.
class StemFailureSource
{
public:
    virtual ~StemFailureSource() = default;

    // Kind none after success and after a cancellation.
    virtual StemFailure getLastFailure() const = 0;
};
