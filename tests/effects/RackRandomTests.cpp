#include "effects/RackRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
struct UniformGolden
{
    const char* name;
    std::uint64_t seed;
    std::array<std::uint64_t, 4> states;
    std::array<float, 4> draws;
};

// Reference values worked out with exact integer arithmetic, independently of this code.
const UniformGolden uniformGoldens[] = {
    { "noise seed", 0x343ab2a98e5aull,
      { 0x7f05af0e785dull, 0x783b2508cda4ull, 0x1f1a78b0e6dfull, 0x34598a52a6feull },
      { 0x1.fc16bcp-2f, 0x1.e0ec94p-2f, 0x1.f1a78cp-4f, 0x1.a2cc52p-3f } },
    { "crusher seed", 0x5eedb17cull,
      { 0x6fe71ef9f9d7ull, 0x818a8b1a8a96ull, 0x968ae917c5e9ull, 0x43a81bba9a40ull },
      { 0x1.bf9c7cp-2f, 0x1.031516p-1f, 0x1.2d15d2p-1f, 0x1.0ea06ep-2f } },
    { "zero seed", 0,
      { 0xbull, 0x0040942de6baull, 0x0aa8544e593dull, 0x2d3873c4cd04ull },
      { 0.0f, 0x1.0250b4p-10f, 0x1.550a8ap-5f, 0x1.69c39ep-3f } },
    { "seed above 48 bits keeps the low bits", 0xFFFF00005eedb17cull,
      { 0x6fe71ef9f9d7ull, 0x818a8b1a8a96ull, 0x968ae917c5e9ull, 0x43a81bba9a40ull },
      { 0x1.bf9c7cp-2f, 0x1.031516p-1f, 0x1.2d15d2p-1f, 0x1.0ea06ep-2f } },
};
}

TEST (RackRandomTest, UniformDrawsFollowTheGoldenSequences)
{
    for (const auto& row : uniformGoldens)
    {
        RackRandom random (row.seed);

        for (std::size_t i = 0; i < row.draws.size(); ++i)
        {
            EXPECT_EQ (random.nextUniform(), row.draws[i]) << row.name << " draw " << i;
            EXPECT_EQ (random.getState(), row.states[i]) << row.name << " draw " << i;
        }
    }
}

TEST (RackRandomTest, UniformDrawNeverReachesOne)
{
    // This state steps to all 48 bits set, whose top 32 bits round to exactly 1.0 in single precision.
    RackRandom random (0x817bb27b1744ull);
    EXPECT_EQ (random.nextUniform(), RackRandom::largestUniform);
    EXPECT_EQ (random.getState(), RackRandom::stateMask);
}

TEST (RackRandomTest, GaussianPairsComeFromTheStreamCache)
{
    struct Row
    {
        const char* name;
        std::uint64_t seed;
        std::vector<double> values; // reference computed in double precision
    };

    const Row rows[] = {
        { "crusher seed", 0x5eedb17cull, { -1.2855840245263594, -0.04865213644809892, -0.09235843823224274, 1.0263198186570555 } },
        // The first draw of seed 0 is exactly 0, so the radius comes from the 1e-7 floor.
        { "zero seed, floored radius", 0, { 5.67769242755511 * std::cos (2.0 * 3.141592653589793 * 0x1.0250b4p-10),
                                            5.67769242755511 * std::sin (2.0 * 3.141592653589793 * 0x1.0250b4p-10) } },
    };

    for (const auto& row : rows)
    {
        RackRandom random (row.seed);
        RackRandom::GaussianStream stream;
        for (std::size_t i = 0; i < row.values.size(); ++i)
            EXPECT_NEAR (random.nextGaussian (stream), row.values[i], 2.0e-5 * (1.0 + std::abs (row.values[i])))
                << row.name << " value " << i;
    }
}

TEST (RackRandomTest, StreamsKeepTheirOwnCaches)
{
    RackRandom shared (0x5eedb17cull);
    RackRandom::GaussianStream first, second;

    const auto a = shared.nextGaussian (first);  // draws pair 1, caches its sine half in the first stream
    const auto b = shared.nextGaussian (second); // draws pair 2 for the second stream
    const auto c = shared.nextGaussian (first);  // the first stream's cache: no new draw
    const auto d = shared.nextGaussian (second);

    RackRandom reference (0x5eedb17cull);
    RackRandom::GaussianStream one;
    const auto p1 = reference.nextGaussian (one);
    const auto p1Cached = reference.nextGaussian (one);
    const auto p2 = reference.nextGaussian (one);
    const auto p2Cached = reference.nextGaussian (one);

    EXPECT_EQ (a, p1);
    EXPECT_EQ (c, p1Cached);
    EXPECT_EQ (b, p2);
    EXPECT_EQ (d, p2Cached);
    EXPECT_EQ (shared.getState(), reference.getState());

    first.clear();
    EXPECT_FALSE (first.hasCachedValue);
}
