#pragma once

#include "audio/StretchRecords.h"

#include <cstdint>
#include <vector>

class PhaseVocoderStretcher;

// A snapshot of a primed voice stretcher (input history filled before a chop, first hop done or,
// in split computation, captured with its steps still to run), so that a voice can start at that
// chop without paying for the priming on the audio thread.
//
// The owner reserves the vectors once (reserveFor, allocating, off the audio thread); saving and
// restoring then only copy into and out of that storage and never allocate. A state restored by a
// spread load is read over several process calls and must stay unchanged until the load is done.
// The engine's cache decides which thread writes a state and when; the state itself is a plain
// record without synchronisation.
class PrimedStretchState
{
public:
    // Reserves every vector for the sizes of a configured stretcher, without content. Allocates.
    void reserveFor (const PhaseVocoderStretcher& stretcher);

    // The bytes reserveFor reserves for a stretcher's configuration.
    static int64_t bytesFor (const PhaseVocoderStretcher& stretcher) noexcept;

    int channels = 0;
    int bands = 0;
    int workedBands = 0;
    int recordBands = 0;          // the input records are 0 from this band up
    int blockSamples = 0;
    int intervalSamples = 0;
    int outputRingLength = 0;
    int inputHistoryLength = 0;
    int outputRingOffset = 0;
    int inputHistoryOffset = 0;
    int nextHopOutput = 0;        // validUntilIndex + 1 of the saved stretcher
    int lastInputOffset = -1;
    int silentSamples = 0;
    bool silenceArmed = true;
    bool seekPending = false;
    float seekTimeFactor = 1.0f;
    int outputAhead = 0;
    // A split hop captured but not begun; its windows are empty when none is pending.
    bool hopPending = false;
    StretchHopSetup hop;
    int hopSteps = 0;
    int hopDeadline = 0;
    std::vector<float> newWindows, prevWindows;
    std::vector<float> outputRing;
    std::vector<float> inputHistory;
    std::vector<float> bandStates;     // per field, as the stretcher keeps them
    std::vector<float> predictions;
    std::vector<StretchMapPoint> bandMap;
    double inputFraction = 0.0;
    bool splitComputation = false;
};
