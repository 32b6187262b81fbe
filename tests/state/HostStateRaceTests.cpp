#include "processor/PluginProcessor.h"

#include "state/HostStateBlob.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

// Built and run in the ThreadSanitizer build too: a host thread saves while the message thread
// edits and refreshes, and restores while the message thread applies.

TEST (HostStateRace, AWorkerSavesOnlyFinishedSnapshotsWhileTheMessageThreadEdits)
{
    ScopedTemporaryHome home;
    PluginProcessor processor;
    constexpr int edits = 40;
    std::atomic<int> finishedEdit { 0 };
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };

    std::thread host ([&]
    {
        int lastSeen = 0;

        while (! stop)
        {
            const auto finishedBefore = finishedEdit.load();
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);

            const auto tree = HostStateBlob::read (blob.getData(), (int) blob.getSize());
            const auto internal = tree.getChildWithName ("InternalState");
            ASSERT_EQ (internal.getNumChildren(), 25) << "a whole tree, every time";
            ASSERT_EQ (internal.getChild (24).getNumChildren(), 20);

            const auto name = internal.getChildWithName ("PresetTree").getProperty ("presetName").toString();
            const auto seen = name.startsWith ("edit ") ? name.fromFirstOccurrenceOf (" ", false, false).getIntValue() : 0;

            // The last finished snapshot or a newer one: never older than what had finished, never backwards.
            EXPECT_GE (seen, finishedBefore);
            EXPECT_GE (seen, lastSeen);
            lastSeen = seen;
            ++saves;
        }
    });

    for (int edit = 1; edit <= edits; ++edit)
    {
        processor.presetName.set ("edit " + juce::String (edit));
        processor.tracks[(size_t) (edit % 9)].speed.speedSemitone = (float) edit;
        processor.refreshSerializedInternalState();
        finishedEdit = edit;
        pumpMessagesFor (2);
    }

    while (saves.load() < 3)
        std::this_thread::yield();

    stop = true;
    host.join();
}

TEST (HostStateRace, AHostRestoresAndSavesWhileTheMessageThreadApplies)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            processor->setStateInformation (blob.getData(), (int) blob.getSize());

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            EXPECT_TRUE (HostStateBlob::read (saved.getData(), (int) saved.getSize()).isValid());
        }

        done = true;
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 20000));
    host.join();

    // The last restore is applied by a posted message, which a busy machine dispatches late: wait
    // for it (10 s guard against a hang), then pump the usual time once more.
    pumpMessagesUntil ([&] { return ! processor->hostState.copyPending().has_value(); }, 10000);
    pumpMessagesFor (50);

    EXPECT_FALSE (processor->hostState.copyPending().has_value());
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    std::thread late ([&] { processor->setStateInformation (blob.getData(), (int) blob.getSize()); });
    late.join();
    processor.reset();
    pumpMessagesFor (50);   // the restore posted last finds the processor gone
}
