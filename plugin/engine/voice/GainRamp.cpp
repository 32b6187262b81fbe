/*
 * Multiplies every channel in place by a linear ramp. Nothing is clamped, so the caller keeps the
 * range inside the buffer.
 */
#include "GainRamp.h"

// A later block passes the place reached as `from`: 64 of length 100 starts at 0.64. `length` must
// not be 0.
void GainRamp::apply (juce::AudioBuffer<float>& buffer, int start, int count, int from, int step, int length) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c, start);

        for (int i = 0; i < count; ++i)
            x[i] *= (float) (from + step * i) / (float) length;
    }
}

// Never reaches 0 itself: a count of 4 gives 1, 0.75, 0.5, 0.25.
void GainRamp::fadeOut (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c, start);

        for (int i = 0; i < count; ++i)
            x[i] *= 1.0f - (float) i / (float) count;
    }
}

void GainRamp::glide (juce::AudioBuffer<float>& buffer, int count, float from, float step) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);

        for (int i = 0; i < count; ++i)
            x[i] *= from + (float) i * step;
    }
}
