#pragma once

#include "ui/widgets/ClipRuns.h"

#include <vector>

// The saved chops' shaded backgrounds and the gap band under a waveform's layers. Each box is four
// gradient fills over its whole area, the costliest drawing of the waveform at high scales, while
// the boxes change only with the chops, the hover, the voices and the drags. So the parts are
// painted once into a picture at the screen's pixel scale and phase and the picture is copied on every paint
// until the parts, the size or the scale change.
//
// Threads: the message thread.
class BoxBackgroundPicture
{
public:
    enum class Look { plain, lit, gapBand };

    struct Part
    {
        juce::Rectangle<float> area;
        Look look = Look::plain;

        bool operator== (const Part& o) const noexcept { return area == o.area && look == o.look; }
        bool operator!= (const Part& o) const noexcept { return ! operator== (o); }
    };

    // Paints the parts (in order) over an area of the given size at the origin, from the picture
    // when it still shows them; `phase` is where the origin falls in a screen pixel (screenPixelPhase),
    // `runs` the runs of the repaint.
    void paint (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Point<float> phase, const SharedClipRuns& runs, const std::vector<Part>& parts);

    // Frees the picture (a hidden waveform keeps none).
    void release();

private:
    bool shows (juce::Rectangle<int> bounds, float scale, juce::Point<float> phase, const std::vector<Part>& parts) const noexcept;
    void redraw (juce::Rectangle<int> bounds, float scale, juce::Point<float> phase, const std::vector<Part>& parts);
    static void paintPart (juce::Graphics& g, const Part& part);
    static void paintBoxBackground (juce::Graphics& g, juce::Rectangle<float> area, bool lit);

    std::vector<Part> shown;
    juce::Image picture;
    juce::Rectangle<int> pictureBounds;
    float pictureScale = 0.0f;
    juce::Point<float> picturePhase;
};
