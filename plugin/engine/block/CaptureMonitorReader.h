#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class CaptureMonitor;
struct ExternalRecordStatus;

// Plays the captured input under the plug-in's output: takes the frames the capture wrote into the
// CaptureMonitor's FIFO at the source's rate, converts them to the host's rate and adds them with
// a smoothed gain. The two clocks are never in step, so the conversion ratio is trimmed (by at most
// 0.2 %) to hold the FIFO about 60 ms full: a fill above that reads a little faster, one below a
// little slower. A change of the source's format or of the host's rate drops what was waiting and
// locks again once 60 ms have arrived. Audio thread only, except attach.
class CaptureMonitorReader
{
public:
    static constexpr int targetFillMs = 60;
    static constexpr double largestAdjustment = 0.002;

    // Statistics go to `status` (fill, underruns, ratio adjustment).
    explicit CaptureMonitorReader (ExternalRecordStatus& status) noexcept : statistics (status) {}

    // Before audio runs: the monitor whose FIFO this reads (none: the path stays silent).
    void attach (CaptureMonitor* captureMonitor) noexcept { monitor = captureMonitor; }

    // The block's copies of the monitoring switch and gain.
    bool monitoring = false;
    float monitorGain = 1.0f;

    // Adds the block's converted input to the first `samples` of `out`.
    void render (juce::AudioBuffer<float>& out, int samples, double hostRate) noexcept;

    // Input frames read per output sample for a source and host rate, with the ratio adjustment.
    static double readStep (double adjustment, double sourceRate, double hostRate) noexcept
    {
        return (1.0 + adjustment) * sourceRate / hostRate;
    }

    bool isLocked() const noexcept { return locked; }
    double getAdjustment() const noexcept { return adjustment; }
    float getGain() const noexcept { return gain; }

private:
    void restart (int generation, double hostRate) noexcept;
    bool fillStaging (int needed, bool active) noexcept;
    void convert (int samples, double step) noexcept;
    void mix (juce::AudioBuffer<float>& out, int samples, float from, float to) noexcept;

    ExternalRecordStatus& statistics;
    CaptureMonitor* monitor = nullptr;

    std::array<juce::LagrangeInterpolator, 2> interpolators;
    int seenGeneration = 0;
    double seenHostRate = 0.0;
    bool locked = false;
    double smoothedFill = 0.0;
    double adjustment = 0.0;
    float gain = 0.0f;
};
