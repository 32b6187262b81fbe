#include "ChopAnchorMagnifier.h"

#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    const juce::Colour panelColour { 0xff1b1a19 };

    // The range peaks take a range in percent and round its ends to samples: this percent rounds
    // back to the very sample, so that every column holds the same number of samples.
    float percentAt (long long sample, int audioLength) noexcept
    {
        const auto roundsTo = [audioLength] (float percent) { return std::llround ((double) audioLength * ((double) percent * 0.01)); };
        auto percent = (float) ((double) sample * 100.0 / (double) audioLength);

        for (int nudge = 0; nudge < 8 && roundsTo (percent) != sample; ++nudge)
            percent = std::nextafter (percent, roundsTo (percent) < sample ? 101.0f : -1.0f);

        return percent;
    }
}

ChopAnchorMagnifier::ChopAnchorMagnifier (int trackIndex)
    : renderStack (createWaveformRenderStack ({}, 0, trackIndex))
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setOpaque (false);

    // A loupe shows every column at full strength.
    renderStack->getDisplay().dimAlpha = 1.0f;
    renderStack->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*renderStack);
}

ChopAnchorMagnifier::~ChopAnchorMagnifier() = default;

// The stack's left inset lies under the border, so the peaks run from border to border.
void ChopAnchorMagnifier::resized()
{
    const auto inset = (int) WaveformGeometry::leftInset;
    renderStack->setBounds (border - inset, border, getColumnCount() + inset, std::max (0, getHeight() - 2 * border));
}

void ChopAnchorMagnifier::paint (juce::Graphics& g)
{
    g.setColour (panelColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
}

// The ring inside the outline is the panel's: what the stack draws left of the span (a saved
// chop that starts before it) stays under it.
void ChopAnchorMagnifier::paintOverChildren (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    juce::Path ring;
    ring.addRoundedRectangle (bounds, cornerSize);
    ring.addRectangle (bounds.reduced ((float) border));
    ring.setUsingNonZeroWinding (false);
    g.setColour (panelColour);
    g.fillPath (ring);

    g.setColour (UiPalette::umber);
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (outlineThickness * 0.5f), cornerSize, outlineThickness);
}

//==============================================================================
ChopAnchorMagnifier::Span ChopAnchorMagnifier::spanAround (float viewStart, float viewEnd, int viewColumns, float position,
                                                           int audioLength, int columns, int edgeColumn) noexcept
{
    if (audioLength <= 0 || columns <= 0)
        return {};

    const auto length = (long long) audioLength;
    const auto viewPerColumn = (double) (viewEnd - viewStart) * (double) length / (double) std::max (viewColumns, 1);
    const auto perColumn = std::max (1LL, std::llround (viewPerColumn / magnification));
    const auto total = perColumn * columns;

    if (total >= length)
        return { 0, length, std::max (1LL, length / columns) };

    const auto edge = std::llround ((double) juce::jlimit (0.0f, 1.0f, position) * (double) length);
    const auto start = juce::jlimit (0LL, length - total, edge - (long long) edgeColumn * perColumn);
    return { start, start + total, perColumn };
}

void ChopAnchorMagnifier::showAround (const WaveformComponent& view, float position, int audioLength)
{
    const auto columns = getColumnCount();
    shown = spanAround (view.getVisibleStart(), view.getVisibleEnd(), view.getWidth() - (int) WaveformGeometry::leftInset, position,
                        audioLength, columns, getEdgeColumn());

    auto& stack = *renderStack;

    if (shown.end <= shown.start)
    {
        stack.setPeaks ({}, 0);
        return;
    }

    // The layers first, then the range they are drawn over and its peaks, then the drag's preview
    // (handing the lists over ends any preview).
    const auto edge = view.handledEdge();
    stack.setChopMarkers (view.getMarkers());
    stack.setSavedChopBoxes (view.getBoxes());
    stack.setChopFrames (framesWithSlide (view, edge));
    stack.setVisibleRange ((float) ((double) shown.start / audioLength), (float) ((double) shown.end / audioLength));

    const auto peaks = view.peaksForRange != nullptr
                           ? view.peaksForRange (percentAt (shown.start, audioLength), percentAt (shown.end, audioLength), columns)
                           : std::vector<WaveformPeak> {};
    stack.setPeaks (std::deque<WaveformPeak> (peaks.begin(), peaks.end()), (int) peaks.size());
    showDrag (view, edge);
}

// A slid frame shows where the drag has it now, before the model's change reaches the view.
std::vector<FrameBox> ChopAnchorMagnifier::framesWithSlide (const WaveformComponent& view, const WaveformComponent::HandledEdge& edge)
{
    auto frames = view.getFrames();

    if (edge.drag == WaveformComponent::Drag::frame && edge.index >= 0 && edge.index < (int) frames.size())
    {
        auto& frame = frames[(size_t) edge.index];
        const auto length = frame.end - frame.start;
        frame.start = edge.frameStart;
        frame.end = edge.frameStart + length;
    }

    return frames;
}

void ChopAnchorMagnifier::showDrag (const WaveformComponent& view, const WaveformComponent::HandledEdge& edge)
{
    auto& overlay = renderStack->getOverlay();
    const auto& boxes = view.getBoxes();
    const auto resizing = edge.drag == WaveformComponent::Drag::edgeResize && edge.index >= 0 && edge.index < (int) boxes.size();

    if (edge.drag == WaveformComponent::Drag::marker)
        overlay.setDraggedMarker (edge.index, edge.position, {});

    if (resizing)
        renderStack->setSavedChopResizePreview (edge.index, edge.startEdge, edge.position);

    overlay.setActiveSavedChop (resizing ? boxes[(size_t) edge.index].savedIndex : -1);
}
