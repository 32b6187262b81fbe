/*
 * Sorts applications for display with a comparison that goes from playing state to pinned rank,
 * name and process id, each deciding only when those before it tie. The rank comes from a fixed
 * table of match strings.
 */
#include "AudioProcessOrder.h"

#include <algorithm>
#include <array>

namespace TavikCapture::AudioProcessOrder
{
namespace
{
    using PinnedRow = std::array<const char*, 3>;

    // A row's position is its rank, so moving a row changes the order shown, and the table's size
    // is the rank of every application that matches no row.
    const std::array<PinnedRow, 10>& pinnedApplicationTable()
    {
        static const std::array<PinnedRow, 10> table { {
            { "com.google.Chrome", "chrome", "Google Chrome" },
            { "com.brave.Browser", "brave", "Brave" },
            { "org.mozilla.firefox", "firefox", "Firefox" },
            { "com.microsoft.edgemac", "msedge", "Microsoft Edge" },
            { "com.spotify.client", "spotify", "Spotify" },
            { "com.apple.Safari", "safari", "Safari" },
            { "com.operasoftware.Opera", "opera", "Opera" },
            { "com.vivaldi.Vivaldi", "vivaldi", "Vivaldi" },
            { "org.videolan.vlc", "vlc", "VLC" },
            { "com.apple.QuickTimePlayerX", "quicktime", "QuickTime" },
        } };
        return table;
    }

    bool comesFirst (const AudioProcess& a, const AudioProcess& b)
    {
        if (a.isProducingAudio != b.isProducingAudio)
            return a.isProducingAudio;

        const auto rankA = pinnedRank (a), rankB = pinnedRank (b);
        if (rankA != rankB)
            return rankA < rankB;

        if (const auto byName = a.displayName.compareIgnoreCase (b.displayName); byName != 0)
            return byName < 0;

        // Two processes may share a name; the id settles their order, so the list does not depend
        // on the order of the input.
        return a.pid < b.pid;
    }
}

int pinnedRank (const AudioProcess& process)
{
    const auto& table = pinnedApplicationTable();

    // The first matching row wins. "firefox-esr" begins with "firefox" and gets 2; "chromium"
    // begins with none of the strings and gets 10.
    for (size_t rank = 0; rank < table.size(); ++rank)
        for (const auto* match : table[rank])
            if (process.identifier.startsWithIgnoreCase (match) || process.displayName.startsWithIgnoreCase (match))
                return (int) rank;

    return (int) table.size();
}

void sortAudioProcesses (std::vector<AudioProcess>& processes)
{
    std::sort (processes.begin(), processes.end(), comesFirst);
}
}
