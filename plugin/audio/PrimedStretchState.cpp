#include "audio/PrimedStretchState.h"

#include "audio/PhaseVocoderStretcher.h"

namespace
{
    // Written once here, so that the pages are the process's before a save copies into them on the
    // audio thread.
    template <typename T>
    void reserveWritten (std::vector<T>& v, size_t size)
    {
        v.reserve (size);
        v.resize (v.capacity());
        v.clear();
    }
}

void PrimedStretchState::reserveFor (const PhaseVocoderStretcher& stretcher)
{
    const auto records = (size_t) stretcher.getChannels() * (size_t) stretcher.getBands();
    reserveWritten (outputRing, (size_t) stretcher.getOutputRingLength());
    reserveWritten (inputHistory, (size_t) stretcher.getInputHistoryLength());
    reserveWritten (bandStates, records * StretchBandFields::count);
    reserveWritten (predictions, records * StretchPredictionFields::count);
    reserveWritten (bandMap, (size_t) stretcher.getBands());
    const auto windows = (size_t) stretcher.getChannels() * (size_t) stretcher.getFftSize();
    reserveWritten (newWindows, windows);
    reserveWritten (prevWindows, windows);
}

int64_t PrimedStretchState::bytesFor (const PhaseVocoderStretcher& stretcher) noexcept
{
    const auto records = (int64_t) stretcher.getChannels() * stretcher.getBands();
    const auto windows = (int64_t) stretcher.getChannels() * stretcher.getFftSize();
    return (int64_t) sizeof (float) * (stretcher.getOutputRingLength() + stretcher.getInputHistoryLength() + 2 * windows)
         + (int64_t) sizeof (float) * (StretchBandFields::count + StretchPredictionFields::count) * records
         + (int64_t) sizeof (StretchMapPoint) * stretcher.getBands();
}
