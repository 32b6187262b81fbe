#pragma once

#include "core/ChopEnvelopeParameters.h"
#include "core/WaveformPeak.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Draws a chop's peaks as columns twice: plain in white at baseAlpha, and shaped by the chop's
// envelope and fade out in shapedColour at shapedAlpha, over the plot at origin with size.
void drawChopWaveformColumns (juce::Graphics& g, const std::vector<WaveformPeak>& peaks, const ChopEnvelopeParameters& envelope,
                              juce::Colour shapedColour, juce::Point<float> origin, juce::Point<float> size, float chopSeconds,
                              float defaultFadeOutSeconds, float baseAlpha, float shapedAlpha);
