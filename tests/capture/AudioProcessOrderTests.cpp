/*
 * Pins down the order in which applications are listed. Playing ones come first, then the pinned
 * rank decides, then the name without regard to case, and last the process id, so that equal names
 * still have a fixed order. The rank is tested by itself first, then the whole sort on small lists
 * written out as readable strings.
 */
#include "capture_helper/AudioProcessOrder.h"

#include <gtest/gtest.h>

using namespace TavikCapture;

namespace
{
AudioProcess entry (const char* identifier, const char* name, int pid, bool playing)
{
    AudioProcess process;
    process.identifier = identifier;
    process.displayName = name;
    process.pid = pid;
    process.isProducingAudio = playing;
    return process;
}

// Takes the list by value because the sort works in place and the cases are const. The process id
// is added to the name so that entries with similar names can be told apart.
juce::StringArray sortedNames (std::vector<AudioProcess> processes)
{
    AudioProcessOrder::sortAudioProcesses (processes);
    juce::StringArray names;
    for (const auto& process : processes)
        names.add (process.displayName + "#" + juce::String (process.pid));
    return names;
}

TEST (AudioProcessOrder, PinnedRanksMatchIdentifiersAndNamesByPrefixIgnoringCase)
{
    struct Case { const char* identifier; const char* name; int rank; };
    // A lower rank sorts earlier, and 10 is what an application without a match gets. Either text
    // may match: mpv gets 8 through its display name. Empty texts match nothing.
    const Case cases[] = {
        { "firefox", "Firefox", 2 },
        { "chromium-browser", "Chromium", 10 },
        { "google-chrome", "Chromium", 10 },       // neither starts with a match string
        { "chrome", "Chrome", 0 },
        { "org.videolan.vlc.extra", "x", 8 },
        { "mpv", "VLC media player", 8 },
        { "tavik.test", "Safari Books", 5 },       // a prefix is enough
        { "spotify", "", 4 },
        { "", "", 10 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AudioProcessOrder::pinnedRank (entry (c.identifier, c.name, 100, false)), c.rank)
            << c.identifier << " / " << c.name;
}

TEST (AudioProcessOrder, PlayingFirstThenPinnedThenNameThenProcessId)
{
    struct Case { const char* what; std::vector<AudioProcess> input; juce::StringArray expected; };
    // The inputs are arranged so that a later key would give another order. Audacious has the
    // first name and the lowest pid of its case, yet comes last because it has no pinned rank.
    const Case cases[] = {
        { "a silent VLC comes before any silent unranked application, whatever the names",
          { entry ("aplayer", "Aardvark", 10, false), entry ("vlc", "VLC", 20, false) },
          { "VLC#20", "Aardvark#10" } },
        { "a playing unranked application comes before a silent VLC",
          { entry ("vlc", "VLC", 20, false), entry ("zplayer", "Zed", 30, true) },
          { "Zed#30", "VLC#20" } },
        { "among playing ones the rank decides",
          { entry ("vlc", "VLC", 20, true), entry ("firefox", "Firefox", 40, true), entry ("a", "Audacious", 5, true) },
          { "Firefox#40", "VLC#20", "Audacious#5" } },
        { "unranked ones go by name ignoring case",
          { entry ("b", "beta", 1, false), entry ("a", "Alpha", 2, false), entry ("c", "Gamma", 3, false) },
          { "Alpha#2", "beta#1", "Gamma#3" } },
        { "names equal but for case go by process id",
          { entry ("x", "Player", 90, false), entry ("y", "player", 12, false), entry ("z", "PLAYER", 50, false) },
          { "player#12", "PLAYER#50", "Player#90" } },
        { "nothing to sort",
          {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sortedNames (c.input), c.expected) << c.what;
}
}
