#pragma once

#include "shared/PcmRing.h"
#include "shared/TavikSharedMemory.h"

#include "record/CaptureInputSink.h"

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

// What the External Record tests share: a ring as the helper makes it, a writer of test frames into
// it, and a sink that counts what the monitor delivers.
namespace RecordTestKit
{
    // A ring region of this process's own, set up as the helper sets one up.
    struct TestRing
    {
        explicit TestRing (const std::string& nameToUse, size_t bytes = TavikCaptureIpc::pcmRingBytes, bool initialise = true)
            : name (nameToUse)
        {
            region.createAndMap (name, bytes, true);

            if (initialise && bytes >= sizeof (TavikCaptureIpc::PcmRingHeader))
                TavikCaptureIpc::pcmRingInitialise (header());
        }

        TavikCaptureIpc::PcmRingHeader* header() const
        {
            return static_cast<TavikCaptureIpc::PcmRingHeader*> (region.getAddress());
        }

        // The ring as the helper's writer checked it.
        TavikCaptureIpc::PcmRingView view() const
        {
            return TavikCaptureIpc::pcmRingCheck (region.getAddress(), region.getSize()).value_or (TavikCaptureIpc::PcmRingView {});
        }

        // Frames of a ramp: frame i of the ring's whole history holds (i + 1) / 2^20 on every channel.
        bool push (std::uint32_t frames)
        {
            std::vector<float> block ((size_t) frames * TavikCaptureIpc::pcmRingChannelCount);

            for (std::uint32_t i = 0; i < frames; ++i)
                for (std::uint32_t c = 0; c < TavikCaptureIpc::pcmRingChannelCount; ++c)
                    block[(size_t) i * TavikCaptureIpc::pcmRingChannelCount + c] = rampValue (pushed + i);

            pushed += frames;
            return TavikCaptureIpc::pcmRingPushInterleaved (view(), block.data(), frames, TavikCaptureIpc::pcmRingChannelCount, 0);
        }

        static float rampValue (std::uint64_t frame) { return (float) ((frame % 1000000u) + 1) / 1048576.0f; }

        std::string name;
        TavikCaptureIpc::TavikSharedMemory region;
        std::uint64_t pushed = 0;
    };

    inline std::string uniqueRingName (const char* tag)
    {
        static std::atomic<int> counter { 0 };
        return "/tvkt." + std::string (tag) + std::to_string (::getpid()) + "." + std::to_string (counter++);
    }

    class CountingSink final : public CaptureInputSink
    {
    public:
        int getFreeFrames() const noexcept override { return freeFrames.load(); }

        int write (const float* const*, int, int frames) noexcept override
        {
            written += frames;
            return frames;
        }

        void announceFormat (int sampleRate) noexcept override
        {
            lastRate = sampleRate;
            ++announcements;
        }

        std::atomic<int> freeFrames { 96000 };
        std::atomic<long> written { 0 };
        std::atomic<int> lastRate { 0 };
        std::atomic<int> announcements { 0 };
    };
}
