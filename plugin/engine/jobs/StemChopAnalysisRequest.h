#pragma once

#include <cstdint>
#include <vector>

// One queued chop analysis of a stem mix; owns its samples.
struct StemChopAnalysisRequest
{
    int32_t track = 0;             // 0..8
    int32_t stemCode = 0;          // a canonical stem code: 1..4 one stem, 16 + mask a set of two or three
    uint64_t stemGeneration = 0;   // the track's stem generation when the stems were made
    std::vector<float> mono;
    double sampleRate = 0.0;
};
