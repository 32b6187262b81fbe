/*
 * Checks how sound-server streams are gathered into applications, with a made-up process tree in
 * place of live processes. A test builds stream records, hands them to groupSinkInputs with the
 * fake ancestry and the owners to exclude, and reads back the entries. The ancestry climbs from a
 * stream's process through parents running the same program, and streams that reach the same owner
 * share one entry. The last test drives that climb directly, on a chain long enough to reach its
 * limit.
 */
#include "capture_helper/AudioProcessGrouping.h"

#include <gtest/gtest.h>

#include <map>

using namespace TavikCapture;

namespace
{
struct FakeProcess { int parent; const char* program; };

// init (1) <- session (100, bash) <- browser (200) <- its audio process (210, same program)
//                                 <- player (300) ; a terminal (400) <- a command-line player (410)
const std::map<int, FakeProcess> tree {
    { 100, { 1, "bash" } },
    { 200, { 100, "browser" } },
    { 210, { 200, "browser" } },
    { 211, { 210, "browser" } },
    { 300, { 100, "player" } },
    { 400, { 100, "terminal" } },
    { 410, { 400, "paplay" } },
};

ProcessAncestry fakeAncestry()
{
    // A pid missing from the tree gets parent 0 and an empty program name, so the climb has
    // nowhere to go and the process stays its own owner, as 500 does below.
    return { [] (int pid) { const auto found = tree.find (pid); return found != tree.end() ? found->second.parent : 0; },
             [] (int pid) { const auto found = tree.find (pid); return juce::String (found != tree.end() ? found->second.program : ""); } };
}

SinkInputRecord stream (std::uint32_t index, int pid, const char* id, const char* name, const char* binary, bool corked = false)
{
    SinkInputRecord record;
    record.index = index;
    record.pid = pid;
    record.applicationId = id;
    record.applicationName = name;
    record.binary = binary;
    record.corked = corked;
    return record;
}

TEST (AudioProcessGrouping, StreamsGatherUnderTheProcessThatOwnsThem)
{
    // Stream 7 climbs from 211 over 210 to 200 and stops, since the parent 100 runs bash; stream 9
    // joins it from 210. Stream 4 stays at 410 because its parent runs another program.
    const auto entries = groupSinkInputs ({ stream (7, 211, "browser", "Browser", "browser", true),
                                            stream (3, 300, "tavik.player", "Player", "player"),
                                            stream (9, 210, "browser", "Browser", "browser"),
                                            stream (4, 410, "", "", "paplay", true) },
                                          fakeAncestry(), {});

    ASSERT_EQ (entries.size(), 3u);

    EXPECT_EQ (entries[0].pid, 200);   // the browser's helpers count as the browser
    EXPECT_EQ (entries[0].identifier, "browser");
    EXPECT_EQ (entries[0].audioObjects, (std::vector<std::uint32_t> { 7, 9 }));
    EXPECT_TRUE (entries[0].isProducingAudio);   // one of its streams plays

    EXPECT_EQ (entries[1].pid, 300);
    EXPECT_EQ (entries[1].displayName, "Player");

    EXPECT_EQ (entries[2].pid, 410);   // another program's child is an application of its own
    EXPECT_EQ (entries[2].identifier, "paplay");
    EXPECT_EQ (entries[2].displayName, "paplay");
    // Its one stream is corked, which counts as not playing.
    EXPECT_FALSE (entries[2].isProducingAudio);
}

TEST (AudioProcessGrouping, NamesFallBackToTheProgramThenTheProcessId)
{
    struct Case { SinkInputRecord record; const char* identifier; const char* name; };
    // The identifier falls back from application id to binary to process id, the name from
    // application name to binary to process id. Pid 500 is not in the tree either, so the last row
    // has nothing left but the number.
    const Case cases[] = {
        { stream (1, 300, "id", "Name", "player"), "id", "Name" },
        { stream (1, 300, "", "Name", "player"), "player", "Name" },
        { stream (1, 300, "", "", "player"), "player", "player" },
        { stream (1, 500, "", "", ""), "500", "500" },
    };

    for (const auto& c : cases)
    {
        const auto entries = groupSinkInputs ({ c.record }, fakeAncestry(), {});
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].identifier, c.identifier);
        EXPECT_EQ (entries[0].displayName, c.name);
    }
}

TEST (AudioProcessGrouping, ExcludedOwnersAndStreamsWithoutAProcessAreLeftOut)
{
    // Stream 1 comes from 210 but is dropped through its owner 200, so the exclusion applies to
    // the result of the climb, not to the stream's own pid.
    const auto entries = groupSinkInputs ({ stream (1, 210, "browser", "Browser", "browser"),
                                            stream (2, 0, "remote", "Remote", ""),
                                            stream (3, 1, "init", "Init", ""),
                                            stream (4, 300, "p", "Player", "player") },
                                          fakeAncestry(), { 200 });

    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].pid, 300);
}

TEST (ProcessAncestry, TheWalkStopsAfterTwelveProcesses)
{
    // The program never changes, so the climb ends only at the limit or before pid 1. Twelve
    // processes counted from 100, itself included, end at 89.
    const ProcessAncestry chain { [] (int pid) { return pid - 1; }, [] (int) { return juce::String ("same"); } };

    EXPECT_EQ (chain.findOwner (100), 89);
    EXPECT_EQ (chain.findOwner (5), 2);   // never past the first process
}
}
