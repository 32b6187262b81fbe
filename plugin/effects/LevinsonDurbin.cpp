/*
 * Builds the predictor one order at a time, each pass extending the coefficients and shrinking the
 * error left by the pass before.
 */
#include "LevinsonDurbin.h"

#include <algorithm>

float levinsonDurbin (const float* r, int order, float* a, float* k) noexcept
{
    constexpr float largestCoefficient = 1000000.0f;

    a[0] = 1.0f;
    std::fill (a + 1, a + order + 1, 0.0f);
    std::fill (k, k + order, 0.0f);
    float error = std::max (r[0], 1.0e-12f);

    for (int i = 1; i <= order; ++i)
    {
        float acc = r[i];
        for (int j = 1; j < i; ++j)
            acc += a[j] * r[i - j];

        const float kappa = std::clamp (-acc / error, -0.995f, 0.995f);
        k[i - 1] = kappa;

        // Updates the pair from both ends, reading both old values before writing either. With i =
        // 4 the pairs are (1, 3) and (2, 2); the middle one writes the same value twice.
        for (int j = 1; j <= i / 2; ++j)
        {
            const float low = a[j], high = a[i - j];
            a[j] = std::clamp (low + kappa * high, -largestCoefficient, largestCoefficient);
            a[i - j] = std::clamp (high + kappa * low, -largestCoefficient, largestCoefficient);
        }

        a[i] = kappa;
        error = std::max (error * (1.0f - kappa * kappa), 1.0e-12f);
    }

    return error;
}
