#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One PNG per widget family for a person to look at: each row is a caption and the view painted at
// scale 1 and at scale 2, side by side. Written to build/review/<family>.png.
class ReviewSheet
{
public:
    explicit ReviewSheet (juce::String family, juce::Colour background = juce::Colour (0xff1b1a19));

    // Paints the view now, in its current state.
    void add (const juce::String& caption, juce::Component& view);

    // Paints something that is not a component (swatches, a gradient) into a width x height area.
    void add (const juce::String& caption, int width, int height, std::function<void (juce::Graphics&)> painter);

    // Writes the sheet; returns the file, or an empty file when it could not be written.
    juce::File write() const;

private:
    struct Row
    {
        juce::String caption;
        juce::Image atScale1, atScale2;
    };

    juce::String family;
    juce::Colour background;
    std::vector<Row> rows;
};
