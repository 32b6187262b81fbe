#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>

// A recorded output held to a few numbers instead of its every bit: the output's RMS and its
// projections onto fixed pseudo-random signs, each over the square root of the sample count, so
// that every number is on the scale of the RMS. An output that differs from the recorded one by an
// error signal e moves each projection by about the RMS of e; one that has lost its phase, timing
// or level moves them by about its own RMS. A test compares a render's sketch with the recorded one
// at roundingBound: loose enough for the rounding of a different but correct transform carried
// through many hops, far too tight for anything that changes what is heard.
class OutputSketch
{
public:
    static constexpr int projections = 4;

    // The error allowed relative to the output's RMS: -60 dB, far below the stretcher's own error
    // against an ideal stretch (its benchmark's spectral error) and below anything audible.
    static constexpr double roundingBound = 1e-3;

    struct Summary
    {
        double rms = 0.0;
        std::array<double, projections> projection {};
    };

    // Appends count samples to the sketched stream.
    void add (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i, ++position)
        {
            const double x = samples[i];
            squares += x * x;
            const auto signs = mix ((uint64_t) position);
            for (int j = 0; j < projections; ++j)
                sums[(size_t) j] += ((signs >> j) & 1u) != 0 ? x : -x;
        }
    }

    Summary summary() const
    {
        Summary result;
        if (position == 0)
            return result;

        const double root = std::sqrt ((double) position);
        result.rms = std::sqrt (squares / (double) position);
        for (int j = 0; j < projections; ++j)
            result.projection[(size_t) j] = sums[(size_t) j] / root;
        return result;
    }

    // The largest difference between the two summaries' numbers, over the reference's RMS.
    static double relativeDistance (const Summary& render, const Summary& reference)
    {
        double worst = std::abs (render.rms - reference.rms);
        for (int j = 0; j < projections; ++j)
            worst = std::max (worst, std::abs (render.projection[(size_t) j] - reference.projection[(size_t) j]));
        return reference.rms > 0.0 ? worst / reference.rms : worst;
    }

    // The difference of the two RMS values alone, over the reference's: for outputs whose waveform
    // is not stable under rounding (random phases), only their level is.
    static double relativeLevelDistance (const Summary& render, const Summary& reference)
    {
        const double difference = std::abs (render.rms - reference.rms);
        return reference.rms > 0.0 ? difference / reference.rms : difference;
    }

private:
    // splitmix64 of the sample's position: independent signs for every sample and projection.
    static uint64_t mix (uint64_t x)
    {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }

    int64_t position = 0;
    double squares = 0.0;
    std::array<double, projections> sums {};
};

// Prints a summary as the initialiser a table of recorded sketches takes.
inline std::ostream& operator<< (std::ostream& out, const OutputSketch::Summary& summary)
{
    const auto flags = out.flags();
    const auto precision = out.precision (10);
    out << "{ " << summary.rms << ", { ";
    for (int j = 0; j < OutputSketch::projections; ++j)
        out << (j > 0 ? ", " : "") << summary.projection[(size_t) j];
    out << " } }";
    out.precision (precision);
    out.flags (flags);
    return out;
}
