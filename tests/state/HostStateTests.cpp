/*
 * Checks how the processor's state passes between a host, which may call from another thread, and
 * the message thread, which applies it. A restore from a worker leaves a pending blob and posts a
 * message; a save from a worker returns that blob or else the last snapshot. Edits therefore have
 * to refresh the snapshot before a later save can show them. Workers are joined and messages
 * pumped at chosen points, which fixes the order of events. The last tests use the snapshot store
 * alone, for its block reuse and its list of stem folders.
 */
#include "processor/PluginProcessor.h"

#include "core/ApplicationPaths.h"
#include "core/UndoableStateCommand.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateTree.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
// The processor as a host sees it, except that it notes the preset name of every state it applies.
struct WatchedProcessor : PluginProcessor
{
    void applyState (const juce::ValueTree& pluginState) override
    {
        // The name is noted before the real apply, so the list keeps the order in which applies
        // begin, even when another restore arrives inside one.
        applied.push_back (pluginState.getChildWithName ("InternalState").getChildWithName ("PresetTree")
                                      .getProperty ("presetName").toString().toStdString());

        // The hook is emptied before it runs, so a later apply cannot run it a second time.
        if (duringApply)
            std::exchange (duringApply, {}) ();

        PluginProcessor::applyState (pluginState);
    }

    std::vector<std::string> applied;
    std::function<void()> duringApply;   // runs once, inside the next apply
};

// A host blob whose preset name tells it apart.
juce::MemoryBlock blobNamed (const juce::String& name)
{
    // The session is built without a processor and set to defaults, so two such blobs differ in
    // content only by the preset name.
    SessionModel session;
    session.resetToDefaultState();
    session.presetName.set (name);

    juce::MemoryBlock blob;
    HostStateBlob::write (session, blob);
    return blob;
}

void onWorker (const std::function<void()>& body)
{
    // The join makes the body finish before the caller goes on, so it may capture locals by
    // reference. The calling thread is blocked meanwhile, so a body that waited for the message
    // thread would hang.
    std::thread worker (body);
    worker.join();
}

juce::ValueTree savedOnWorker (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    onWorker ([&] { processor.getStateInformation (blob); });
    return HostStateBlob::read (blob.getData(), (int) blob.getSize());
}

juce::ValueTree trackSection (const juce::ValueTree& pluginState, int track, const char* section)
{
    // Tracks are counted from 0 here but from 1 in the tree: track 2 is read from TrackState_3.
    return pluginState.getChildWithName ("InternalState").getChildWithName ("TrackState_" + juce::String (track + 1)).getChildWithName (section);
}

class HostStateTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<WatchedProcessor>(); }

    // Restores and refreshes posted off the message thread reach it as messages, which a busy
    // machine dispatches late: every one already posted (and any it posts) is dispatched, then the
    // loop runs its usual idle time more.
    void pumpIdle()
    {
        dispatchPendingMessages();
        pumpMessagesFor (60);
    }

    // The home comes before the processor so that it outlives it. Members are destroyed in reverse
    // order.
    ScopedTemporaryHome home;
    std::unique_ptr<WatchedProcessor> processor;
};
}

//==============================================================================
TEST_F (HostStateTest, BootLeavesASnapshotThatWorkersSave)
{
    // Nothing has been edited or pumped yet, so the snapshot must come from construction itself.
    EXPECT_TRUE (processor->hostState.copySnapshot().startsWith ("<?xml"));
    EXPECT_TRUE (processor->hostState.copySnapshot().contains ("\r\n"));

    const auto saved = savedOnWorker (*processor);
    ASSERT_TRUE (saved.hasType ("PLUGINSTATE"));
    EXPECT_TRUE (saved.getChildWithName ("ParameterState").isValid());
    EXPECT_EQ (saved.getChildWithName ("InternalState").getNumChildren(), 25);

    juce::MemoryBlock onMessageThread, onWorkerThread;
    processor->getStateInformation (onMessageThread);
    onWorker ([&] { processor->getStateInformation (onWorkerThread); });
    EXPECT_EQ (onMessageThread, onWorkerThread) << "a save on either thread gives the same blob";
}

TEST_F (HostStateTest, BlobsFollowTheThreadRules)
{
    const auto a = blobNamed ("A");
    const auto b = blobNamed ("B");
    // The length 11 counts the characters without the terminating zero.
    const juce::MemoryBlock garbage ("not a state", 11);

    enum Action { setOffThread, setOnThread, setOffThreadDuringNextApply, expectSavedOffThread, expectSavedOnThread, pump, destroy };
    struct Step { Action action; const juce::MemoryBlock* blob; };
    // The list in applied holds the preset names in the order they must be applied. An empty list
    // means that no state may be applied at all.
    struct Row { const char* name; std::vector<Step> steps; std::vector<std::string> applied; };

    // In the third row the hook is armed first and A is then posted. The pump applies A, which
    // notes its name and runs the hook, so B arrives from a worker in the middle of that apply.
    // B's own message then applies it, giving A, B. In the second row both restores were posted,
    // but B had replaced A before either ran, so the list holds B once.
    const Row rows[] = {
        { "off-thread set, then get on either thread gives the same bytes",
          { { setOffThread, &a }, { expectSavedOffThread, &a }, { expectSavedOnThread, &a }, { pump, nullptr } }, { "A" } },
        { "A then B off-thread: only B is applied, once",
          { { setOffThread, &a }, { setOffThread, &b }, { expectSavedOffThread, &b }, { pump, nullptr } }, { "B" } },
        { "B arriving while A applies stays pending and is applied by its own restore",
          { { setOffThreadDuringNextApply, &b }, { setOffThread, &a }, { pump, nullptr } }, { "A", "B" } },
        { "an on-thread set drops the pending blob",
          { { setOffThread, &a }, { setOnThread, &b }, { pump, nullptr } }, { "B" } },
        { "a restore posted before destruction does nothing",
          { { setOffThread, &a }, { destroy, nullptr }, { pump, nullptr } }, {} },
        { "an empty off-thread blob withdraws the waiting one",
          { { setOffThread, &a }, { setOffThread, nullptr }, { pump, nullptr } }, {} },
        { "an unreadable blob is handed back until its restore finds nothing to apply",
          { { setOffThread, &garbage }, { expectSavedOffThread, &garbage }, { pump, nullptr } }, {} },
        { "an unreadable blob on the message thread changes nothing",
          { { setOnThread, &garbage }, { pump, nullptr } }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row starts with a new processor, so no pending blob or noted name carries over from
        // the row before.
        processor = std::make_unique<WatchedProcessor>();
        std::vector<std::string> applied;

        for (const auto& step : row.steps)
        {
            // A step without a blob passes null and size 0, which is the empty blob of the
            // withdrawal row.
            const auto* data = step.blob != nullptr ? step.blob->getData() : nullptr;
            const auto size = step.blob != nullptr ? (int) step.blob->getSize() : 0;

            switch (step.action)
            {
                case setOffThread: onWorker ([&] { processor->setStateInformation (data, size); }); break;
                case setOnThread:  processor->setStateInformation (data, size); break;
                case setOffThreadDuringNextApply:
                    // The data pointer and the size are captured by value because the hook runs in
                    // a later pump step, when these locals are gone. The blob they point into
                    // lives until the end of the test.
                    processor->duringApply = [this, data, size] { onWorker ([&] { processor->setStateInformation (data, size); }); };
                    break;
                case expectSavedOffThread:
                {
                    juce::MemoryBlock saved;
                    onWorker ([&] { processor->getStateInformation (saved); });
                    // The whole blob is compared byte for byte, so a waiting state must come back
                    // as it was given, the unreadable one included.
                    EXPECT_EQ (saved, *step.blob);
                    break;
                }
                case expectSavedOnThread:
                {
                    juce::MemoryBlock saved;
                    processor->getStateInformation (saved);
                    EXPECT_EQ (saved, *step.blob);
                    break;
                }
                case pump:
                    pumpIdle();
                    // After a destroy step there is no processor to ask, and the list copied at
                    // that step stands.
                    if (processor != nullptr)
                        applied = processor->applied;
                    break;
                case destroy:
                    // The list is copied first because it dies with the processor, while the
                    // posted restore is still in the queue.
                    applied = processor->applied;
                    processor.reset();
                    break;
            }
        }

        EXPECT_EQ (applied, row.applied);

        if (processor != nullptr)
        {
            // This must hold in rows that applied nothing as well: being given a blob is enough,
            // readable or not. The import flag below differs, as it is cleared only when a state
            // was applied.
            EXPECT_TRUE (processor->stateRestoredByHost);
            EXPECT_EQ (processor->importStatus.autoReimportOnRestore.load(), row.applied.empty()) << "the first restore ends it";
            EXPECT_FALSE (processor->hostState.copyPending().has_value()) << "nothing waits once the restores ran";
        }
    }
}

TEST_F (HostStateTest, AHostThreadSavesAndRestoresWhileTheMessageLoopRuns)
{
    const auto a = blobNamed ("A");
    std::atomic<bool> done { false };
    juce::MemoryBlock savedBeforeRestore;

    std::thread host ([&]
    {
        // The save follows the restore on the same thread while the message loop may already be
        // applying it, so either source described below can answer.
        processor->setStateInformation (a.getData(), (int) a.getSize());
        processor->getStateInformation (savedBeforeRestore);
        done = true;
    });

    // The applied list is written and read on the message thread, so it needs no lock. The
    // worker's blob is read only after the join.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load() && ! processor->applied.empty(); }, 5000));
    host.join();

    EXPECT_EQ (processor->applied, std::vector<std::string> { "A" });
    // The waiting blob itself, or the snapshot once the restore had run: a whole state either way.
    EXPECT_TRUE (HostStateBlob::read (savedBeforeRestore.getData(), (int) savedBeforeRestore.getSize()).isValid());
}

//==============================================================================
TEST_F (HostStateTest, EveryKindOfEditReachesTheNextSaveOffTheMessageThread)
{
    juce::UndoManager undo;
    auto& p = *processor;

    // The property is compared as text, so a whole number appears without a fraction: 24, not
    // 24.0.
    const auto speedOf = [] (const juce::ValueTree& saved, int track)
    {
        return trackSection (saved, track, "SpeedTree").getProperty ("speedSemitone").toString();
    };

    // Each row pairs an edit with a condition on the saved tree. The condition must be false
    // before the edit and become true after it.
    struct Row
    {
        const char* name;
        std::function<void()> edit;
        std::function<bool (const juce::ValueTree&)> saved;
    };

    // The rows share one processor and one undo manager, so their order matters. The first sets
    // track 2 to 3.5, undo brings back 0 and redo gives 3.5 again; redo could not start from a
    // false condition without the undo before it.
    const Row rows[] = {
        { "undoable edit", [&]
          {
              Model::Speed speed;
              speed.speedSemitone = 3.5f;
              UndoableStateCommand::performEdit (p, undo, "Speed", UndoableStateCommand::makeSpeedAction (p, 2, speed));
          },
          [&] (const auto& s) { return speedOf (s, 2) == "3.5"; } },
        { "undo", [&] { UndoableStateCommand::undoEdit (p, undo); }, [&] (const auto& s) { return speedOf (s, 2) == "0"; } },
        { "redo", [&] { UndoableStateCommand::redoEdit (p, undo); }, [&] (const auto& s) { return speedOf (s, 2) == "3.5"; } },
        { "mapped MIDI controller", [&]
          {
              auto mapping = p.midiMapping.get();
              mapping.bindings[MidiMapping::speedTarget] = { MidiBinding::controlChange, 1, 1, 0 };
              p.midiMapping.store (mapping);

              juce::AudioBuffer<float> buffer (2, 512);
              juce::MidiBuffer midi;
              // The controller's top value, 127, enters at the first sample of one block and is
              // expected to be saved as a speed of 24 on track 0.
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
              p.processBlock (buffer, midi);
          },
          [&] (const auto& s) { return speedOf (s, 0) == "24"; } },
        { "import follow-up", [&]
          {
              // The follow-up is called directly, without running an import, so the row tests only
              // how its result reaches the saved state.
              EngineParts (*p.engine).jobs().importFollowUp.finishImportOnMessageThread ("/music/loop.wav", 3, false);
              EngineParts (*p.engine).jobs().audioSwaps.postHostInternalStateChanged();
          },
          [] (const auto& s) { return trackSection (s, 3, "LastImportTree").getProperty ("lastImportPath") == "/music/loop.wav"; } },
        { "reversal follow-up", [&] { EngineParts (*p.engine).jobs().audioSwaps.postReverseFollowUp (4, true); },
          [] (const auto& s) { return (bool) trackSection (s, 4, "ChopPointsTree").getProperty ("mirroredForReverse"); } },
        { "stem cache cleared", [&] { EngineParts (*p.engine).jobs().audioSwaps.clearStemCacheRecord (1); },
          [] (const auto& s) { return s.getChildWithName ("InternalState").getChildWithName ("StemCacheTree").getNumChildren() == 0; } },
        { "session folder created", [&] { ApplicationPaths::getOrCreateSessionFolder (p); },
          [] (const auto& s) { return (int) s.getChildWithName ("InternalState").getChildWithName ("SessionTree").getProperty ("sessionNumber") > 0; } },
        { "host tempo adopted", [&]
          {
              // The tempo is set by hand and the timer callback called directly, so the row needs
              // neither a host nor a wait for the timer.
              p.hostBpm = 97.0f;
              p.hostBpmSeen = true;
              p.timerCallback();
          },
          [] (const auto& s) { return trackSection (s, 0, "OriginalTempoTree").getProperty ("originalTempo") == "97"; } },
    };

    // The stem-cache row needs a record to clear, saved before its edit.
    p.stemCacheTable[1].identityKey = "key";
    // Puts the record into the snapshot. With an empty table the row's condition, no children,
    // would already hold before its edit.
    p.refreshSerializedInternalState();

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A condition that held beforehand would prove nothing about the edit.
        EXPECT_FALSE (row.saved (savedOnWorker (p))) << "already saved before the edit";
        row.edit();
        // Each poll saves again from a worker while messages are pumped between polls, so an edit
        // may refresh the snapshot directly or through a posted message.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return row.saved (savedOnWorker (p)); }, 3000));
    }
}

TEST_F (HostStateTest, ARefreshOffTheMessageThreadLandsWhenTheMessageThreadRuns)
{
    auto& p = *processor;
    const auto before = p.hostState.copySnapshot();
    p.presetName.set ("Changed");

    onWorker ([&]
    {
        for (int i = 0; i < 10; ++i)
            p.refreshSerializedInternalState();
    });

    // The worker has been joined but no message dispatched since, so a changed snapshot here would
    // mean that the worker had written it itself.
    EXPECT_EQ (p.hostState.copySnapshot(), before) << "a worker only posts";
    pumpIdle();
    const auto afterPosts = p.hostState.copySnapshot();
    EXPECT_TRUE (afterPosts.contains ("presetName=\"Changed\""));

    p.refreshSerializedInternalState();
    // This refresh runs on the message thread and takes effect at once, which gives the text to
    // compare with.
    EXPECT_EQ (afterPosts, p.hostState.copySnapshot()) << "ten posted refreshes end where one refresh does";

    onWorker ([&] { p.refreshSerializedInternalState(); });
    processor.reset();
    pumpIdle();   // the posted refresh finds the processor gone
}

// The snapshot's block and its spare change places at every refresh and keep the room they grew
// to: a shorter text after a longer one is read back whole and nothing of the longer one follows.
TEST (HostStateStoreTest, RefreshesReuseTheirBlocksAndReadBackExactlyTheLastText)
{
    HostStateStore store;
    // The texts take 10007, 4, 307 and 0 bytes, so the blocks have to serve a short text after a
    // long one, a middle one and an empty one.
    const juce::String texts[] = { "<a>" + juce::String::repeatedString ("long ", 2000) + "</a>", "<b/>",
                                   "<c>" + juce::String::repeatedString ("x", 300) + "</c>", "" };

    for (const auto& text : texts)
    {
        store.refreshSnapshot ([&text] (juce::MemoryBlock& block)
        {
            const auto bytes = text.getNumBytesAsUTF8();
            // ensureSize grows the block but never shrinks it, so after the long text its size no
            // longer tells how long the text is. The returned byte count does, and it leaves out
            // the terminating zero.
            block.ensureSize (bytes);
            block.copyFrom (text.toRawUTF8(), 0, bytes);
            return bytes;
        });

        // For the empty text the writer returns 0, and the store must give back an empty string
        // whatever bytes the block still holds.
        EXPECT_EQ (store.copySnapshot(), text);
    }
}

// The stem-cache folders a snapshot names become the host's only when the snapshot goes to the
// host; those of a state the host gave are noted as they are applied. None is ever forgotten.
TEST (HostStateStoreTest, TheHostHoldsTheFoldersOfEveryStateItTookOrGave)
{
    HostStateStore store;
    // The writer produces no text, since this test is about the folder lists alone.
    const auto write = [] (juce::MemoryBlock&) { return (size_t) 0; };

    store.refreshSnapshot (write, { "/s/Track 1" });
    EXPECT_TRUE (store.getHostStemFolders().isEmpty()) << "a snapshot nobody took";

    store.copySnapshotForHost();
    store.refreshSnapshot (write, { "/s/Track 2" });
    // Track 1 was named by the snapshot that was handed over. Track 2 came with a later refresh
    // that the host has not taken yet, so it is missing.
    EXPECT_EQ (store.getHostStemFolders(), juce::StringArray ({ "/s/Track 1" }));

    // Track 1 is already listed and is not added twice, so only Track 3 joins. Handing over the
    // current snapshot then adds Track 2, which gives the order 1, 3, 2 that the comparison
    // requires.
    store.noteHostStemFolders ({ "/s/Track 3", "/s/Track 1" });
    store.copySnapshotForHost();
    EXPECT_EQ (store.getHostStemFolders(), juce::StringArray ({ "/s/Track 1", "/s/Track 3", "/s/Track 2" }));
}
