#pragma once

#include <complex>
#include <memory>
#include <vector>

namespace StemDsp
{
// One channel's spectrogram: nfft / 2 bins (the Nyquist bin is not kept) by frames, bin-major, so
// bin b of frame t is element b * frames + t.
using StemSpectrum = std::vector<std::complex<float>>;

// The separation model's short-time transform: a normalised (1 / sqrt (nfft)), centred transform
// with a periodic Hann window, whose first two and last two frames are dropped, over a signal
// reflect-padded so that length L gives ceil (L / hop) frames. inverse undoes forward away from
// both ends of the signal (within 1.5 hops of an end the signal comes back scaled down).
//
// One object serves both directions and any number of calls: its work buffers keep their capacity,
// so calls after the first allocate nothing for signals of the same length. One thread at a time.
class StemStft
{
public:
    StemStft();
    ~StemStft();

    // ceil (length / hop) for positive values.
    static int framesForLength (int length, int hop) noexcept;

    // nfft must be a power of two of at least 4 and hop at least 1.
    void prepare (int nfft, int hop);

    int getNfft() const noexcept { return nfft; }
    int getHop() const noexcept { return hop; }

    // The spectrum of length samples (framesForLength (length, hop) frames).
    void forward (const float* samples, int length, StemSpectrum& spectrum, int& frames);

    // The length samples whose spectrum of the given frames this is. The imaginary part of bin 0
    // has no effect, and the missing Nyquist bin counts as 0.
    void inverse (const std::complex<float>* spectrum, int frames, int length, std::vector<float>& out);

private:
    struct Plans;

    void computeWindowSquareSum (int frames);

    std::unique_ptr<Plans> plans;
    std::vector<float> window;
    std::vector<float> reflectPadded;
    std::vector<float> centrePadded;
    std::vector<float> overlapSum;
    std::vector<float> windowSquareSum;
    int windowSquareFrames = -1;
    int nfft = 0;
    int hop = 0;

    StemStft (const StemStft&) = delete;
    StemStft& operator= (const StemStft&) = delete;
};

// The reflection padding of the model's reference transform: a mirror image on each side that does
// not repeat the edge sample; a signal too short to mirror is first extended with zeros (to the
// right first). out gets length + left + right samples. Refused (false, out empty) for a negative
// pad and for an empty signal with a pad of 0 on one side, which has nothing to mirror about.
bool reflectPadDemucs (const float* samples, int length, int left, int right, std::vector<float>& out);

// Complex-as-channels: channel c's spectrum becomes two planes of bins x frames floats, its real
// parts at plane 2c and its imaginary parts at plane 2c + 1, i.e. a [2C, bins, frames] tensor.
void packCac (const StemSpectrum* spectra, int channels, int bins, int frames, float* destination);
void packCac (const StemSpectrum* spectra, int channels, int bins, int frames, std::vector<float>& destination);

// The inverse of packCac: each of the channels' spectra gets bins x frames values.
void unpackCac (const float* source, int channels, int bins, int frames, StemSpectrum* spectra);
}
