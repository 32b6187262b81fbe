#pragma once

#include "WaveformComponent.h"

#include <memory>

// A magnified copy of a track page's waveform around the chop edge a drag holds (a chop marker, a
// saved chop's edge, a fixed frame's edge), for placing the edge to the sample. It draws through a
// render stack of its own, with the waveform's own layers: the peaks of a short span around the
// edge, read as range peaks at `magnification` times the waveform's columns (at most one sample a
// column), and the markers, saved chops and frames of the waveform over that span, with the drag's
// preview. The edge stays in the middle column unless the span meets an end of the track. It takes
// no clicks and no keys, and does nothing while it is hidden: its page shows it at each step of the
// drag and hides it when the drag lets go.
//
// Threads: the message thread.
class ChopAnchorMagnifier : public juce::Component
{
public:
    static constexpr int width = 160, height = 140;
    static constexpr int magnification = 8;
    static constexpr float outlineThickness = 1.5f, cornerSize = 6.0f;
    static constexpr int border = 4;   // from the outline's outer edge to the peaks

    explicit ChopAnchorMagnifier (int trackIndex);
    ~ChopAnchorMagnifier() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Fills the stack from the view's layers around a position of the track; audioLength is the
    // track's length in samples.
    void showAround (const WaveformComponent& view, float position, int audioLength);

    // The samples shown: `columns` columns of samplesPerColumn each from `start`, the edge's sample
    // in column `edgeColumn` unless that would pass an end of the track (whole tracks shorter than
    // the span show whole).
    struct Span
    {
        long long start = 0, end = 0;
        long long samplesPerColumn = 1;
    };
    static Span spanAround (float viewStart, float viewEnd, int viewColumns, float position, int audioLength, int columns, int edgeColumn) noexcept;

    // The columns the peaks fill, and the one the edge falls in.
    int getColumnCount() const noexcept   { return std::max (0, getWidth() - 2 * border); }
    int getEdgeColumn() const noexcept    { return getWidth() / 2 - border; }
    const Span& getShownSpan() const noexcept  { return shown; }

    WaveformRenderStack& getRenderStack() noexcept   { return *renderStack; }

private:
    static std::vector<FrameBox> framesWithSlide (const WaveformComponent& view, const WaveformComponent::HandledEdge& edge);
    void showDrag (const WaveformComponent& view, const WaveformComponent::HandledEdge& edge);

    std::unique_ptr<WaveformRenderStack> renderStack;
    Span shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopAnchorMagnifier)
};
