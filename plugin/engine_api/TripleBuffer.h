#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

// Hands the newest value of a plain record from one writing thread to one reading thread without
// locks, waits or tearing: the writer fills its own copy and swaps it with the middle one; the
// reader swaps the middle one with its own when the writer left something new there. Neither side
// ever touches the copy the other holds.
//
// Writer: one thread (publish). Reader: one thread at a time (read).
template <typename Record>
class TripleBuffer
{
    static_assert (std::is_trivially_copyable_v<Record>, "records cross threads by copy");

public:
    // Writer: makes `record` the newest value.
    void publish (const Record& record) noexcept
    {
        copies[writeIndex] = record;
        const auto previous = middle.exchange (writeIndex | freshFlag, std::memory_order_acq_rel);
        writeIndex = previous & indexMask;
    }

    // Reader: the newest published value into `record`; false (record unchanged) before the first
    // publish. Repeated reads without a new publish give the same value.
    bool read (Record& record) noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshFlag) != 0)
        {
            const auto previous = middle.exchange (readIndex, std::memory_order_acq_rel);
            readIndex = previous & indexMask;
            everPublished = true;
        }

        if (! everPublished)
            return false;

        record = copies[readIndex];
        return true;
    }

private:
    static constexpr std::uint32_t indexMask = 3;
    static constexpr std::uint32_t freshFlag = 4;

    std::array<Record, 3> copies {};
    std::uint32_t writeIndex = 0;              // writer only
    alignas (64) std::atomic<std::uint32_t> middle { 1 };
    alignas (64) std::uint32_t readIndex = 2;  // reader only
    bool everPublished = false;                // reader only
};
