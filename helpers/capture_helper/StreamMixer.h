#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace TavikCapture
{
// Sums the blocks of several streams that arrive each on its own schedule into one stereo stream
// of interleaved float frames. Each stream adds at its own position; frames are passed on once
// every stream has given them, or once one stream is more than maxLagFrames ahead, so a stream
// that stalls is heard as silence rather than holding the others back (its late frames are
// dropped).
//
// One thread (the sound server connection's) calls everything but the constructor. Nothing here
// allocates after construction and nothing takes a lock.
class StreamMixer
{
public:
    static constexpr std::uint32_t channelCount = 2;
    static constexpr int maxStreams = 32;

    using Output = std::function<void (const float* interleaved, std::uint32_t numFrames)>;

    // capacityFrames: how far the quickest stream may run ahead of what was passed on.
    StreamMixer (std::uint32_t capacityFrames, std::uint32_t maxLagFrames, Output output);

    // A new stream starts at the present output position. -1 when all slots are taken.
    int addStream() noexcept;

    // The stream's frames count no more; what it gave is passed on when the others catch up.
    void removeStream (int slot) noexcept;

    // Adds numFrames interleaved stereo frames of the stream; null adds silence (a gap the server
    // reported). Passes on what is complete.
    void addFrames (int slot, const float* interleaved, std::uint32_t numFrames) noexcept;

    int getActiveStreamCount() const noexcept;

private:
    struct Slot
    {
        bool active = false;
        std::uint64_t position = 0;
    };

    void emitUpTo (std::uint64_t end) noexcept;
    std::uint64_t slowestPosition() const noexcept;
    std::uint64_t quickestPosition() const noexcept;

    std::vector<float> accumulator;
    std::uint32_t capacity;
    std::uint32_t maxLag;
    std::uint64_t emitted = 0;
    std::array<Slot, maxStreams> slots {};
    Output output;
};
}
