#pragma once

#include "audio/PhaseVocoderStretcher.h"

#include <algorithm>
#include <complex>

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
    using Stretcher::hop;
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

    // Writes value into every buffer and record of the state, the way a NaN, an infinity or an
    // overflow in the input can spread through it.
    void poisonEveryBuffer (float value)
    {
        const std::complex<float> v (value, value);
        for (auto& point : this->bandMap)
            point = { value, value };
        for (auto* floats : { &this->bandStates, &this->predictions, &this->bandEnergy, &this->smoothedEnergy, &this->newWindows, &this->prevWindows,
                              &this->synthesisScratch, &this->timeBuffer })
            std::fill (floats->begin(), floats->end(), value);
        std::fill (this->spectrum.begin(), this->spectrum.end(), v);
        std::fill_n (this->outputRing.getStorage(), this->outputRing.getStorageLength(), value);
        std::fill_n (this->inputHistory.getStorage(), this->inputHistory.getStorageLength(), value);
    }

    bool bandStatesAreZero() const
    {
        const auto& fields = this->getBandStates();
        return std::all_of (fields.begin(), fields.end(), [] (float x) { return x == 0.0f; });
    }
};
