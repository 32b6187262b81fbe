#pragma once

#include <cstdint>
#include <vector>

// Running maximum over exactly the last W values pushed, in amortised constant time: a monotonic
// queue of (value, position) pairs in power-of-two rings, so pushing never allocates. Values not
// pushed yet never win (as if they were the most negative double).
class PeakHoldWindow
{
public:
    // Allocates. A window of less than one value is taken as one.
    void resize (int windowLength);

    // Forgets every value pushed; no allocation.
    void reset() noexcept;

    // Pushes a value and returns the maximum of the last W values, this one included.
    double push (double value) noexcept
    {
        while (tail != head && values[(tail - 1) & mask] <= value)
            --tail;

        values[tail & mask] = value;
        positions[tail & mask] = pushed;
        ++tail;

        while (positions[head & mask] <= pushed - length)
            ++head;

        ++pushed;
        return values[head & mask];
    }

    int getWindowLength() const noexcept { return (int) length; }

private:
    std::vector<double> values;
    std::vector<std::int64_t> positions;
    std::uint64_t mask = 0, head = 0, tail = 0;
    std::int64_t pushed = 0, length = 1;
};
