/*
 * Translates between chop keys, saved chops and spans by index arithmetic alone, keeping no state.
 * performanceKeyOf undoes onPerformancePage, and chopCount and chopSpan both build on leadingChops
 * so that they number the chops alike.
 */
#include "ChopKeyMap.h"

namespace ChopKeyMap
{
    ChopKeyTarget onTrackPage (int track, int savedChopCount, int key) noexcept
    {
        if (key < 0)
            return {};

        if (key < savedChopCount)
            return { track, key, -1 };

        // With 5 saved chops, key 7 is chop 2; whether the track has that many is not checked
        // here.
        return { track, -1, key - savedChopCount };
    }

    ChopKeyTarget onPerformancePage (const SavedChopCounts& counts, int bank, int key) noexcept
    {
        // With counts 3, 0 and 70, bank 1 and key 0, g starts at 64, falls to 61 after track 0,
        // passes the empty track 1 unchanged and gives saved chop 61 of track 2.
        auto g = key + keysPerBank * bank;

        if (g < 0)
            return {};

        for (int t = 0; t < numTracks; ++t)
        {
            if (g < counts[(std::size_t) t])
                return { t, g, -1 };

            g -= counts[(std::size_t) t];
        }

        return {};
    }

    int performanceKeyOf (const SavedChopCounts& counts, int bank, int track, int savedChop) noexcept
    {
        auto before = 0;

        for (int t = 0; t < track && t < numTracks; ++t)
            before += counts[(std::size_t) t];

        return savedChop + before - keysPerBank * bank;
    }

    int leadingChops (const std::vector<double>& positions) noexcept
    {
        // The engine's own threshold: the single-precision 0.01, widened.
        return ! positions.empty() && positions.front() > (double) 0.01f ? 1 : 0;
    }

    int chopCount (const std::vector<double>& positions) noexcept
    {
        return positions.empty() ? 0 : (int) positions.size() + leadingChops (positions);
    }

    bool chopSpan (const std::vector<double>& positions, int chop, double& startPercent, double& endPercent) noexcept
    {
        const auto n = (int) positions.size();

        if (chop < 0 || chop >= chopCount (positions))
            return false;

        // A leading chop gets k = -1, so it starts at 0 and ends at positions[0].
        const auto k = chop - leadingChops (positions);
        startPercent = k >= 0 ? positions[(size_t) k] : 0.0;
        endPercent = k + 1 < n ? positions[(size_t) (k + 1)] : 100.0;
        return true;
    }
}
