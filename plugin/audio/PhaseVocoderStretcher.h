#pragma once

#include "audio/ChannelRing.h"
#include "audio/StretchFft.h"
#include "audio/StretchRecords.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

class PrimedStretchState;

// Phase-vocoder time stretcher and pitch shifter for multichannel audio.
//
// A call hands over a block of input and asks for any number of output samples; the ratio of the
// two counts is the time stretch of that call. Transposition is a setting. Every hop (one per
// intervalSamples of output) analyses the input window that corresponds to its output position,
// predicts each band's output phase from the previous output and the input's phase changes across
// time and frequency, and overlap-adds the synthesis into the output ring.
//
// Two ways to run a hop: process() does all its spectral work when it falls due; processSplit()
// only captures the hop's input at that moment and cuts the work into small steps (runNextStep)
// that the caller spreads over the following interval, the output then coming one interval later.
//
// configure allocates and has the transform planned (under the shared planner's lock). Everything
// else (process, processSplit, the steps, resetState, setTransposition, the primed-state
// operations) is realtime-safe: no allocation, lock or system call. One thread at a time: the
// audio thread for voice stretchers, a worker for offline renders.
class PhaseVocoderStretcher
{
public:
    using Complex = std::complex<float>;

    // seed starts the random-phase generator (seed mod 2^31 - 1, 1 when that is 0). The stretcher
    // is configured for no channels until configure is called.
    explicit PhaseVocoderStretcher (int seed);
    ~PhaseVocoderStretcher();

    // A copy would share a pending state load and is never needed.
    PhaseVocoderStretcher (const PhaseVocoderStretcher&) = delete;
    PhaseVocoderStretcher& operator= (const PhaseVocoderStretcher&) = delete;

    // Sizes every buffer for a configuration and clears the rings and band states. Allocates.
    // Leaves the hop bookkeeping, the silence gate, the transposition and the generator alone.
    // A hop works on the bands centred below bandLimitFraction of the sample rate (at least one;
    // 0.5, the default, is every band); above them the output stays 0, so that a high sample
    // rate does not pay for bands far above what anyone hears.
    void configure (int channels, int blockSamples, int intervalSamples, float bandLimitFraction = 0.5f);

    // Switches to `channels` within the storage configure reserved (at most the channels it was
    // configured for) and clears the rings and band states as configure does; false (nothing
    // changed) when the storage is too small. Realtime-safe.
    bool setChannelCount (int channels) noexcept;

    // Frequency factor, and the limit (fraction of the sample rate, before transposition) above
    // which partials are shifted rather than scaled; 0 or less means no limit.
    void setTransposition (float factor, float tonalityLimitFraction) noexcept;

    // Clears the rings, spectra and band states and forgets all hops, keeping the configuration.
    void resetState() noexcept;

    // Clears what resetState leaves from earlier hops: the predictions, the band map, the band
    // energies and the captured windows. None of it is read before a hop rewrites it while it is
    // finite, but a value that overflowed would otherwise stay in the predictions for good.
    void clearSpectralMemory() noexcept;

    // Consumes inputSamples of each of the first getChannels() inputs and writes outputSamples to
    // each of the first getChannels() outputs. Either count may be 0. A NaN or an infinity in the
    // input is taken as 0, so one bad sample cannot silence the stretcher for good.
    void process (const float* const* inputs, int inputSamples,
                  float* const* outputs, int outputSamples) noexcept;

    // Split computation: same contract as process, output delayed by one interval.
    void processSplit (const float* const* inputs, int inputSamples,
                       float* const* outputs, int outputSamples) noexcept;
    // Runs the next step of the running hop; false (doing nothing) when no step is pending.
    bool runNextStep() noexcept;
    // Runs every pending step now and counts them in forcedSteps.
    void finishSteps() noexcept;
    // Drops pending steps and any pending state load without running them.
    void resetSplitState() noexcept;

    // Primed states: see PrimedStretchState.
    bool matchesPrimedState (const PrimedStretchState& state) const noexcept;
    // Copies a whole state at once; false (nothing changed) when it does not match.
    bool loadPrimedState (const PrimedStretchState& state) noexcept;

    // Takes a snapshot's positions and counters (the buffers are copied by the caller, at once or
    // spread over later calls).
    void adoptPrimedCounters (const PrimedStretchState& state) noexcept;
    // Copies the parts of the pending state up to numerator / denominator of each; a fraction of 1
    // or more completes the load. Only while a load is pending.
    void continuePendingStateLoad (int numerator, int denominator) noexcept;
    const PrimedStretchState* getPendingState() const noexcept { return pendingState; }

    int getChannels() const noexcept { return channelCount; }
    int getBlockSamples() const noexcept { return blockSamples; }
    int getIntervalSamples() const noexcept { return intervalSamples; }
    int getFftSize() const noexcept { return fftSize; }
    int getBands() const noexcept { return bands; }
    int getWorkedBands() const noexcept { return workedBands; }
    float getTransposeFactor() const noexcept { return transposeFactor; }
    float getTonalityLimit() const noexcept { return tonalityLimit; }
    int getOutputRingLength() const noexcept { return outputRing.getStorageLength(); }
    int getInputHistoryLength() const noexcept { return inputHistory.getStorageLength(); }
    int getValidUntilIndex() const noexcept { return validUntilIndex; }
    int getLastInputOffset() const noexcept { return lastInputOffset; }
    int getSilentSamples() const noexcept { return silentSamples; }
    int getOutputAhead() const noexcept { return outputAhead; }
    // Split computation: steps of the running hop still to run (0 when none is pending, and while
    // a restored state is still being copied in: its hop waits for it), and the output samples,
    // counted from the next one, before that hop's synthesis is due.
    int getPendingSteps() const noexcept { return stepRunning && pendingState == nullptr ? totalSteps - stepIndex : 0; }
    int getSamplesBeforeHopIsNeeded() const noexcept { return hopDeadline > 0 ? hopDeadline : 0; }
    const std::vector<StretchMapPoint>& getBandMap() const noexcept { return bandMap; }
    // The band records, per field (see StretchBandFields).
    const std::vector<float>& getBandStates() const noexcept { return bandStates; }

    // Input position (relative to the call's first input sample) that output position t of a call
    // maps to: t x inputSamples / outputSamples rounded half away from zero, exact in 64-bit
    // integers so that long offline calls stay sample-accurate. 0 when outputSamples <= 0.
    static int hopInputPosition (int outputPosition, int inputSamples, int outputSamples) noexcept;

    // Fields the playback engine reads and writes directly (same thread as processing).
    // Generator state, and a slot where the engine parks it while priming with a fixed state.
    uint32_t randomState = 1;
    uint32_t savedRandomState = 1;
    bool randomStateParked = false;
    // Split computation: the engine schedules steps from these and zeroes the three counters once
    // per block.
    bool stepRunning = false;
    int stepIndex = 0;
    int totalSteps = 0;
    int hopDeadline = 0;          // output index (from the next output sample) where the hop lands
    int repredictParts = 4;       // re-prediction steps per hop
    int64_t forcedSteps = 0;      // steps run by the stretcher itself at a deadline or hop start
    int64_t catchUps = 0;         // how often it had to do so (each time forcedSteps grew)
    int64_t hopsStarted = 0;

protected:
    // One hop of whole-hop processing at output position t.
    void runWholeHop (int t, const float* const* inputs, int inputSamples, int outputSamples) noexcept;
    // Captures a split hop at output position t (input offset from the call's counts).
    void startSplitHop (int t, const float* const* inputs, int inputSamples, int outputSamples) noexcept;
    // A silent call in split computation: the band states are cleared once no running hop reads
    // them, the output the delayed hops already made plays out, then the input passes through.
    void passSplitSilence (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples) noexcept;
    // Copies the share of a pending state load that this call's output pays for.
    void paceStateLoad (int outputSamples) noexcept;
    // Takes ring output from `from` towards `to`, finishing the running hop first when its deadline
    // has come and stopping at its deadline otherwise; returns where it stopped.
    int takeSplitOutput (float* const* outputs, int from, int to) noexcept;
    // The input kept as history and the positions moved past the call, in both modes.
    void advancePastCall (const float* const* inputs, int inputSamples, int outputSamples) noexcept;

    // True when no input sample of the call is a NaN or an infinity.
    bool inputIsFinite (const float* const* inputs, int inputSamples) const noexcept;
    // Silence gate: true when this call runs in silent mode.
    bool gateIsSilent (const float* const* inputs, int inputSamples) noexcept;
    void storeInputHistory (const float* const* inputs, int inputSamples) noexcept;
    void copyInputCyclically (const float* const* inputs, int inputSamples,
                              float* const* outputs, int from, int to) const noexcept;
    void clearBandStates() noexcept;
    // Field `field` of channel `channel`'s band records or predictions: bands floats.
    float* bandField (int field, int channel) noexcept;
    const float* bandField (int field, int channel) const noexcept;
    float* predictionField (int field, int channel) noexcept;
    const float* predictionField (int field, int channel) const noexcept;
    // Whether the running hop's re-prediction draws from the generator (time factor beyond 2).
    bool hopDrawsFromGenerator() const noexcept;
    // Which windows the hop at `interval` input samples from the last analyses, and which bands.
    void chooseAnalyses (int interval) noexcept;
    // The input bands that the worked bands read at a transposition: below them when it raises,
    // up to the worked bands over the factor when it lowers.
    int analysedBandsFor (float factor) const noexcept;
    // Clears the input records from `band` up to recordBands, which becomes `band`.
    void clearRecordsFrom (int band) noexcept;
    // A split hop captured with none of its steps run, as a primed state keeps it.
    void adoptPendingHop (const PrimedStretchState& state) noexcept;
    void sizeChannelStorage();   // allocates beyond the reserved capacity

    // The spectral work of one hop, shared by both modes so that they agree bit for bit.
    void assembleWindow (int channel, int inputOffset, const float* const* inputs, float* window) const noexcept;
    void analyseInto (int channel, const float* window, bool intoPrevious) noexcept;
    void prepareHop() noexcept;                           // clamp, random mode, phase advance, W
    void measureEnergies() noexcept;                      // energies and their smoothing
    void buildBandMap (float factor, float limit) noexcept; // peaks and the band map
    // The smoothing passes, each taking the running value and returning it; the first also works
    // out the records' energies and their sums over the channels.
    float sumEnergiesSmoothingDown (float a) noexcept;
    float smoothUp (float e, float a) noexcept;
    float smoothDown (float e, float a) noexcept;
    void useIdentityMap() noexcept;
    void measureInputEnergies() noexcept;                 // |input|^2 of every band record
    void predictChannel (int channel) noexcept;
    struct MappedRecords;
    // Records first .. first + count - 1 of a channel at the band map's positions.
    void interpolateAtMap (int channel, int first, int count, MappedRecords& records) const noexcept;

    // Reprediction works through the bands in chunks. The identity map's terms read six rows of
    // each channel (input, prediction and output, real and imaginary parts) and write eight (the
    // four terms' parts), in the channel's part of the term scratch: identityRowCount padded rows,
    // used for a chunk that reaches past an end of the bands, then termRowCount rows of terms.
    static constexpr int repredictChunk = 64;
    static constexpr int identityRowCount = 6;
    static constexpr int termRowCount = 8;
    struct ChunkTerms;
    struct KeptInputs;
    struct ChainLink;
    void repredictBands (int fromBand, int toBand) noexcept;
    // Each band's main channel: the one with the most expected energy, the first of equals.
    void chooseMainChannels (int first, int last, int* mainOf) const noexcept;
    // The chain-free terms of bands first .. last with the identity map and no random phases.
    void identityMapTerms (int first, int last, ChunkTerms& terms) noexcept;
    // The rows a channel's identity terms read, element 0 at band origin, span long: in place
    // where they lie inside the bands, else copied into the channel's padded rows with zeros
    // outside the bands.
    using IdentityRows = std::array<const float*, identityRowCount>;
    IdentityRows identityRows (int channel, int origin, int span) noexcept;
    // The same terms at the band map's positions, one band at a time (random phases, or a map
    // other than the identity).
    void mappedTerms (int first, int last, ChunkTerms& terms, KeptInputs& kept) noexcept;
    // The chain through bands first .. last: each band's output from its terms and the output just
    // below it, the other channels following the main channel.
    void chainBands (int first, int last, const ChunkTerms& terms, ChainLink& link) noexcept;
    void keepInputAsPrevious() noexcept;
    void synthesiseChannel (int channel, float* destination) noexcept;
    void runStep (int index) noexcept;
    float drawRandom (float low, float high) noexcept;
    void skipUnworkedDraws() noexcept;

    // Spread state load: copies up to the fraction and tracks what is done.
    void copyPendingParts (int64_t numerator, int64_t denominator) noexcept;

    // Configuration.
    int channelCount = 0;
    int reservedChannels = 0;   // the channel count configure sized the storage for
    int blockSamples = 1;
    int intervalSamples = 1;
    int fftSize = 2;
    int bands = 1;
    int workedBands = 1;        // bands 0 .. workedBands - 1 are synthesised, the rest stay 0
    // The generator's step over the draws a random-phase hop would make for the bands above the
    // worked ones, so that the worked bands draw what they would draw with every band worked.
    uint32_t skippedDrawsFactor = 1;
    // The input records (this hop's and the previous input, and their energies) are 0 from this
    // band up: a hop analyses only the bands its worked bands read, and what a wider hop before it
    // left above them is cleared, so that nothing stale is read between them.
    int recordBands = 0;

    StretchFft fft;
    ChannelRing outputRing;     // element 0 of each channel is the next output sample
    ChannelRing inputHistory;   // element -1 is the last input sample received before this call

    std::vector<Complex> spectrum;          // channels x bands, channel-major
    std::vector<float> timeBuffer;          // one analysis block; zero from blockSamples on
    std::vector<float> bandStates;          // StretchBandFields::count fields of channels x bands
    std::vector<float> predictions;         // StretchPredictionFields::count fields alike
    std::vector<StretchPeak> peaks;         // capacity reserved, never exceeded
    std::vector<float> bandEnergy, smoothedEnergy;
    std::vector<StretchMapPoint> bandMap;
    std::vector<float> advanceRe, advanceIm;   // e^(i 2 pi (b + 1/2) interval / N) per band

    int silentSamples = 0;
    bool silenceArmed = true;
    // The current call's input holds NaNs or infinities: every copy out of it replaces them with 0,
    // so that they never reach the history, the spectra or the output.
    bool cleanInput = false;
    float transposeFactor = 1.0f;
    float tonalityLimit = 0.5f;
    int validUntilIndex = -1;
    int lastInputOffset = -1;
    bool seekPending = false;
    float seekTimeFactor = 1.0f;

    // The running hop (both modes fill these; split mode keeps them across steps).
    StretchHopSetup hop;
    float hopClampedTimeFactor = 1.0f;
    bool hopRandomMode = false;
    int hopWideStep = 1;
    bool hopIdentityMap = true;
    bool bandClearDeferred = false;
    bool outputsCleared = true;   // no reprediction has written the band outputs since they were cleared
    bool hopFromWarmUp = false;   // the running hop is a warm-up's, none of its steps run yet
    int outputAhead = 0;
    std::vector<float> newWindows, prevWindows;   // channels x fftSize
    std::vector<float> synthesisScratch;          // fftSize

    // The term scratch, sized by configure for the reserved channels.
    int identityPadBelow = 0;
    int identityPadAbove = 0;
    int termScratchPerChannel = 0;
    std::vector<float> termScratch;
    // A channel's part of the term scratch, and its term rows after its padded rows of span floats.
    // Defined here: the loops over the bands call them, and the position-independent build never
    // inlines a member defined out of line.
    float* paddedRowsOf (int channel) noexcept { return termScratch.data() + (size_t) channel * (size_t) termScratchPerChannel; }
    float* termRowsOf (int channel, int span) noexcept { return paddedRowsOf (channel) + (size_t) identityRowCount * (size_t) span; }

    // Spread state load.
    const PrimedStretchState* pendingState = nullptr;
    int loadDenominator = 1;
    int loadOutputConsumed = 0;
    int loadInputConsumed = 0;
    int loadedOutputNear = 0;
    int loadedOutputRest = 0;
    int loadedInput = 0;
    int loadedBands = 0;
    int loadedPredictions = 0;
    int loadedMap = 0;
    int loadedNewWindows = 0;
    int loadedPrevWindows = 0;
};
