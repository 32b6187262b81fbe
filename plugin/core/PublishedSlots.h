#pragma once

#include <array>
#include <cstddef>
#include <atomic>

// A five-slot latest-value mailbox: one writer thread publishes whole copies of a value, one reader
// thread takes the most recent copy and may read it until its next take. Neither side locks or
// waits for the other; a take never allocates or frees, so a value that owns heap memory (strings,
// lists) allocates and frees only on the writer's side.
//
// Threads: exactly one writer and one reader at a time; each owner names them (the message thread
// publishes the model values, the audio thread takes them at the start of each block; the last
// imported file goes the other way).
//
// The writer never fills the latest slot or the slot the reader has registered. A take registers
// the latest slot and then checks that it is still the latest: if a publication finished in
// between, the registered slot may already have been chosen for writing, so the take registers
// again. Once the check succeeds no write of that slot is in progress and every later publication
// skips it. A take therefore repeats only when the writer has made progress, and never waits on a
// stalled writer.
template <typename Value>
class PublishedSlots
{
public:
    static constexpr int numSlots = 5;

    PublishedSlots() = default;

    // Writer side: copies the value into a free slot and makes it the latest.
    void publish (const Value& value)
    {
        auto index = writeIndex.load();
        slots[(std::size_t) index] = value;
        latestIndex.exchange (index);

        do
            index = (index + 1) % numSlots;
        while (index == readerIndex.load());

        writeIndex.exchange (index);
    }

    // Reader side: registers the latest slot and returns it. The reference stays valid and
    // unchanged until the reader's next take.
    const Value& take() noexcept
    {
        return take ([] {});
    }

    // As take(); betweenSteps runs after the latest index is read and before the slot is
    // registered, which lets tests stretch the window in which a publication can land.
    template <typename BetweenSteps>
    const Value& take (BetweenSteps&& betweenSteps) noexcept
    {
        auto latest = latestIndex.load();

        for (;;)
        {
            betweenSteps();
            readerIndex.exchange (latest);
            const auto confirmed = latestIndex.load();

            if (confirmed == latest)
                break;

            latest = confirmed;
        }

        current = &slots[(std::size_t) latest];
        return *current;
    }

    // Reader side: the slot of the last take, or nullptr before the first.
    const Value* getCurrent() const noexcept { return current; }

    // Indices, for diagnostics and tests.
    int getWriteIndex() const noexcept  { return writeIndex.load(); }
    int getReaderIndex() const noexcept { return readerIndex.load(); }
    int getLatestIndex() const noexcept { return latestIndex.load(); }

    // The slot index of a reference returned by take(), or -1 when it is no slot of this mailbox.
    int indexOf (const Value& slot) const noexcept
    {
        for (int i = 0; i < numSlots; ++i)
            if (&slots[(std::size_t) i] == &slot)
                return i;

        return -1;
    }

private:
    std::atomic<int> writeIndex { 0 };    // the slot the next publication fills (writer)
    std::atomic<int> readerIndex { -1 };  // the slot the reader holds, -1 while none (reader)
    std::atomic<int> latestIndex { 0 };   // the slot of the most recent publication (writer)
    std::array<Value, numSlots> slots {};
    const Value* current = nullptr;       // reader only

    PublishedSlots (const PublishedSlots&) = delete;
    PublishedSlots& operator= (const PublishedSlots&) = delete;
};
