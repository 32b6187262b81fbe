#pragma once

#include "core/TrackCount.h"

#include <array>
#include <cstddef>
#include <vector>

// What a chop key plays. Key k counts from middle C (MIDI note 60 + k), at most 64 keys. On a
// track page the keys play the track's saved chops first, then its chops; on the performance page
// they play a bank of 64 saved chops, counting the saved chops of tracks 0 to 8 one after another.
// The on-screen keyboard and the computer keyboard both map through here.
struct ChopKeyTarget
{
    int track = -1;
    int savedChop = -1;   // >= 0: the key plays this saved chop of the track
    int chop = -1;        // >= 0: the key plays this chop of the track

    bool playsSomething() const noexcept { return track >= 0 && (savedChop >= 0 || chop >= 0); }
    bool operator== (const ChopKeyTarget& o) const noexcept { return track == o.track && savedChop == o.savedChop && chop == o.chop; }
    bool operator!= (const ChopKeyTarget& o) const noexcept { return ! operator== (o); }
};

namespace ChopKeyMap
{
    constexpr int keysPerBank = 64;
    constexpr int firstNote = 60;

    using SavedChopCounts = std::array<int, numTracks>;

    // Key k of a track page whose track holds savedChopCount saved chops (k >= 0).
    ChopKeyTarget onTrackPage (int track, int savedChopCount, int key) noexcept;

    // Key k of a performance bank; nothing when the saved chops run out.
    ChopKeyTarget onPerformancePage (const SavedChopCounts& counts, int bank, int key) noexcept;

    // The performance key (relative to the bank, may fall outside 0..63) of a track's saved chop.
    int performanceKeyOf (const SavedChopCounts& counts, int bank, int track, int savedChop) noexcept;

    // 1 when the stretch before the first chop marker is a chop of its own: the first marker lies
    // beyond 0.01 percent of the track.
    int leadingChops (const std::vector<double>& positions) noexcept;

    // The chops of a track with these ascending marker positions (in percent): one per marker and
    // the leading one; none without markers.
    int chopCount (const std::vector<double>& positions) noexcept;

    // Chop c's span (percent): from its marker to the next, the leading one from the track's start,
    // the last one to the track's end. False, leaving both alone, when there is no chop c.
    bool chopSpan (const std::vector<double>& positions, int chop, double& startPercent, double& endPercent) noexcept;
}
