#pragma once

#include <complex>
#include <vector>

// The windowed real transform under the phase-vocoder stretcher.
//
// A block of fftSize real samples becomes fftSize / 2 half-bin bands: band k is centred on
// (k + 1/2) / fftSize of the sample rate, so there is no band at 0 Hz or at Nyquist and the
// spectrum packs into exactly fftSize / 2 complex values. The analysis rotates the block so that
// its centre is the phase reference; analysis followed by synthesis of an unchanged spectrum,
// overlap-added at the hop, gives the input back exactly (the window is normalised for that).
//
// The transform sizes are 2^a x 3^b (3,072, 6,144, 12,288, ...), so the complex transform is a
// mixed-radix plan of radix-2, -3 and -4 passes of its own rather than a power-of-two FFT.
//
// setSize allocates; analyse, synthesise, forward and inverse allocate nothing. The object keeps
// no state between transforms, so one instance serves any channel in any order (one thread at a
// time).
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

    // Windowed forward transform of block[0 .. blockSamples) into getBands() bands.
    void analyse (const float* block, Complex* spectrum) noexcept;

    // Windowed inverse transform of getBands() bands; writes out[0 .. blockSamples).
    void synthesise (const Complex* spectrum, float* out) noexcept;

    // Plain half-bin transforms, no window and no rotation:
    // forward: X[k] = sum x[n] e^(-2 pi i (k + 1/2) n / N) for k < N/2;
    // inverse: y[n] = 2 Re (sum over k < N/2 of Y[k] e^(+2 pi i (k + 1/2) n / N)), so that
    // inverse (forward (x)) = N x.
    void forward (const float* input, Complex* spectrum) noexcept;
    void inverse (const Complex* spectrum, float* output) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    int getBands() const noexcept { return fftSize / 2; }
    int getBlockSamples() const noexcept { return blockSamples; }
    int getIntervalSamples() const noexcept { return intervalSamples; }
    const std::vector<float>& getWindow() const noexcept { return window; }

private:
    struct Pass
    {
        int radix;
        int subLength;       // length of the sub-transforms this pass combines
        int twiddleOffset;   // first entry of this pass's (radix - 1) x subLength twiddles
    };

    void planComplexTransform (int size);
    void computeWindow();

    // Complex transform of the plan's size on the split scratch arrays, which already hold the
    // input in the plan's permuted order.
    template <bool isInverse>
    void runPasses() noexcept;

    template <bool isInverse>
    void radix2Pass (const Pass& pass) noexcept;
    template <bool isInverse>
    void radix3Pass (const Pass& pass) noexcept;
    template <bool isInverse>
    void radix4Pass (const Pass& pass) noexcept;

    int blockSamples = 0;
    int intervalSamples = 0;
    int fftSize = 0;
    int offset = 0;

    std::vector<float> window;
    std::vector<float> synthesisWindow;   // window / fftSize, the inverse's scale folded in

    // Plan of the complex transform of fftSize / 2 points.
    std::vector<Pass> passes;
    std::vector<int> permutation;         // scratch position p holds input element permutation[p]
    std::vector<float> twiddleRe, twiddleIm;
    std::vector<float> packRe, packIm;    // e^(-2 pi i m / N): pre-rotation of the packed input
    std::vector<float> halfRe, halfIm;    // e^(-2 pi i (k + 1/2) / N): half-bin post-processing

    // Scratch of one transform.
    std::vector<float> scratchRe, scratchIm;
    std::vector<float> timeScratch;
};
