#pragma once

#include "PolyVoiceCount.h"

#include <array>
#include <atomic>

// What the engine tells the views about the chops that sound: one slot per poly voice, the
// now-playing record, the last-triggered record (one per consumer) and the trigger counters.
// Written by the audio thread, read by the views' timers; a reader may see values of two blocks.
struct VoiceDisplayStatus
{
    static constexpr int numSlots = numPolyVoices;
    static constexpr int numTriggerConsumers = 2;

    struct Slot
    {
        std::atomic<int> track { -1 };   // -1: empty slot
        std::atomic<bool> isSaved { false };
        std::atomic<int> savedIndex { -1 };
        std::atomic<int> chopIndex { -1 };
        std::atomic<float> positionPercent { 0.0f };
        std::atomic<float> fromPercent { 0.0f };
        std::atomic<float> toPercent { 0.0f };
    };

    struct ChopRecord
    {
        std::atomic<int> chopIndex { -1 };
        std::atomic<int> valid { 0 };
        std::atomic<int> track { -1 };
        std::atomic<bool> isSaved { false };
        std::atomic<int> savedIndex { -1 };
        std::atomic<float> fromPercent { 0.0f };
        std::atomic<float> toPercent { 0.0f };

        void set (int chop, int trackIndex, bool saved, int saveIndex, float from, float to) noexcept
        {
            chopIndex = chop;
            valid = 1;
            track = trackIndex;
            isSaved = saved;
            savedIndex = saveIndex;
            fromPercent = from;
            toPercent = to;
        }

        void clear() noexcept
        {
            chopIndex = -1;
            valid = 0;
            track = -1;
            isSaved = false;
            savedIndex = -1;
            fromPercent = 0.0f;
            toPercent = 0.0f;
        }
    };

    std::array<Slot, numSlots> slots;
    ChopRecord nowPlaying;
    std::array<ChopRecord, numTriggerConsumers> lastTriggered;
    std::atomic<int> triggerCounter { 0 };

    // The chop point a plain chop trigger started from.
    std::atomic<int> chopPointTrack { -1 };
    std::atomic<double> chopPointPercent { 0.0 };
    std::atomic<int> chopPointCounter { 0 };

    void reset() noexcept
    {
        for (auto& slot : slots)
            slot.track = -1;

        nowPlaying.clear();

        for (auto& record : lastTriggered)
            record.clear();

        triggerCounter = 0;
        chopPointTrack = -1;
        chopPointPercent = 0.0;
        chopPointCounter = 0;
    }
};
