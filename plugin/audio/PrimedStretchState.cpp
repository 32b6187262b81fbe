/*
 * Sizes the storage of a stretch snapshot from a configured stretcher's getters: one function
 * reserves the vectors, the other adds up the same sizes in bytes without allocating. The two must
 * cover the same buffers, so a vector added to one has to be added to the other.
 */
#include "audio/PrimedStretchState.h"

#include "audio/PhaseVocoderStretcher.h"
#include "audio/WrittenPages.h"

void PrimedStretchState::reserveFor (const PhaseVocoderStretcher& stretcher)
{
    const auto records = (size_t) stretcher.getChannels() * (size_t) stretcher.getBands();
    WrittenPages::reserve (outputRing, (size_t) stretcher.getOutputRingLength());
    WrittenPages::reserve (inputHistory, (size_t) stretcher.getInputHistoryLength());
    WrittenPages::reserve (bandStates, records * StretchBandFields::count);
    WrittenPages::reserve (predictions, records * StretchPredictionFields::count);
    WrittenPages::reserve (bandMap, (size_t) stretcher.getBands());
    const auto windows = (size_t) stretcher.getChannels() * (size_t) stretcher.getFftSize();
    WrittenPages::reserve (newWindows, windows);
    WrittenPages::reserve (prevWindows, windows);
}

int64_t PrimedStretchState::bytesFor (const PhaseVocoderStretcher& stretcher) noexcept
{
    const auto records = (int64_t) stretcher.getChannels() * stretcher.getBands();
    const auto windows = (int64_t) stretcher.getChannels() * stretcher.getFftSize();
    // Twice windows covers the new and the previous windows: 2 channels with an fftSize of 4096
    // give 8192 floats each, 16384 in all.
    return (int64_t) sizeof (float) * (stretcher.getOutputRingLength() + stretcher.getInputHistoryLength() + 2 * windows)
         + (int64_t) sizeof (float) * (StretchBandFields::count + StretchPredictionFields::count) * records
         + (int64_t) sizeof (StretchMapPoint) * stretcher.getBands();
}
