#include "audio/PrimedStretchState.h"

#include "audio/PhaseVocoderStretcher.h"

void PrimedStretchState::reserveFor (const PhaseVocoderStretcher& stretcher)
{
    const auto records = (size_t) stretcher.getChannels() * (size_t) stretcher.getBands();
    outputRing.reserve ((size_t) stretcher.getOutputRingLength());
    inputHistory.reserve ((size_t) stretcher.getInputHistoryLength());
    bandStates.reserve (records);
    predictions.reserve (records);
    bandMap.reserve ((size_t) stretcher.getBands());
    const auto windows = (size_t) stretcher.getChannels() * (size_t) stretcher.getFftSize();
    newWindows.reserve (windows);
    prevWindows.reserve (windows);
}

int64_t PrimedStretchState::bytesFor (const PhaseVocoderStretcher& stretcher) noexcept
{
    const auto records = (int64_t) stretcher.getChannels() * stretcher.getBands();
    const auto windows = (int64_t) stretcher.getChannels() * stretcher.getFftSize();
    return (int64_t) sizeof (float) * (stretcher.getOutputRingLength() + stretcher.getInputHistoryLength() + 2 * windows)
         + (int64_t) sizeof (StretchBand) * records + (int64_t) sizeof (StretchPrediction) * records
         + (int64_t) sizeof (StretchMapPoint) * stretcher.getBands();
}
