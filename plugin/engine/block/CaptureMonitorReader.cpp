#include "CaptureMonitorReader.h"

#include "CaptureMonitor.h"

#include "core/ExternalRecordStatus.h"

#include <cmath>
#include <cstring>

void CaptureMonitorReader::render (juce::AudioBuffer<float>& out, int samples, double hostRate) noexcept
{
    if (! monitoring || monitor == nullptr)
        return;

    auto& m = *monitor;
    const auto active = m.active.load();

    if (! active && gain <= 0.0f)
    {
        locked = false;
        return;
    }

    const auto sourceRate = (double) m.sourceSampleRate.load();

    if (samples < 1 || out.getNumChannels() < 1 || samples > m.getLargestBlock() || ! (hostRate > 0.0) || ! (sourceRate > 0.0))
        return;

    // A new source format or host rate: what waits was meant for the old one.
    if (const auto generation = m.formatGeneration.load(); generation != seenGeneration || hostRate != seenHostRate)
    {
        restart (generation, hostRate);
        return;
    }

    const auto target = (int) (sourceRate * targetFillMs / 1000.0);

    if (target == 0)
        return;

    const auto fill = m.getInputFill();

    // The FIFO fills to its target before anything plays.
    if (! locked)
    {
        if (! active)
        {
            gain = 0.0f;
            return;
        }

        if (fill < target)
            return;

        smoothedFill = fill;
        locked = true;
    }

    // The fill, smoothed over about five seconds, steers the ratio.
    smoothedFill += (fill - smoothedFill) * juce::jlimit (0.0, 1.0, samples / (5.0 * hostRate));
    adjustment = juce::jlimit (-largestAdjustment, largestAdjustment, (smoothedFill - target) / target * 0.05);
    const auto step = readStep (adjustment, sourceRate, hostRate);
    const auto needed = (int) std::ceil (step * samples) + 8;

    if (! fillStaging (needed, active))
        return;

    convert (samples, step);

    // A full unit of gain in 10 ms: a stopped capture fades out instead of clicking.
    const auto targetGain = active ? juce::jlimit (0.0f, 2.0f, monitorGain) : 0.0f;
    const auto tenMs = 0.01 * hostRate;
    const auto largestMove = tenMs > 0.0 ? (float) (samples / tenMs) : 1.0f;
    const auto before = gain;
    gain = targetGain > gain ? juce::jmin (targetGain, gain + largestMove) : juce::jmax (targetGain, gain - largestMove);
    mix (out, samples, before, gain);

    statistics.monitorFillMs.store ((int) (fill * 1000.0 / sourceRate));
    statistics.monitorDriftPpm.store ((int) (adjustment * 1000000.0));
}

void CaptureMonitorReader::restart (int generation, double hostRate) noexcept
{
    monitor->dropInputBacklog();

    for (auto& interpolator : interpolators)
        interpolator.reset();

    monitor->fillFrames.store (0);
    locked = false;
    smoothedFill = 0.0;
    adjustment = 0.0;
    gain = 0.0f;
    seenGeneration = generation;
    seenHostRate = hostRate;
}

// The staging buffer gets `needed` frames; what the FIFO lacks is silence, counted as an underrun
// while the capture runs. False when the staging buffer cannot hold them (nothing plays).
bool CaptureMonitorReader::fillStaging (int needed, bool active) noexcept
{
    auto& staging = monitor->getStagingBuffer();

    if (staging.getNumSamples() < needed)
        return false;

    monitor->copyCaptureInputToStaging (needed);
    const auto filled = monitor->fillFrames.load();

    if (filled < needed)
    {
        if (! staging.hasBeenCleared())
            for (int c = 0; c < staging.getNumChannels(); ++c)
                juce::FloatVectorOperations::clear (staging.getWritePointer (c, filled), needed - filled);

        if (active)
            statistics.monitorUnderruns.fetch_add (1);

        monitor->fillFrames.store (needed);
    }

    return true;
}

// Each channel through its interpolator into the scratch buffer; the frames they consumed leave the
// front of the staging buffer.
void CaptureMonitorReader::convert (int samples, double step) noexcept
{
    auto& staging = monitor->getStagingBuffer();
    auto& scratch = monitor->getScratchBuffer();
    int consumed = 0;

    for (int c = 0; c < 2; ++c)
        consumed = interpolators[(size_t) c].process (step, staging.getReadPointer (c), scratch.getWritePointer (c), samples);

    const auto filled = monitor->fillFrames.load();
    const auto kept = juce::jmax (0, filled - consumed);

    if (kept > 0 && consumed > 0 && ! staging.hasBeenCleared())
        for (int c = 0; c < 2; ++c)
        {
            auto* data = staging.getWritePointer (c);
            std::memmove (data, data + consumed, (size_t) kept * sizeof (float));
        }

    monitor->fillFrames.store (kept);
}

void CaptureMonitorReader::mix (juce::AudioBuffer<float>& out, int samples, float from, float to) noexcept
{
    const auto& scratch = monitor->getScratchBuffer();
    const auto channels = out.getNumChannels();

    if (channels == 1)
    {
        out.addFromWithRamp (0, 0, scratch.getReadPointer (0), samples, 0.5f * from, 0.5f * to);
        out.addFromWithRamp (0, 0, scratch.getReadPointer (1), samples, 0.5f * from, 0.5f * to);
        return;
    }

    out.addFromWithRamp (0, 0, scratch.getReadPointer (0), samples, from, to);
    out.addFromWithRamp (1, 0, scratch.getReadPointer (1), samples, from, to);

    for (int c = 2; c < channels; ++c)
    {
        out.addFromWithRamp (c, 0, scratch.getReadPointer (0), samples, 0.5f * from, 0.5f * to);
        out.addFromWithRamp (c, 0, scratch.getReadPointer (1), samples, 0.5f * from, 0.5f * to);
    }
}
