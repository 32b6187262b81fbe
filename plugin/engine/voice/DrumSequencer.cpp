/*
 * Turns a drum pattern into voice starts at exact samples and mixes the voices into the output.
 * beginBlock must come before render in each block, since it stores the inputs that render reads
 * and resets the clock when the sequencer starts or the pattern selection changes. render then
 * counts samplesToStep down, fires a step when it runs out and schedules the next one. A
 * free-running clock carries its own remainder from step to step, while a locked one is placed
 * anew from the host's position at every block.
 */
#include "DrumSequencer.h"

#include <cmath>

namespace
{
    bool isOdd (int64_t step) noexcept { return (step & 1) != 0; }

    // The remainder keeps the sign of the step, and host positions can lie before zero: step -3 of
    // 16 gives -3, which becomes 13.
    int wrapStep (int64_t step, int steps) noexcept
    {
        const auto r = (int) (step % steps);
        return r < 0 ? r + steps : r;
    }
}

double DrumSequencer::samplesPerStep (double bpm, double sampleRate) noexcept
{
    // At 120 bpm and 48000 Hz a step is 0.5 * 48000 * 0.25 = 6000 samples.
    return std::fmax (1.0, 60.0 / bpm * sampleRate * 0.25);
}

void DrumSequencer::restartClock() noexcept
{
    // With samplesToStep at 0, render fires step 0 on its next sample. While locked to the host
    // this has no lasting effect, because lockToHost sets these three values again.
    stepIndex = 0;
    samplesToStep = 0;
    carry = 0.0;
}

void DrumSequencer::beginBlock (const Inputs& blockInputs, int selectionRevision) noexcept
{
    inputs = blockInputs;

    if (inputs.running)
    {
        if (! wasRunning)
        {
            restartClock();
            voices.silenceDrums();
        }

        // -1 means that no revision has been seen yet. The revision is also recorded while
        // stopped, so a selection made then causes no restart later.
        if (lastSelectionRevision != -1 && lastSelectionRevision != selectionRevision)
            restartClock();
    }
    else
    {
        if (publishedStep.load (std::memory_order_relaxed) != -1)
            publishedStep.store (-1, std::memory_order_relaxed);

        locked = false;
    }

    wasRunning = inputs.running;
    lastSelectionRevision = selectionRevision;
}

void DrumSequencer::render (juce::AudioBuffer<float>& out, int samples, double sampleRate) noexcept
{
    const auto channels = out.getNumChannels();

    if (samples < 1 || channels < 1 || ! (sampleRate > 0.0))
        return;

    const auto& in = inputs;
    const auto hostTempo = in.syncedToHost && in.hostBpm > 0.0;
    const auto bpm = hostTempo ? std::fmax (1.0, in.hostBpm) : (double) juce::jlimit (20.0f, 300.0f, in.tempo);
    const auto stepSamples = samplesPerStep (bpm, sampleRate);
    const auto swing = in.metronome ? 0.0 : (double) juce::jlimit (0.0f, 1.0f, in.swing);
    const auto steps = juce::jlimit (1, numDrumSteps, in.stepCount);
    voices.prepare (sampleRate);

    if (! in.running)
    {
        locked = false;

        // After a stop the voices are still rendered until their tails have died away.
        if (voices.isSilent())
            return;
    }

    const auto lockMode = in.running && in.syncedToHost && in.hostPlaying && in.hostPositionKnown;
    const auto position = in.hostQuarterNotes * 4.0;

    if (lockMode)
        lockToHost (position, stepSamples, swing, steps, samples);
    else
        locked = false;

    const auto volume = juce::jlimit (0.0f, 1.0f, in.volume);
    auto* const* data = out.getArrayOfWritePointers();

    for (int t = 0; t < samples; ++t)
    {
        // The step fires before its sample is rendered, so the sound begins at sample t itself.
        // The modulo covers a step count that shrank since the step was scheduled.
        if (in.running && samplesToStep < 1)
        {
            const auto step = stepIndex % steps;
            fireStep (step);
            scheduleNextStep (step, t, position, stepSamples, swing, steps);
        }

        const auto s = voices.renderSample (in.snareIsClap) * volume;

        for (int c = 0; c < channels; ++c)
            data[c][t] += s;

        if (in.running)
            --samplesToStep;
    }
}

// Places the clock on the host's position: the first step at or after it (an odd step counts as
// later by its swing). After a jump, or when the lock is new, no step already passed fires again.
void DrumSequencer::lockToHost (double position, double stepSamples, double swing, int steps, int samples) noexcept
{
    if (! locked || std::abs (position - expectedPosition) > 0.25)
        lastFiredStep = noStep;

    // Half a sample of tolerance lets a step that falls on the block start still count as ahead.
    // At position 5.1 with swing 0.5 and 6000 samples per step, k is 5, due at 5.25, so it stays
    // and fires after 900 samples.
    const auto d = position - 0.5 / stepSamples;
    auto k = (int64_t) std::floor (d);

    if (d > (double) k + (isOdd (k) ? 0.5 * swing : 0.0))
        ++k;

    // While the lock holds, a step that was already fired is skipped even if rounding puts it at
    // the block start again.
    nextStep = lastFiredStep == noStep ? k : juce::jmax (k, lastFiredStep + 1);
    stepIndex = wrapStep (nextStep, steps);
    const auto due = (double) nextStep + (isOdd (nextStep) ? 0.5 * swing : 0.0);
    samplesToStep = (int) juce::jmax<long long> (0, std::llround ((due - position) * stepSamples));
    carry = 0.0;
    expectedPosition = (double) samples / stepSamples + position;
    locked = true;
}

void DrumSequencer::fireStep (int step) noexcept
{
    const auto& rows = inputs.pattern;
    const auto on = [&] (int row) { return rows[(size_t) row][(size_t) step]; };

    if (inputs.metronome)
    {
        // The cymbal row is the accent and wins when both rows are set; the kick and bass rows are
        // ignored here.
        if (on (drumRowCymbal))
            voices.startClick (1500.0f, 1.0f);
        else if (on (drumRowSnare))
            voices.startClick (1000.0f, 0.7f);
    }
    else
    {
        if (on (drumRowCymbal))
            voices.startCymbal();

        if (on (drumRowSnare))
        {
            if (inputs.snareIsClap)
                voices.startClap();
            else
                voices.startSnare();
        }

        if (on (drumRowKick))
            voices.startKick();

        if (on (drumRowBass))
            voices.startBass();
    }

    publishedStep.store (step, std::memory_order_relaxed);
}

// Locked, the next step's time comes from the host's position, so rounding never accumulates; free
// running, swing lengthens the step after an even one and shortens the one after an odd one by the
// same amount, so every pair of steps, and the bar, keeps its length.
void DrumSequencer::scheduleNextStep (int step, int t, double position, double stepSamples, double swing, int steps) noexcept
{
    if (locked)
    {
        lastFiredStep = nextStep;
        ++nextStep;
        stepIndex = wrapStep (nextStep, steps);
        const auto due = (double) nextStep + (isOdd (nextStep) ? 0.5 * swing : 0.0);
        // position belongs to the block's first sample, so t is taken off to count from the
        // current one.
        samplesToStep = (int) (std::llround ((due - position) * stepSamples) - t);
    }
    else
    {
        stepIndex = (step + 1) % steps;
        const auto shift = 0.5 * stepSamples * swing;
        // With 6000 samples per step and swing 0.5 the intervals alternate between 7500 and 4500.
        // The fraction cut off by floor is added to the next interval, so the tempo does not
        // drift.
        const auto interval = stepSamples + ((step & 1) == 0 ? shift : -shift) + carry;
        samplesToStep = (int) std::floor (interval);
        carry = interval - (double) samplesToStep;
    }

    if (samplesToStep < 1)
        samplesToStep = 1;
}
