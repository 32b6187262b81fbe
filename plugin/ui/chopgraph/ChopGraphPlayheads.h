#pragma once

#include "ui/context/ViewContext.h"

#include <array>

// The playheads of the voices that play one saved chop, as fractions 0..1 of a graph's width
// (mirrored for a reversed chop), -1 where none: entries 1..8 the polyphonic voices, entry 0 the
// track voice, shown only when no polyphonic voice plays the chop.
using ChopGraphPlayheads = std::array<float, 9>;

ChopGraphPlayheads noChopGraphPlayheads() noexcept;

ChopGraphPlayheads collectChopPlayheads (const ViewContext& context, int track, int savedChopIndex, float startPercent,
                                         float endPercent, bool reversed);
