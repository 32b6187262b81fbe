#pragma once

#include <fftw3.h>

// The onset curve's transform: a real forward FFT of frameSize samples through FFTW, which the
// onset benchmark measured well ahead of the framework's own transform. The plan comes from the
// shared planner (FftwPlanner), made once for the process.
//
// One instance per thread. The constructor allocates its aligned arrays; forward allocates nothing.
class OnsetTransform
{
public:
    static constexpr int frameSize = 2048;

    OnsetTransform();
    ~OnsetTransform();

    // Where the frameSize samples to transform go.
    float* input() noexcept { return in; }

    // The transform of input() as the framework lays out a real-only one: bin k's real part at 2k
    // and its imaginary part at 2k + 1, for k from 0 to frameSize / 2. input() is left as it was.
    const float* forward() noexcept;

private:
    float* in = nullptr;
    fftwf_complex* out = nullptr;

    OnsetTransform (const OnsetTransform&) = delete;
    OnsetTransform& operator= (const OnsetTransform&) = delete;
};
