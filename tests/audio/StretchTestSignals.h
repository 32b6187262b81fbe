#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

// Signals and measurements shared by the stretcher tests.
namespace StretchTestSignals
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline std::vector<float> sine (int length, double cyclesPerSample, float amplitude = 0.5f, double phase = 0.0)
{
    std::vector<float> result ((size_t) length);
    for (int i = 0; i < length; ++i)
        result[(size_t) i] = amplitude * (float) std::sin (twoPi * cyclesPerSample * i + phase);
    return result;
}

// Deterministic white noise in -amplitude .. amplitude.
inline std::vector<float> noise (int length, uint32_t seed, float amplitude = 0.5f)
{
    std::vector<float> result ((size_t) length);
    uint32_t x = seed * 2654435761u + 1u;
    for (auto& sample : result)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        sample = amplitude * ((float) (x >> 8) / 8388608.0f - 1.0f);
    }
    return result;
}

// Frequency (cycles per sample) of the strongest component of x[start .. start + length), found
// by a Hann-windowed DFT scan refined by parabolic interpolation.
inline double dominantFrequency (const std::vector<float>& x, int start, int length)
{
    const int bins = length / 2;
    std::vector<double> magnitude ((size_t) bins);
    std::vector<double> windowed ((size_t) length);
    for (int i = 0; i < length; ++i)
        windowed[(size_t) i] = (0.5 - 0.5 * std::cos (twoPi * i / length)) * x[(size_t) (start + i)];

    for (int k = 0; k < bins; ++k)
    {
        // A rotating phasor instead of a sine and cosine per term.
        const auto step = std::polar (1.0, -twoPi * k / length);
        std::complex<double> rotation (1.0, 0.0), sum;
        for (int i = 0; i < length; ++i)
        {
            sum += windowed[(size_t) i] * rotation;
            rotation *= step;
        }
        magnitude[(size_t) k] = std::abs (sum);
    }

    int best = 1;
    for (int k = 1; k < bins - 1; ++k)
        if (magnitude[(size_t) k] > magnitude[(size_t) best])
            best = k;

    const double a = std::log (magnitude[(size_t) best - 1] + 1e-30);
    const double b = std::log (magnitude[(size_t) best] + 1e-30);
    const double c = std::log (magnitude[(size_t) best + 1] + 1e-30);
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (best + shift) / length;
}

inline double rms (const std::vector<float>& x, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += double (x[(size_t) i]) * x[(size_t) i];
    return std::sqrt (sum / length);
}
}
