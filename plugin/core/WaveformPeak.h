#pragma once

// One display column of a waveform: the lowest and highest sample over all channels (-1..1).
struct WaveformPeak
{
    float min = 0.0f;
    float max = 0.0f;
};
