#pragma once

#include "core/WaveformPeak.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

// The records a track page's waveform and its layers share. Positions are fractions of the track,
// 0 to 1; the model keeps percent and its readers divide by 100.

struct ChopMarker
{
    float position = 0.0f;
    bool locked = false;
    bool frozen = false;

    bool operator== (const ChopMarker& o) const noexcept { return position == o.position && locked == o.locked && frozen == o.frozen; }
    bool operator!= (const ChopMarker& o) const noexcept { return ! operator== (o); }
};

struct SavedChopBox
{
    float start = 0.0f, end = 0.0f;
    std::int32_t savedIndex = -1;   // index in the track's saved chops
    std::int32_t lane = 0;
    std::int32_t laneCount = 1;

    bool operator== (const SavedChopBox& o) const noexcept
    {
        return start == o.start && end == o.end && savedIndex == o.savedIndex && lane == o.lane && laneCount == o.laneCount;
    }
    bool operator!= (const SavedChopBox& o) const noexcept { return ! operator== (o); }
};

struct FrameBox
{
    float start = 0.0f, end = 0.0f;
    std::int32_t frameIndex = -1;   // index in the track's chop frames
    std::int32_t lane = 0;
    std::int32_t laneCount = 1;
    juce::String label;

    bool operator== (const FrameBox& o) const noexcept
    {
        return juce::approximatelyEqual (start, o.start) && juce::approximatelyEqual (end, o.end) && frameIndex == o.frameIndex
            && lane == o.lane && laneCount == o.laneCount && label == o.label;
    }
    bool operator!= (const FrameBox& o) const noexcept { return ! operator== (o); }
};

// What one of the eight voices plays, as the waveform shows it.
struct VoicePlayhead
{
    float start = -1.0f, end = -1.0f;
    std::int32_t boxIndex = -1;      // index into the box list
    bool isFrame = false;
    std::int32_t frameIndex = -1;    // index into the frame list
    bool laneGiven = false;
    std::int32_t lane = 0;
    std::int32_t laneCount = 1;
    bool active = false;

    bool operator== (const VoicePlayhead& o) const noexcept
    {
        return juce::approximatelyEqual (start, o.start) && juce::approximatelyEqual (end, o.end) && boxIndex == o.boxIndex
            && isFrame == o.isFrame && frameIndex == o.frameIndex && laneGiven == o.laneGiven && lane == o.lane
            && laneCount == o.laneCount && active == o.active;
    }
    bool operator!= (const VoicePlayhead& o) const noexcept { return ! operator== (o); }
};

// The progress of one voice: from where it started to where it is, either order.
struct PlayingRange
{
    float from = -1.0f, to = -1.0f;
    bool active = false;

    bool operator== (const PlayingRange& o) const noexcept
    {
        return juce::approximatelyEqual (from, o.from) && juce::approximatelyEqual (to, o.to) && active == o.active;
    }
    bool operator!= (const PlayingRange& o) const noexcept { return ! operator== (o); }
};

// Inclusive peak columns; (-1, -1) for none.
struct ColumnSpan
{
    std::int32_t first = -1, last = -1;

    bool isValid() const noexcept { return first >= 0 && last >= 0; }
    bool operator== (const ColumnSpan& o) const noexcept { return first == o.first && last == o.last; }
    bool operator!= (const ColumnSpan& o) const noexcept { return ! operator== (o); }
};

// A lane's pixel rows; yTop < 0 means the whole height.
struct LaneBand
{
    float yTop = -1.0f, yBottom = -1.0f;

    bool isValid() const noexcept { return yTop >= 0.0f && yTop < yBottom; }
    bool operator== (const LaneBand& o) const noexcept
    {
        return juce::approximatelyEqual (yTop, o.yTop) && juce::approximatelyEqual (yBottom, o.yBottom);
    }
    bool operator!= (const LaneBand& o) const noexcept { return ! operator== (o); }
};

// The columns of a voice and its lane band.
struct VoiceSpan
{
    std::int32_t first = -1, last = -1;
    LaneBand band;

    bool operator== (const VoiceSpan& o) const noexcept { return first == o.first && last == o.last && band == o.band; }
    bool operator!= (const VoiceSpan& o) const noexcept { return ! operator== (o); }
};

// Geometry every layer draws by: the visible range, the left inset and one 1-px column per peak.
struct WaveformGeometry
{
    static constexpr float leftInset = 5.0f;
    static constexpr float columnWidth = 1.0f;
    static constexpr float columnStep = 1.0f;
    static constexpr float minimumLaneHeight = 16.0f;

    float visibleStart = 0.0f, visibleEnd = 1.0f;
    float width = 0.0f, height = 0.0f;
    int columnCount = 0;

    // The geometry of a layer of this size showing that range in that many columns.
    static WaveformGeometry of (const juce::Component& layer, float start, float end, int columns) noexcept
    {
        return { start, end, (float) layer.getWidth(), (float) layer.getHeight(), columns };
    }

    float span() const noexcept { return std::max (visibleEnd - visibleStart, 1.0e-6f); }

    float xOf (float position) const noexcept
    {
        return leftInset + (position - visibleStart) / span() * std::max (width - leftInset, 1.0f);
    }

    static float columnX (int column) noexcept { return leftInset + (float) column * columnStep; }

    // The columns of the positions a..b (either order), clamped to the columns; none off-screen.
    ColumnSpan columnsOf (float a, float b) const noexcept
    {
        if (columnCount < 1)
            return {};

        const auto u = [this] (float p) { return (p - visibleStart) / span(); };
        const auto lo = std::min (a, b), hi = std::max (a, b);

        if (u (hi) < 0.0f || u (lo) > 1.0f)
            return {};

        const auto toColumn = [this] (float v)
        {
            return juce::jlimit (0, columnCount - 1, (int) std::trunc (v * (float) (columnCount - 1)));
        };
        return { toColumn (u (lo)), toColumn (u (hi)) };
    }

    // The rows of a lane of a layout of laneCount lanes: at least 16 px tall, 2-px gaps, 2 px from
    // the top and 3 px from the bottom; lanes that do not fit overlap.
    LaneBand laneRows (int lane, int laneCount) const noexcept
    {
        const auto usable = std::max (height - 5.0f, 1.0f);
        const auto n = (float) std::max (laneCount, 1);
        const auto laneHeight = std::max ((usable - 2.0f * (n - 1.0f)) / n, minimumLaneHeight);
        const auto step = laneCount < 2 ? 0.0f : (usable - laneHeight) / (float) (laneCount - 1);
        const auto top = (float) lane * step + 2.0f;
        return { top, std::max (top + laneHeight, top) };
    }

    // The strip of pixels a column range covers, widened by `margin` on each side.
    juce::Rectangle<int> columnStrip (int a, int b, int margin) const noexcept
    {
        const auto left = (int) std::floor (columnX (std::min (a, b))) - margin;
        const auto right = (int) std::ceil (columnX (std::max (a, b)) + columnWidth) + margin;
        return juce::Rectangle<int> (left, 0, right - left, (int) std::ceil (height)).getIntersection (bounds());
    }

    // The strip between two x positions, whole height, clamped to the component.
    juce::Rectangle<int> xStrip (float left, float right) const noexcept
    {
        const auto l = (int) std::floor (left), r = (int) std::ceil (right);
        return juce::Rectangle<int> (l, 0, std::max (r - l, 0), (int) std::ceil (height)).getIntersection (bounds());
    }

    juce::Rectangle<int> bounds() const noexcept { return { 0, 0, (int) width, (int) height }; }
};

// The colour with its alpha multiplied by factor (rounded, at most 255).
inline juce::Colour withAlphaFactor (juce::Colour colour, float factor)
{
    const auto alpha = std::min (255, (int) std::lround ((float) colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8) std::max (0, alpha));
}

// A peak column's bar rows: from max to min around the middle, at least 2 px tall.
inline std::pair<float, float> peakBarRows (const WaveformPeak& peak, float height) noexcept
{
    const auto half = height * 0.5f;
    auto bottom = half - peak.min * half, top = half - peak.max * half;

    if (bottom - top < 2.0f)
    {
        const auto mid = (top + bottom) * 0.5f;
        top = mid - 1.0f;
        bottom = mid + 1.0f;
    }

    return { top, bottom };
}
