#pragma once

#include <complex>
#include <memory>
#include <vector>

struct fftwf_plan_s;

// The windowed real transform under the phase-vocoder stretcher.
//
// A block of fftSize real samples becomes fftSize / 2 half-bin bands: band k is centred on
// (k + 1/2) / fftSize of the sample rate, so there is no band at 0 Hz or at Nyquist and the
// spectrum packs into exactly fftSize / 2 complex values. The analysis rotates the block so that
// its centre is the phase reference; analysis followed by synthesis of an unchanged spectrum,
// overlap-added at the hop, gives the input back exactly (the window is normalised for that).
//
// The transform sizes are 2^a x 3^b (3,072, 6,144, 12,288, ...). The complex transform of
// fftSize / 2 points underneath is FFTW's, planned when the size is set; between it and the half
// bins there is one contiguous pass each way (pack and pre-rotate, separate and post-rotate).
//
// setSize allocates and plans (not realtime-safe); analyse, synthesise, forward and inverse
// allocate nothing and take no lock. The object keeps no state between transforms, so one
// instance serves any channel in any order (one thread at a time).
class StretchFft
{
public:
    using Complex = std::complex<float>;

    StretchFft();

    // Transform length for a window length: 2 x p x n with n raised to the next of the sizes
    // 1, 2, 3, 4, 6, 8, 9, 12, 16, 18, 24, 32 after halving it below 32 (p doubling each time).
    static int transformSizeFor (int blockSamples) noexcept;

    // Computes fftSize, the window, the rotation offset and the plan. Allocates.
    void setSize (int blockSamples, int intervalSamples);

    // Windowed forward transform of block[0 .. blockSamples) into getBands() bands. With lowBands,
    // only the bands below it are asked for: those above may be left as they were.
    void analyse (const float* block, Complex* spectrum) noexcept;
    void analyse (const float* block, Complex* spectrum, int lowBands) noexcept;

    // Windowed inverse transform of getBands() bands; writes out[0 .. blockSamples). With
    // lowBands, the bands from lowBands up are taken as 0 (and not read).
    void synthesise (const Complex* spectrum, float* out) noexcept;
    void synthesise (const Complex* spectrum, float* out, int lowBands) noexcept;

    // Plain half-bin transforms, no window and no rotation:
    // forward: X[k] = sum x[n] e^(-2 pi i (k + 1/2) n / N) for k < N/2;
    // inverse: y[n] = 2 Re (sum over k < N/2 of Y[k] e^(+2 pi i (k + 1/2) n / N)), so that
    // inverse (forward (x)) = N x.
    void forward (const float* input, Complex* spectrum) noexcept;
    void forward (const float* input, Complex* spectrum, int lowBands) noexcept;
    void inverse (const Complex* spectrum, float* output) noexcept;
    void inverse (const Complex* spectrum, float* output, int lowBands) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    int getBands() const noexcept { return fftSize / 2; }
    int getBlockSamples() const noexcept { return blockSamples; }
    int getIntervalSamples() const noexcept { return intervalSamples; }
    const std::vector<float>& getWindow() const noexcept { return window; }

private:
    struct AlignedFree
    {
        void operator() (float* data) const noexcept;
    };
    using AlignedFloats = std::unique_ptr<float[], AlignedFree>;

    // count floats in FFTW's alignment; throws when there is no memory.
    static AlignedFloats allocateAligned (int count);

    void computeWindow();

    int blockSamples = 0;
    int intervalSamples = 0;
    int fftSize = 0;
    int offset = 0;

    std::vector<float> window;
    std::vector<float> synthesisWindow;   // window / fftSize, the inverse's scale folded in

    // The complex transforms of fftSize / 2 points (the shared planner's, never destroyed).
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
    std::vector<float> packRe, packIm;    // e^(-2 pi i m / N): pre-rotation of the packed input
    std::vector<float> halfRe, halfIm;    // e^(-2 pi i (k + 1/2) / N): half-bin post-processing

    // Scratch of one transform: interleaved complex arrays in FFTW's alignment.
    AlignedFloats packed, transformed;
    std::vector<float> timeScratch;
};
