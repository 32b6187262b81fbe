#pragma once

#include "ModelScalars.h"

// Scalar values that belong to the whole instance rather than to one track. Same conventions as
// the track scalars: atomic fields with defaults, copied field by field in declaration order.
//
// Writers: the message thread (undoable actions, state reader, reset). Readers: any thread; the
// engine reads them every block.
namespace Model
{
    // The engine's fade and crossfade times in seconds.
    struct SamplerEngineConfig
    {
        std::atomic<float> chopFadeInSeconds { 0.0f };          // a saved chop's fade of -1 falls back to it
        std::atomic<float> chopFadeOutSeconds { 0.005f };
        std::atomic<float> declickFadeSeconds { 0.015f };       // ramp when playback is cut
        std::atomic<float> loopCrossfadeSeconds { 0.003f };     // at a loop's wrap
        std::atomic<float> retriggerCrossfadeSeconds { 0.005f };

        SamplerEngineConfig() = default;
        SamplerEngineConfig (const SamplerEngineConfig& other) noexcept { *this = other; }
        SamplerEngineConfig& operator= (const SamplerEngineConfig& other) noexcept
        {
            copyField (chopFadeInSeconds, other.chopFadeInSeconds);
            copyField (chopFadeOutSeconds, other.chopFadeOutSeconds);
            copyField (declickFadeSeconds, other.declickFadeSeconds);
            copyField (loopCrossfadeSeconds, other.loopCrossfadeSeconds);
            copyField (retriggerCrossfadeSeconds, other.retriggerCrossfadeSeconds);
            return *this;
        }
    };

    // The metronome click.
    struct ClickTrack
    {
        std::atomic<bool> enabled { false };
        std::atomic<float> bpm { 120.0f };
        std::atomic<float> volume { 0.6f };   // gain, 0..1

        ClickTrack() = default;
        ClickTrack (const ClickTrack& other) noexcept { *this = other; }
        ClickTrack& operator= (const ClickTrack& other) noexcept
        {
            copyField (enabled, other.enabled);
            copyField (bpm, other.bpm);
            copyField (volume, other.volume);
            return *this;
        }
    };

    // Saved chops on the performance page may overlap as voices.
    struct PerformancePolyphony
    {
        std::atomic<bool> isPolyphonic { false };

        PerformancePolyphony() = default;
        PerformancePolyphony (const PerformancePolyphony& other) noexcept { *this = other; }
        PerformancePolyphony& operator= (const PerformancePolyphony& other) noexcept { copyField (isPolyphonic, other.isPolyphonic); return *this; }
    };

    // On the performance page a saved chop holds while its MIDI key is down.
    struct PerformanceForceMidiHold
    {
        std::atomic<bool> isEnabled { true };

        PerformanceForceMidiHold() = default;
        PerformanceForceMidiHold (const PerformanceForceMidiHold& other) noexcept { *this = other; }
        PerformanceForceMidiHold& operator= (const PerformanceForceMidiHold& other) noexcept { copyField (isEnabled, other.isEnabled); return *this; }
    };

    // Playback follows the host; clicks and computer keys then play no chops.
    struct PerformancePlayWithDaw
    {
        std::atomic<bool> isEnabled { false };

        PerformancePlayWithDaw() = default;
        PerformancePlayWithDaw (const PerformancePlayWithDaw& other) noexcept { *this = other; }
        PerformancePlayWithDaw& operator= (const PerformancePlayWithDaw& other) noexcept { copyField (isEnabled, other.isEnabled); return *this; }
    };

    // The plug-in leaves the space bar to the host.
    struct PerformanceBypassSpacebar
    {
        std::atomic<bool> isEnabled { false };

        PerformanceBypassSpacebar() = default;
        PerformanceBypassSpacebar (const PerformanceBypassSpacebar& other) noexcept { *this = other; }
        PerformanceBypassSpacebar& operator= (const PerformanceBypassSpacebar& other) noexcept { copyField (isEnabled, other.isEnabled); return *this; }
    };

    // The key that stops playback. The reset chooses the host-dependent default.
    struct StopKey
    {
        enum : int { spacebar = 0, shiftSpacebar = 1 };

        std::atomic<int> key { spacebar };

        StopKey() = default;
        StopKey (const StopKey& other) noexcept { *this = other; }
        StopKey& operator= (const StopKey& other) noexcept { copyField (key, other.key); return *this; }
    };
}
