/*
 * Tests the capture panel in two ways. The fixture joins the real panel, client and take manager
 * to a fake helper and a shared memory ring, and follows a take from connecting through selection
 * and recording to import; helper messages arrive by pumping and the panel looks at the shared
 * status on each refresh, so both must run before a text is checked. The later tests need none of
 * this: they pass hand-made situations to the text functions and compare the words, including
 * those for error codes.
 */
#include "FakeCaptureHelper.h"
#include "RecordTestKit.h"

#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"

#include "platform/linux/PrivateFiles.h"
#include "record/CaptureCompanionClient.h"
#include "record/ExternalRecordHost.h"
#include "shared/CaptureMessages.h"
#include "ui/record/CapturePanelOverlay.h"

#include "support/RepaintSpy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TavikCaptureIpc;

namespace
{
// The processor's side of External Record over a rig's status: a real client, ring and take.
struct TestHost final : ExternalRecordHost
{
    explicit TestHost (ExternalRecordStatus& statusToUse) : status (statusToUse)
    {
        // Stands in for the step after a take file is written: it marks the take as held and no
        // longer rendering, which is what lets the panel offer the import.
        manager.onTakeFileReady = [this] (const juce::File&) { status.captureTakeHeld = true; status.captureTakeRendering = false; };
    }

    CaptureCompanionClient& getCaptureClient() override { return client; }
    CaptureManager& getCaptureManager() override        { return manager; }
    // The open flag is raised here because the host owns it in this rig; starting the client does
    // not count as opening the panel.
    juce::String startCaptureSession() override         { client.startSession(); status.externalRecordOpen = true; return {}; }
    // The calls are counted so that a test can tell one ending from two. The open flag is left
    // alone here.
    void endCaptureSession() override                   { ++ended; client.closeSession(); }
    // Nothing is imported; the track is only noted. importedTrack starts at -1 so that an import
    // onto track 0 can be told from none.
    bool importPendingTake (int track) override         { importedTrack = track; return true; }

    // This is a reference to the rig's status, so the panel and the capture objects below work on
    // the same flags.
    ExternalRecordStatus& status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor { status, sink };
    CaptureManager manager { status, monitor };
    CaptureCompanionClient client { status, manager };
    int ended = 0, importedTrack = -1;
};

void press (juce::Component& button)
{
    ViewEvents::click (button, button.getLocalBounds().getCentre().toFloat());
}

// Draws a filled disc on a clear ground as raw pixels, four bytes each in the order blue, green,
// red, alpha. The block is not zeroed when made, so the loop has to write the clear pixels as
// well.
juce::MemoryBlock iconPixels (juce::Colour colour)
{
    juce::MemoryBlock pixels (processIconBytes);
    auto* bytes = static_cast<juce::uint8*> (pixels.getData());

    for (int y = 0; y < processIconSide; ++y)
        for (int x = 0; x < processIconSide; ++x)
        {
            // The centre lies between pixels at 15.5. Pixel (15, 15) is about 0.7 away and gets
            // the colour, while the corner (0, 0) is about 21.9 away and stays clear.
            const auto inside = juce::Point<float> ((float) x - 15.5f, (float) y - 15.5f).getDistanceFromOrigin() < 14.0f;
            const auto pixel = inside ? colour : juce::Colours::transparentBlack;
            auto* p = bytes + (y * processIconSide + x) * 4;
            p[0] = pixel.getBlue(); p[1] = pixel.getGreen(); p[2] = pixel.getRed(); p[3] = pixel.getAlpha();
        }

    return pixels;
}

class CapturePanelTest : public ::testing::Test
{
protected:
    CapturePanelTest()
    {
        // The members, the panel among them, are already built when this body runs, so the panel
        // can use the host only from here on.
        rig.editorServices.externalRecordHost = &host;
        host.client.rendezvousFile = [this] { return rendezvous; };
        host.client.helperProgram = [] { return juce::File ("/bin/true"); };
        host.client.iconCacheFolder = folder.getFolder().getChildFile ("icons");
        host.manager.captureFolderProvider = [this] { return folder.getFolder(); };
        panel.setBounds (0, 0, 600, 600);
        rig.editorServices.window.addAndMakeVisible (panel);
        rig.editorServices.window.setBounds (0, 0, 600, 600);
        // addAndMakeVisible has just shown the panel, so it is hidden again to give the state in
        // which each test starts.
        panel.setVisible (false);
    }

    void show()
    {
        host.startCaptureSession();
        panel.setVisible (true);
    }

    // A helper that answers, lists three applications (one playing, with icons) and gives a ring.
    void connectWithApplications()
    {
        // The hello is taken before helloOk goes out, so a test must call show first or this wait
        // runs out.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return fake.take (MessageType::hello).isValid(); }, 10000));
        fake.send (makeHelloOk ("panel", 1));

        juce::ValueTree list (MessageType::processList);
        const char* apps[][2] = { { "org.example.browser", "Web Browser" }, { "org.example.player", "Music Player" },
                                  { "org.example.synth", "Soft Synth Workstation with a Rather Long Name" } };

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree node (processNodeType);
            node.setProperty (MessageProperty::processIdentifier, apps[i][0], nullptr);
            node.setProperty (MessageProperty::processDisplayName, apps[i][1], nullptr);
            // Only the first application plays, which makes it the one the panel should choose by
            // itself.
            node.setProperty (MessageProperty::processIsProducingAudio, i == 0, nullptr);
            list.appendChild (node, nullptr);
        }

        fake.send (list);
        // The icons follow the list without waiting for the client's requests. Messages are
        // handled in order, so the client has asked for them by the time it reads the answers. The
        // third application gets no icon.
        fake.send (makeProcessIcon ("org.example.browser", iconPixels (juce::Colour (0xff3d8bfd))));
        fake.send (makeProcessIcon ("org.example.player", iconPixels (juce::Colour (0xff2ec27e))));
        fake.send (makeSharedMemoryReady (juce::String (ring.name), (int) pcmRingBytes));
        // Each condition stands for one kind of message: the ring, the two icons and the list. The
        // tests go on only when all have taken effect.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return host.manager.hasRing() && host.client.getIconRevision() >= 2
                                                     && host.client.getProcesses().size() == 3; }, 10000));
    }

    void tick (int times = 1)
    {
        // Calls refresh directly, so a test decides how often the panel updates.
        for (int i = 0; i < times; ++i)
            panel.refresh();
    }

    void pushTone (int frames, float amplitude)
    {
        // Two interleaved channels with the same sample in both. toneFrame runs on between calls,
        // so the sine has no jump where one block meets the next; 0.05 radians a frame is about
        // 382 Hz at 48000 frames a second.
        std::vector<float> block ((size_t) frames * 2);

        for (int i = 0; i < frames; ++i)
            block[(size_t) i * 2] = block[(size_t) i * 2 + 1] = amplitude * std::sin ((float) (toneFrame++) * 0.05f);

        pcmRingPushInterleaved (ring.view(), block.data(), (std::uint32_t) frames, 2, 0);
    }

    // Later members use earlier ones: fake needs the rendezvous path, host the rig's status and
    // panel the rig's context. The panel is destroyed first, while the things it refers to still
    // exist.
    PrivateTemporaryFolder folder { "tavik-record-panel-" };
    juce::File rendezvous = folder.getFolder().getChildFile ("rendezvous");
    FakeCaptureHelper fake { rendezvous };
    RecordTestKit::TestRing ring { RecordTestKit::uniqueRingName ("panel") };
    ViewContextRig rig;
    TestHost host { rig.status->externalRecord };
    CapturePanelOverlay panel { rig.context };
    long toneFrame = 0;
};
}

TEST_F (CapturePanelTest, BuiltHiddenWithItsControls)
{
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (panel.getPrimaryButton().getComponentID(), "capturePrimaryButton");
    EXPECT_EQ (panel.getCloseButton().getComponentID(), "captureClose");
    EXPECT_EQ (panel.getFinishImportButton().getComponentID(), "captureFinishImport");
    EXPECT_EQ (panel.getSourceList().getComponentID(), "captureSourceList");
    EXPECT_EQ (panel.getCloseButton().text, "CLOSE");
    EXPECT_EQ (panel.getFinishImportButton().text, "FINISH IMPORT");
    // No session was started and refresh has not been called, so these are the texts and states
    // set when the panel is built.
    EXPECT_EQ (panel.getPrimaryButton().text, "SELECT AN APPLICATION");
    EXPECT_FALSE (panel.getPrimaryButton().isEnabled());
    EXPECT_FALSE (panel.getFinishImportButton().isEnabled());
}

TEST_F (CapturePanelTest, PicksThePlayingApplicationAndRecordsATake)
{
    ReviewSheet sheet ("record-panel", juce::Colours::black);
    show();
    // The fake has not answered hello yet, so this refresh shows the state between starting and
    // connected.
    tick();
    EXPECT_EQ (panel.getStatusText(), "Starting audio capture...");
    sheet.add ("connecting to the capture helper", panel);

    connectWithApplications();
    tick();
    EXPECT_EQ (panel.getStatusText(), "Please select an application to record.");

    // The first audible application is chosen within the first ticks; the helper confirms.
    juce::ValueTree select;
    // The choice is made during refresh, so each poll ticks the panel. The first tick after
    // connecting still asked the user to select, so the automatic choice does not come at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return (select = fake.take (MessageType::selectProcess)).isValid(); }, 10000));
    EXPECT_EQ (select[MessageProperty::processIdentifier].toString(), "org.example.browser");
    // Sending a selection is not enough: the button changes to START RECORDING after the helper
    // reports the application as selected with a format.
    fake.send (makeCaptureState (true, "org.example.browser", 1, TapFormat { 48000.0, 2 }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return panel.getPrimaryButton().text == "START RECORDING"; }, 10000));
    EXPECT_EQ (panel.getStatusText(), "Ready. Press Start Recording when you are.");
    sheet.add ("ready: the playing browser selected", panel);

    press (panel.getPrimaryButton());
    // Take state 1 means armed: the button already says stop, but recording waits for sound. State
    // 2 is reached below when the ring announces its format.
    EXPECT_EQ (host.manager.getTakeState(), 1);
    tick();
    EXPECT_EQ (panel.getPrimaryButton().text, "STOP RECORDING");
    EXPECT_EQ (panel.getStatusText(), "Waiting for the application to play its first sound.");

    // The application's sound arrives: the status line is drawn again with what it says now.
    RepaintSpy spy (panel);
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.manager.getTakeState() == 2; }, 10000));
    // Cleared after the state has changed and before the tick, so that the area holds what this
    // one refresh repaints.
    spy.reset();
    tick();
    EXPECT_TRUE (spy.area().contains (panel.getStatusBounds())) << "the recording's status is shown, not the wait's";

    // 120 blocks of 400 frames make 48000 frames, one second at the announced rate and exactly the
    // number waited for below, so a single lost frame would fail the test.
    for (int i = 0; i < 120; ++i)
    {
        // The level moves between 0.15 and 0.65: the last factor runs from 0.2 to 1.0, so at most
        // 0.5 is added. The tone never clips, and the meter has changes to show.
        pushTone (400, 0.15f + 0.5f * std::abs (std::sin ((float) i * 0.37f)) * (0.6f + 0.4f * std::sin ((float) i * 0.05f)));
        tick();
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.manager.getFramesWritten() >= 48000; }, 10000));
    tick();
    EXPECT_EQ (panel.getStatusText(), "Recording. Press Stop Recording when you are done.");
    sheet.add ("recording, with the level and the elapsed time", panel);

    // The same button stops the take. RECORD AGAIN appears once the file is ready and the host's
    // callback has marked the take as held.
    press (panel.getPrimaryButton());
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return panel.getPrimaryButton().text == "RECORD AGAIN"; }, 10000));
    EXPECT_EQ (panel.getStatusText(), "Take ready. Press Finish Import to place it on this track.");
    EXPECT_TRUE (panel.getFinishImportButton().isEnabled());
    sheet.add ("take ready to import", panel);

    press (panel.getFinishImportButton());
    EXPECT_EQ (host.importedTrack, 0);
    EXPECT_TRUE (sheet.write().existsAsFile());
}

TEST_F (CapturePanelTest, CloseEndsTheSessionAndLeavesNoHint)
{
    show();
    // Entering the hotspot sets the shared hint and leaving must empty it, or the text would
    // remain after the panel is gone.
    ViewEvents::enter (panel.getCloseHotspot());
    EXPECT_EQ (rig.context.hint().get(), "Close external record and discard any take that has not been imported");
    ViewEvents::exit (panel.getCloseHotspot());
    EXPECT_TRUE (rig.context.hint().get().isEmpty());

    press (panel.getCloseButton());
    // The test host does not lower this flag when the session ends, so the panel must do it when
    // it closes.
    EXPECT_FALSE (rig.status->externalRecord.externalRecordOpen.load());
    EXPECT_FALSE (rig.status->dialogs.showExternalRecord.load());
    EXPECT_EQ (host.ended, 1);
}

TEST_F (CapturePanelTest, TheSourceListScrollsOnlyUpAndDown)
{
    show();
    connectWithApplications();
    tick();
    // The list sits inside the viewport, which is found through its parents. The third
    // application's long name is there to tempt it into scrolling sideways.
    auto* viewport = panel.getSourceList().findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE (viewport, nullptr);
    EXPECT_FALSE (viewport->isHorizontalScrollBarShown());

    // The playing application is chosen by itself first; after that, a click below the last row
    // selects nothing.
    ASSERT_TRUE (pumpMessagesUntil ([&] { tick(); return fake.take (MessageType::selectProcess).isValid(); }, 10000));
    // Three rows end at three row heights, and this point lies five pixels past the fourth. The
    // automatic selection has been taken already, so another select message could come only from
    // the click.
    ViewEvents::click (panel.getSourceList(), { 100.0f, (float) CaptureSourceList::rowHeight * 4 + 5 });
    // The condition never holds, so the full time passes and a wrong message has a chance to
    // arrive before the check.
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_FALSE (fake.take (MessageType::selectProcess).isValid());
}

TEST (CapturePanelTexts, StatusLinesAndButtons)
{
    using CapturePanelTexts::Situation;
    struct Case { const char* name; Situation s; const char* status; const char* button; };

    // The base for most rows: connected, with applications and a selection, which alone reads as
    // ready to record.
    auto connected = [] { Situation s; s.connected = true; s.hasProcesses = true; s.hasSelection = true; return s; };
    // The situation is passed by value, so each row changes its own copy.
    auto with = [] (Situation s, auto change) { change (s); return s; };

    // Some rows fix which state wins. Importing also sets takeBusy, yet shows the import text and
    // not the saving one. Errors 16, 8 and 99 change the status line but leave START RECORDING on
    // the button, because a selection still exists.
    const Case cases[] = {
        { "starting", with (Situation(), [] (Situation& s) { s.starting = true; }), "Starting audio capture...", "SELECT AN APPLICATION" },
        { "not running", Situation(), "Audio capture is not running.", "SELECT AN APPLICATION" },
        { "nothing plays", with (connected(), [] (Situation& s) { s.hasProcesses = false; s.hasSelection = false; }),
          "No applications are producing audio.", "SELECT AN APPLICATION" },
        { "ready", connected(), "Ready. Press Start Recording when you are.", "START RECORDING" },
        { "armed", with (connected(), [] (Situation& s) { s.takeState = 1; }), "Waiting for the application to play its first sound.", "STOP RECORDING" },
        { "saving", with (connected(), [] (Situation& s) { s.takeBusy = true; }), "Saving the take...", "SAVING..." },
        { "importing", with (connected(), [] (Situation& s) { s.takeBusy = true; s.importing = true; }), "Importing the take onto this track...", "IMPORTING..." },
        { "take ready", with (connected(), [] (Situation& s) { s.takeReady = true; }), "Take ready. Press Finish Import to place it on this track.", "RECORD AGAIN" },
        { "empty take", with (connected(), [] (Situation& s) { s.errorCode = 16; }), "That take captured no audio, so nothing was saved.", "START RECORDING" },
        { "write failed", with (connected(), [] (Situation& s) { s.errorCode = 8; }), "The take could not be written to the disk (it may be full).", "START RECORDING" },
        { "no sources reported", with (connected(), [] (Situation& s) { s.hasProcesses = false; s.hasSelection = false; s.errorCode = 15; }),
          "No applications are producing audio.", "SELECT AN APPLICATION" },
        { "a code from nowhere", with (connected(), [] (Situation& s) { s.errorCode = 99; }), "Capture error 99.", "START RECORDING" },
        { "lost", with (Situation(), [] (Situation& s) { s.errorCode = 6; }), "Audio capture stopped. Reconnecting...", "SELECT AN APPLICATION" },
    };

    for (const auto& c : cases)
    {
        // Label and status line are checked on the same situation, so they cannot drift apart
        // unnoticed.
        EXPECT_EQ (CapturePanelTexts::statusLine (c.s), c.status) << c.name;
        EXPECT_EQ (CapturePanelTexts::primaryButton (c.s).label, c.button) << c.name;
    }

    EXPECT_EQ (CapturePanelTexts::elapsed (0, 48000), "0m 00s");
    EXPECT_EQ (CapturePanelTexts::elapsed (60 * 48000, 48000), "1m 00s");
    // Part seconds are dropped: 125 seconds and five extra frames give 2m 05s. The last check
    // shows that a rate of zero gives zero time instead of a division by zero.
    EXPECT_EQ (CapturePanelTexts::elapsed (125 * 44100 + 5, 44100), "2m 05s");
    EXPECT_EQ (CapturePanelTexts::elapsed (1000, 0), "0m 00s");
}

// Every code the panel can be left with (the client's own, the helper's errorReport codes and a
// take's outcomes) has words of its own, never a bare number.
TEST (CapturePanelTexts, EveryCodeThePanelCanReceiveHasItsWords)
{
    // The list is kept by hand, so a new code is covered only after it has been added here.
    const int codes[] = { CaptureCompanionClient::helperUnavailable, CaptureCompanionClient::connectTimedOut,
                          CaptureCompanionClient::connectionEnded, protocolMismatch, sharedMemoryFailed, takeWriteFailed,
                          takeFormatChanged, captureDenied, tapStartFailed, targetNotFound, noCaptureSources, takeEmpty };
    // Remembers the texts given so far, so two codes with the same words fail at the second of
    // them.
    juce::StringArray seen;

    for (const auto code : codes)
    {
        CapturePanelTexts::Situation s;
        // Connected is the only other state set, so the differences between the texts come from
        // the code alone.
        s.connected = true;
        s.errorCode = code;
        const auto text = CapturePanelTexts::statusLine (s);
        EXPECT_FALSE (text.startsWith ("Capture error")) << code << ": " << text;
        EXPECT_FALSE (seen.contains (text)) << code << ": " << text << " says what another code says";
        seen.add (text);
    }
}
