#include "PeakHoldWindow.h"

#include <algorithm>
#include <cfloat>

void PeakHoldWindow::resize (int windowLength)
{
    length = std::max (1, windowLength);

    // The queue holds at most W + 1 entries (the window and the value being pushed).
    std::size_t size = 1;
    while ((std::int64_t) size <= length)
        size <<= 1;

    values.assign (size, -DBL_MAX);
    positions.assign (size, 0);
    mask = size - 1;
    reset();
}

void PeakHoldWindow::reset() noexcept
{
    head = tail = 0;
    pushed = 0;
}
