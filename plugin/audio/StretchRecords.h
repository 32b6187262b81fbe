#pragma once

#include <complex>

// Per-band records of the phase-vocoder stretcher. Plain, trivially copyable values: primed
// states copy them as blocks of memory.

// One band of one channel.
struct StretchBand
{
    std::complex<float> input;       // this hop's spectrum of the band
    std::complex<float> prevInput;   // the spectrum one interval earlier
    std::complex<float> output;      // the synthesised spectrum
    float inputEnergy = 0.0f;        // |input|^2
};

// What a band of the output is expected to hold, read from the band map's input position.
struct StretchPrediction
{
    float energy = 0.0f;             // expected output energy
    std::complex<float> input;       // input spectrum interpolated at the map position
};

// A spectral peak and where transposition moves it, both in (fractional) bands.
struct StretchPeak
{
    float inputBin = 0.0f;
    float outputBin = 0.0f;
};

// For one output band: the fractional input band that feeds it and the local slope of the map.
struct StretchMapPoint
{
    float inputBin = 0.0f;
    float freqGrad = 1.0f;
};

// What a hop's steps read besides the band records and the captured windows, fixed when its input
// is captured.
struct StretchHopSetup
{
    bool analyseNew = false;
    bool analysePrev = false;
    float timeFactor = 1.0f;
    float transposeFactor = 1.0f;
    float tonalityLimit = 0.5f;
    int mapSteps = 1;
    int repredictParts = 4;
};
