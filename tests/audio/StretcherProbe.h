#pragma once

#include "audio/PhaseVocoderStretcher.h"

// Opens the stretcher's internals to the tests that check states which have no outside effect
// yet (pending clears, captured windows, loaded fractions).
template <typename Stretcher>
struct StretcherProbe : Stretcher
{
    using Stretcher::Stretcher;

    using Stretcher::bandClearDeferred;
    using Stretcher::bandEnergy;
    using Stretcher::buildBandMap;
    using Stretcher::peaks;
    using Stretcher::smoothedEnergy;
    using Stretcher::hopClampedTimeFactor;
    using Stretcher::hopRandomMode;
    using Stretcher::hopAnalyseNew;
    using Stretcher::hopTimeFactor;
    using Stretcher::inputHistory;
    using Stretcher::loadedBands;
    using Stretcher::loadedOutputNear;
    using Stretcher::loadDenominator;
    using Stretcher::outputRing;
    using Stretcher::prepareHop;
    using Stretcher::seekPending;
    using Stretcher::seekTimeFactor;
    using Stretcher::silentSamples;
    using Stretcher::validUntilIndex;

    bool bandStatesAreZero() const
    {
        for (const auto& band : this->getBandStates())
            if (band.input != std::complex<float>() || band.prevInput != std::complex<float>()
                || band.output != std::complex<float>() || band.inputEnergy != 0.0f)
                return false;
        return true;
    }
};
