#pragma once

#include <array>
#include <cstddef>
#include <utility>

// A first-in first-out queue of fixed capacity that never allocates, for the engine's job queues
// that the audio thread fills. Single thread: the owner says which.
template <typename Item, size_t Capacity>
class FixedFifo
{
public:
    static constexpr size_t capacity = Capacity;

    bool isEmpty() const noexcept   { return count == 0; }
    bool isFull() const noexcept    { return count == Capacity; }
    size_t size() const noexcept    { return count; }

    // False (and nothing changes) when the queue is full.
    bool push (Item item) noexcept
    {
        if (isFull())
            return false;

        items[(head + count) % Capacity] = std::move (item);
        ++count;
        return true;
    }

    // Removes the oldest item into `out`; false when the queue is empty.
    bool pop (Item& out) noexcept
    {
        if (isEmpty())
            return false;

        out = std::move (items[head]);
        items[head] = Item();
        head = (head + 1) % Capacity;
        --count;
        return true;
    }

    template <typename Predicate>
    bool containsMatch (Predicate&& matches) const noexcept
    {
        for (size_t i = 0; i < count; ++i)
            if (matches (items[(head + i) % Capacity]))
                return true;

        return false;
    }

    const Item& operator[] (size_t indexFromOldest) const noexcept { return items[(head + indexFromOldest) % Capacity]; }

    void clear() noexcept
    {
        Item discarded;

        while (pop (discarded)) {}
    }

private:
    std::array<Item, Capacity> items {};
    size_t head = 0;
    size_t count = 0;
};
