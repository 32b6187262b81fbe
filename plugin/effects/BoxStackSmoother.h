#pragma once

#include <array>
#include <vector>

// Three moving averages in series whose lengths are chosen so that the cascade's impulse response
// spans exactly a given number of samples: a smooth, fixed-latency fade for the limiter's gain.
class BoxStackSmoother
{
public:
    static constexpr int numLayers = 3;

    // Allocates. Splits a span of L samples (at least 1) over the layers and settles them at 1.
    void resize (int span);

    // Every layer holds the given value as if it had been fed forever; no allocation.
    void settleAt (double value) noexcept;

    double process (double value) noexcept
    {
        for (auto& layer : layers)
            value = layer.process (value);

        return value;
    }

    int getLayerLength (int layer) const noexcept { return layers[(std::size_t) layer].length; }

private:
    struct Layer
    {
        std::vector<double> history;
        double sum = 0.0, inverseLength = 1.0;
        int length = 1, position = 0;

        double process (double value) noexcept
        {
            sum += value - history[(std::size_t) position];
            history[(std::size_t) position] = value;

            // Re-add the window once per turn so that rounding in the running sum never builds up.
            if (++position == length)
            {
                position = 0;
                sum = 0.0;
                for (auto v : history)
                    sum += v;
            }

            return sum * inverseLength;
        }
    };

    std::array<Layer, numLayers> layers;
};
