#pragma once

// Records of the phase-vocoder stretcher. Plain, trivially copyable values: primed states copy
// them as blocks of memory.

// The band records are kept per field (a structure of arrays), so that the loops over the bands
// vectorise: each field is an array of channels x bands, channel-major, and the fields follow one
// another in one vector of floats in the order below.
struct StretchBandFields
{
    enum Field : int
    {
        inputRe, inputIm,     // this hop's spectrum of the band
        prevRe, prevIm,       // the spectrum one interval earlier (right after the input: one copy keeps it)
        outputRe, outputIm,   // the synthesised spectrum
        inputEnergy,          // |input|^2
        count
    };
};

// What a band of the output is expected to hold, read from the band map's input position; kept
// per field like the band records.
struct StretchPredictionFields
{
    enum Field : int
    {
        energy,               // expected output energy
        inputRe, inputIm,     // input spectrum interpolated at the map position
        count
    };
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
    int analysedBands = 1;   // the input bands the hop analyses: those its worked bands read
};
