/*
 * Extends a phase vocoder with rate and pitch setup, seeking, an early first hop and saved states
 * to start from. prepare fixes the layout, seek writes the audio before the playhead into the
 * input history, a warm-up computes or starts the first hop, and process streams. savePrimedState
 * copies the result into a PrimedStretchState, handOverPrimedState can swap it out instead, and
 * restorePrimedState brings it back. With split computation a hop runs in steps and a restored
 * state loads gradually, so that state must stay alive and unchanged until the load ends.
 */
#include "audio/VoiceTimeStretcher.h"

#include "audio/PrimedStretchState.h"
#include "audio/StretchTiming.h"

#include <algorithm>
#include <cmath>

VoiceTimeStretcher::VoiceTimeStretcher (int seed)
    : PhaseVocoderStretcher (seed)
{
    // seek refills this list with one pointer per channel; the reserve keeps it from allocating
    // there.
    channelPointers.reserve (maxChannels);
    configure (channels, StretchTiming::blockSamplesFor (sampleRate), StretchTiming::intervalSamplesFor (sampleRate),
               StretchTiming::bandLimitFractionFor (sampleRate));
    resetSplitState();
    repredictParts = 4;
    applyTransposition();
}

// The result depends on both the semitones and the sample rate, because the tonality limit is
// passed as a fraction of the rate. A change of either has to come through here.
void VoiceTimeStretcher::applyTransposition() noexcept
{
    setTransposition (StretchTiming::transposeFactorFor (semitones), tonalityHz / sampleRate);
}

void VoiceTimeStretcher::prepare (int newChannels, float newSampleRate)
{
    // Compare before storing, or nothing would ever be reconfigured.
    const int wantedChannels = std::clamp (newChannels, 0, maxChannels);
    const bool layoutChanged = wantedChannels != channels || newSampleRate != sampleRate;
    const bool rateChanged = newSampleRate != sampleRate;
    channels = wantedChannels;
    sampleRate = newSampleRate;

    if (layoutChanged)
    {
        // Storage for two channels whatever the count, so that a track going from stereo to mono
        // audio and back (on the audio thread) only switches the count.
        if (rateChanged || ! setChannelCount (channels))
        {
            configure (std::max (channels, 2), StretchTiming::blockSamplesFor (sampleRate),
                       StretchTiming::intervalSamplesFor (sampleRate), StretchTiming::bandLimitFractionFor (sampleRate));
            setChannelCount (channels);
        }

        // Everything computed for the old layout is dropped. A call that changes neither channels
        // nor rate skips this, so repeating prepare does not interrupt playback.
        resetSplitState();
        resetState();
        clearSpectralMemory();
        inputFraction = 0.0;
    }

    if (rateChanged)
        applyTransposition();
}

void VoiceTimeStretcher::setPitchSemitones (float newSemitones, float newTimeRatio) noexcept
{
    const bool changed = newSemitones != semitones;
    semitones = newSemitones;
    timeRatio = newTimeRatio;
    if (changed)
        applyTransposition();
}

// Output samples are turned into input samples by dividing by timeRatio. With a block of 4096, an
// interval of 1024, split computation, ratio 2 and nothing ahead, the output side is 2048 + 1024 =
// 3072, which is 1536 of input; adding half a block gives 3584.
int VoiceTimeStretcher::latencyInInputSamples (int outputSamplesAhead) const noexcept
{
    const int outputLatency = blockSamples - blockSamples / 2 + (splitComputation ? intervalSamples : 0);
    const double ahead = (double) (outputLatency - outputSamplesAhead) / std::max ((double) timeRatio, 0.000001);
    return blockSamples / 2 + (int) std::nearbyint (ahead);
}

void VoiceTimeStretcher::reset() noexcept
{
    resetState();

    // Rings back to their first position too, so that equal warm-ups save byte-identical states
    // whatever the stretcher played before.
    outputRing.setOffset (0);
    inputHistory.setOffset (0);
    clearSpectralMemory();
    resetSplitState();
    inputFraction = 0.0;
}

// A real change discards the stretcher's progress and shifts the latency by one interval, so
// latencyInInputSamples has to be asked again. Setting the same mode twice keeps everything.
void VoiceTimeStretcher::setSplitComputation (bool on) noexcept
{
    if (on == splitComputation)
        return;
    splitComputation = on;
    reset();
}

void VoiceTimeStretcher::warmUp() noexcept
{
    warmUpHop (false, false);
}

// Returns true when the first hop draws from the generator and its steps are still to be run;
// other hops are left spread as in warmUpSpread.
bool VoiceTimeStretcher::warmUpSpreadLeavingDrawnSteps() noexcept
{
    return warmUpHop (true, true);
}

void VoiceTimeStretcher::warmUpSpread() noexcept
{
    warmUpHop (true, false);
}

bool VoiceTimeStretcher::warmUpHop (bool spreadSteps, bool leaveDrawnSteps) noexcept
{
    // Only the first hop can be warmed up: -1 means that the next hop is due at output sample 0.
    // Long silence or no channels leaves nothing to compute.
    if (validUntilIndex != -1 || silentSamples >= 2 * blockSamples || channelCount <= 0)
        return false;

    if (! splitComputation)
    {
        // One output sample computes the first hop; then step the ring back so that the output
        // position is where it was.
        std::array<float, maxChannels> scratch {};
        std::array<float*, maxChannels> outputs {};
        for (int c = 0; c < channelCount; ++c)
            outputs[(size_t) c] = scratch.data() + c;
        // Calls the base class directly, so that producedOutput and inputFraction do not count the
        // scratch sample as playback.
        PhaseVocoderStretcher::process (inputPointers.data(), 0, outputs.data(), 1);
        outputRing.advance (-1);
        validUntilIndex += 1;
        return false;
    }

    if (pendingState != nullptr)
        continuePendingStateLoad (1, 1);
    finishSteps();
    startSplitHop (0, inputPointers.data(), 0, 0);
    // A hop without random draws may stay unfinished; hopFromWarmUp is what lets
    // canSavePrimedState accept it with its steps still open. A hop that draws is booked as forced
    // work below, even when its steps are left to the caller.
    if (spreadSteps && ! hopDrawsFromGenerator())
    {
        hopFromWarmUp = true;
        return false;
    }

    forcedSteps += totalSteps;
    ++catchUps;

    if (leaveDrawnSteps)
        return getPendingSteps() > 0;

    while (runNextStep())
    {
    }

    return false;
}

void VoiceTimeStretcher::seek (const juce::AudioBuffer<float>& preroll) noexcept
{
    const int n = preroll.getNumSamples();
    if (timeRatio <= 0.0f || n <= 0 || preroll.getNumChannels() <= 0)
        return;

    if (pendingState != nullptr)
        continuePendingStateLoad (1, 1);

    // A preroll with fewer channels than the stretcher feeds its first channel to the remaining
    // ones.
    channelPointers.clear();
    for (int c = 0; c < channelCount; ++c)
        channelPointers.push_back (preroll.getReadPointer (c < preroll.getNumChannels() ? c : 0));

    inputHistory.clearStorage();

    // Only the last block plus one interval is copied. With 10000 samples, a block of 4096 and an
    // interval of 1024, copying starts at 4880; a shorter preroll is used whole.
    const int start = std::max (0, n - intervalSamples - blockSamples);
    float energy = 0.0f;
    for (int c = 0; c < channelCount; ++c)
    {
        const float* source = channelPointers[(size_t) c];
        inputHistory.write (c, start, source + start, n - start);

        // A NaN or an infinity before the playhead is primed as silence, as process treats it.
        for (int i = start; i < n; ++i)
        {
            if (std::isfinite (source[i]))
                energy += source[i] * source[i];
            else
                inputHistory.at (c, i) = 0.0f;
        }
    }
    // An audible preroll ends the silence count, which would otherwise make warmUpHop refuse. A
    // silent one leaves the count as it was.
    if (energy >= 1e-15f)
    {
        silentSamples = 0;
        silenceArmed = true;
    }

    // Advances by the whole preroll although only its tail was written, because the write
    // positions count from the preroll's start. The history then ends at the playhead.
    inputHistory.advance (n);
    seekPending = true;
    // This is the smaller of timeRatio and the interval, so one hop covers at least one input
    // sample: with an interval of 1024, ratio 2 stays 2 and ratio 2000 becomes 1024.
    seekTimeFactor = (double) intervalSamples / (double) timeRatio > 1.0 ? timeRatio : (float) intervalSamples;
}

void VoiceTimeStretcher::process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) noexcept
{
    const int inputSamples = in.getNumSamples();
    const int outputSamples = out.getNumSamples();
    if (in.getNumChannels() < channelCount || out.getNumChannels() < channelCount)
    {
        // Outside the contract (the engine prepares the channel count it feeds); stay silent.
        jassertfalse;
        out.clear();
        producedOutput = true;
        return;
    }

    for (int c = 0; c < channelCount; ++c)
    {
        inputPointers[(size_t) c] = in.getReadPointer (c);
        outputPointers[(size_t) c] = out.getWritePointer (c);
    }

    if (splitComputation)
        processSplit (inputPointers.data(), inputSamples, outputPointers.data(), outputSamples);
    else
        PhaseVocoderStretcher::process (inputPointers.data(), inputSamples, outputPointers.data(), outputSamples);

    producedOutput = true;

    // Carries the part of an input sample that whole block sizes cannot express. At ratio 1.5, 512
    // output samples need 341.33 of input; after a block of 341 the fraction is 0.33. The clamp
    // stops a mismatch from piling up.
    if (timeRatio > 0.0f)
        inputFraction = std::clamp (inputFraction + (double) outputSamples / timeRatio - inputSamples, 0.0, 1.0);
}

// Tests everything before anything is written, so a refusal leaves the state as it was. Capacities
// are compared because the copies must not allocate, and a running hop is accepted only when a
// warm-up left it there with no band clear deferred.
bool VoiceTimeStretcher::canSavePrimedState (const PrimedStretchState& state) const noexcept
{
    if (state.outputRing.capacity() < (size_t) outputRing.getStorageLength()
        || state.inputHistory.capacity() < (size_t) inputHistory.getStorageLength()
        || state.bandStates.capacity() < bandStates.size()
        || state.predictions.capacity() < predictions.size()
        || state.bandMap.capacity() < (size_t) bands
        || (stepRunning && (! hopFromWarmUp || bandClearDeferred))
        || pendingState != nullptr)
        return false;

    const bool keepNew = stepRunning && hop.analyseNew;
    const bool keepPrev = stepRunning && hop.analysePrev;
    return ! ((keepNew && state.newWindows.capacity() < newWindows.size())
              || (keepPrev && state.prevWindows.capacity() < prevWindows.size()));
}

void VoiceTimeStretcher::saveCounters (PrimedStretchState& state) const noexcept
{
    state.channels = channelCount;
    state.bands = bands;
    state.workedBands = workedBands;
    state.recordBands = recordBands;
    state.blockSamples = blockSamples;
    state.intervalSamples = intervalSamples;
    state.outputRingLength = outputRing.getStorageLength();
    state.inputHistoryLength = inputHistory.getStorageLength();
    state.outputRingOffset = outputRing.getOffset();
    state.inputHistoryOffset = inputHistory.getOffset();
    state.nextHopOutput = validUntilIndex + 1;
    state.lastInputOffset = lastInputOffset;
    state.silentSamples = silentSamples;
    state.silenceArmed = silenceArmed;
    state.seekPending = seekPending;
    state.seekTimeFactor = seekTimeFactor;
    state.outputAhead = outputAhead;

    // Without a running hop these fields take fixed values, so leftovers of a finished hop do not
    // get into the state.
    state.hopPending = stepRunning;
    state.hop = stepRunning ? hop : StretchHopSetup();
    state.hopSteps = stepRunning ? totalSteps : 0;
    state.hopDeadline = stepRunning ? hopDeadline : 0;

    state.inputFraction = inputFraction;
    state.splitComputation = splitComputation;
}

bool VoiceTimeStretcher::savePrimedState (PrimedStretchState& state) const noexcept
{
    if (! canSavePrimedState (state))
        return false;

    saveCounters (state);

    // assign within the reserved capacity does not allocate.
    const float* ring = outputRing.getStorage();
    state.outputRing.assign (ring, ring + outputRing.getStorageLength());
    const float* history = inputHistory.getStorage();
    state.inputHistory.assign (history, history + inputHistory.getStorageLength());
    state.bandStates.assign (bandStates.begin(), bandStates.end());
    state.predictions.assign (predictions.begin(), predictions.end());
    state.bandMap.assign (bandMap.begin(), bandMap.begin() + bands);

    // Windows matter only to a hop that has yet to analyse them. Clearing them otherwise drops the
    // contents of an earlier save but keeps the capacity for the next.
    if (stepRunning && hop.analyseNew)
        state.newWindows.assign (newWindows.begin(), newWindows.end());
    else
        state.newWindows.clear();
    if (stepRunning && hop.analysePrev)
        state.prevWindows.assign (prevWindows.begin(), prevWindows.end());
    else
        state.prevWindows.clear();
    return true;
}

namespace
{
    // Moves what `live` holds into `kept`, and kept's storage, sized as live was, into `live`.
    // Allocates nothing when kept's capacity is at least live's size.
    template <typename T>
    void exchange (std::vector<T>& live, std::vector<T>& kept) noexcept
    {
        kept.resize (live.size());
        live.swap (kept);
    }
}

bool VoiceTimeStretcher::stateCanTakeStorage (const PrimedStretchState& state) const noexcept
{
    // The stretcher keeps storage for more channels than it may play now; what it gets in return
    // must be as large, or a later switch of the channel count would allocate.
    const bool keepNew = stepRunning && hop.analyseNew;
    const bool keepPrev = stepRunning && hop.analysePrev;
    return state.outputRing.capacity() >= outputRing.getStorageCapacity()
        && state.inputHistory.capacity() >= inputHistory.getStorageCapacity()
        && state.bandStates.capacity() >= bandStates.capacity()
        && state.predictions.capacity() >= predictions.capacity()
        && state.bandMap.capacity() >= bandMap.capacity()
        && (! keepNew || state.newWindows.capacity() >= newWindows.capacity())
        && (! keepPrev || state.prevWindows.capacity() >= prevWindows.capacity());
}

// Swapping suits split computation, where the restore at the end can load the contents back
// gradually. In the other mode, or when the state's storage is smaller, it falls back to a plain
// copy. After a swap the stretcher depends on the state until that load ends.
bool VoiceTimeStretcher::handOverPrimedState (PrimedStretchState& state) noexcept
{
    if (! splitComputation || ! stateCanTakeStorage (state))
        return savePrimedState (state);

    if (! canSavePrimedState (state))
        return false;

    saveCounters (state);

    state.outputRing.resize ((size_t) outputRing.getStorageLength());
    outputRing.swapStorage (state.outputRing);
    state.inputHistory.resize ((size_t) inputHistory.getStorageLength());
    inputHistory.swapStorage (state.inputHistory);
    exchange (bandStates, state.bandStates);
    exchange (predictions, state.predictions);
    exchange (bandMap, state.bandMap);

    if (stepRunning && hop.analyseNew)
        exchange (newWindows, state.newWindows);
    else
        state.newWindows.clear();
    if (stepRunning && hop.analysePrev)
        exchange (prevWindows, state.prevWindows);
    else
        state.prevWindows.clear();

    // The state matches by construction; the stretcher now loads from it as from any state.
    return restorePrimedState (state);
}

bool VoiceTimeStretcher::restorePrimedState (const PrimedStretchState& state) noexcept
{
    if (state.splitComputation)
    {
        // Checked before any member changes, so a mismatch leaves the stretcher as it was.
        if (! matchesPrimedState (state))
            return false;

        adoptPrimedCounters (state);
        // Counters apply at once, while the contents are read later through this address. With the
        // next hop due at 1024 and an interval of 1024, the load gets 1024 - 256 = 768 output
        // samples; a hop due at 0 would give a negative figure, hence the floor of 1.
        pendingState = &state;
        loadOutputConsumed = 0;
        loadInputConsumed = 0;
        loadedOutputNear = 0;
        loadedOutputRest = 0;
        loadedInput = 0;
        loadedBands = 0;
        loadedPredictions = 0;
        loadedMap = 0;
        loadedNewWindows = 0;
        loadedPrevWindows = 0;
        // The copy is done a quarter interval before the next hop starts; one that carries its
        // first hop's steps is done halfway to that hop's deadline, leaving the rest to its steps.
        loadDenominator = std::max (1, state.hopPending ? state.hopDeadline / 2 : state.nextHopOutput - intervalSamples / 4);
    }
    else if (! loadPrimedState (state))
    {
        return false;
    }

    // The mode is assigned directly because setSplitComputation would reset what was just
    // restored.
    inputFraction = state.inputFraction;
    splitComputation = state.splitComputation;
    return true;
}
