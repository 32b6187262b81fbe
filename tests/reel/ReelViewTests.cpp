/*
 * Drives the reel recorder card and its canvas, with the tests moving time on by hand. A scripted
 * session takes the recorder's place: a test calls the card, changes the session's state or sample
 * count, refreshes the card, then reads its texts, buttons, hint and frame ring. The capture
 * status in the view context is the second channel, carrying end codes, progress, audio-thread
 * flags and dropped frames. The last test puts a real session manager and encoder behind the card
 * and probes the finished video. The card keeps using its session, so a session has to outlive the
 * card, which decides the order of declarations.
 */
#include "ReelSessionRig.h"

#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "core/SettingsManager.h"
#include "ui/reel/ReelRecorderOverlay.h"
#include "ui/reel/ReelRecorderTexts.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    // The processor's reel session as the card drives it, moved on by the test.
    struct FakeReelHost : ReelRecorderHost
    {
        ReelRecorderState getState() const noexcept override   { return state; }
        int getFramesRecorded() const noexcept override         { return frames; }
        float getSessionSampleRate() const noexcept override    { return rate; }
        juce::String getSavedPath() const override              { return "/home/me/Reels/Reel 1.mp4"; }
        ReelFrameRing& getFrameRing() noexcept override         { return ring; }
        int getOutputWidth() const noexcept override            { return 54; }
        int getOutputHeight() const noexcept override           { return 96; }

        bool startSession (bool) override
        {
            // Counted before the refusal below, so this is the number of attempts, not of sessions
            // that began.
            ++starts;

            if (! startSucceeds)
                return false;

            // The images have the size that getOutputWidth and getOutputHeight report, so the
            // card's frames and the ring agree. The ring is emptied before the state turns to
            // recording, so a card that sees a recording session starts with no frames waiting.
            ring.prepareImages (54, 96);
            ring.reset();
            state = ReelRecorderState::recording;
            return true;
        }

        // Counts each call, but only a recording session moves on to exporting; an idle one stays
        // idle. The export never finishes by itself: a test sets the state back to idle when it
        // wants the end.
        void stopSession() override    { ++stops; if (state == ReelRecorderState::recording) state = ReelRecorderState::exporting; }
        // Leaves the state as it is, so a test learns of the abort from the count alone.
        void abortSession() override   { ++aborts; }

        ReelRecorderState state = ReelRecorderState::idle;
        // Audio samples recorded so far, not pictures. With the rate below they are the reel's
        // clock: 480 samples at 48000 per second are 0.01 s.
        int frames = 0;
        float rate = 48000.0f;
        bool startSucceeds = true;
        int starts = 0, stops = 0, aborts = 0;
        ReelFrameRing ring;
    };

    // The card at the screen's card size over a view context, with the test's session.
    struct RecorderRig
    {
        explicit RecorderRig (ReelRecorderHost* sessionHost)
        {
            // Null stands for a card without any session. The encoder test passes null and puts
            // its manager in here after the card is built, so the pointer has to be looked up when
            // it is needed, not kept from construction.
            rig.editorServices.reelRecorderHost = sessionHost;
            rig.session->activePage = 0;
            overlay = std::make_unique<ReelRecorderOverlay> (rig.context);
            overlay->setBounds (0, 0, 1484, 790);
        }

        // Shows the card and runs the editor's tick for a tenth of a second: the card and its
        // canvas refresh at once, the strips of the tracks the canvas laid out then build tiles.
        void open()
        {
            overlay->setVisible (true);

            for (int t = 0; t < 6; ++t)
                tick();
        }

        void tick()
        {
            rig.tick.tick();
        }

        // Fills the first count chops, each 7 percent long and starting 9 percent after the one
        // before, so a gap of 2 percent separates them. A count of 4 gives 0 to 7, 9 to 16, 18 to
        // 25 and 27 to 34 percent. Up to 11 chops stay inside the track, the last one ending at 97
        // percent.
        void setSavedChops (int track, int count)
        {
            Model::SavedChops pool;
            pool.count = count;

            for (int i = 0; i < count; ++i)
            {
                pool.chops[(size_t) i].startPercent = 9.0 * i;
                pool.chops[(size_t) i].endPercent = 9.0 * i + 7.0;
            }

            // One above the stored revision, so that a reader comparing revisions sees a change
            // even when the new pool holds the same chops or none.
            pool.revision = rig.session->getTrack (track).savedChops.get().revision + 1;
            rig.session->getTrack (track).savedChops.store (pool);
        }

        // Members are destroyed in reverse order: the card goes first, then the view context it
        // was built on, and the temporary home last.
        ScopedTemporaryHome home;
        ViewContextRig rig;
        std::unique_ptr<ReelRecorderOverlay> overlay;
    };
}

// Tracks 0 and 2 have chops and track 1 has none, so track 2 takes row 1 rather than row 2. Tile
// numbers run on over the rows: track 0 uses 1 to 3, and track 2 begins with 4.
TEST (ReelCanvas, ShownTracksTakeRowsInOrderAndNumberTheirTilesOn)
{
    RecorderRig r (nullptr);
    r.setSavedChops (0, 3);
    r.setSavedChops (2, 4);
    r.open();
    auto& canvas = r.overlay->getCanvas();

    EXPECT_TRUE (canvas.getStrip (0).isVisible());
    EXPECT_FALSE (canvas.getStrip (1).isVisible());
    EXPECT_EQ (canvas.getStrip (0).getBounds(), canvas.getLayout().rowBounds (0));
    EXPECT_EQ (canvas.getStrip (2).getBounds(), canvas.getLayout().rowBounds (1));
    // A strip builds its tiles in its own refresh, apart from the canvas layout, so it is asked
    // directly before its tiles are read.
    canvas.getStrip (2).refresh();
    ASSERT_EQ (canvas.getStrip (2).getNumTiles(), 4);
    EXPECT_EQ (canvas.getStrip (2).getTile (0)->numberText, "4");

    // The first track loses its chops: the third moves up and numbers from 1.
    r.setSavedChops (0, 0);
    // The return value tells whether the layout changed. The first call after the edit does the
    // work and the second finds nothing to do.
    EXPECT_TRUE (canvas.refresh());
    EXPECT_FALSE (canvas.refresh()) << "nothing changed since";
    EXPECT_EQ (canvas.getStrip (2).getBounds(), canvas.getLayout().rowBounds (0));
    canvas.getStrip (2).refresh();
    EXPECT_EQ (canvas.getStrip (2).getTile (0)->numberText, "1");
}

// An empty tag and one of blanks both open as a lone "@", while a tag that has its "@" does not
// get a second one. Each row builds a new card, since the texts are filled in on opening. Track
// index 4 is the fifth track, hence the letter E in its default name.
TEST (ReelRecorderOverlay, OpeningFillsTheTextsAndShowsOneNameInputPerTrackWithChops)
{
    struct Row { const char* tag; const char* shown; };

    for (const auto& row : { Row { "", "@" }, Row { "  ", "@" }, Row { "@dj", "@dj" } })
    {
        RecorderRig r (nullptr);
        r.rig.session->producerTag.set (row.tag);
        r.setSavedChops (4, 2);
        r.open();
        EXPECT_EQ (r.overlay->getProducerInput().getText(), row.shown);
        EXPECT_EQ (r.overlay->getTitleInput().getText(), "Song Name");
        EXPECT_TRUE (r.overlay->getTrackNameInput (4).isVisible());
        EXPECT_EQ (r.overlay->getTrackNameInput (4).getText(), "Audio Track E");
        EXPECT_FALSE (r.overlay->getTrackNameInput (3).isVisible());
        EXPECT_TRUE (r.overlay->getRecordButton().isVisible());
        EXPECT_EQ (r.overlay->getCloseButton().text, "Close");
    }
}

// The rows depend on their order, as both clicks go to the same toggle: it starts on, so the first
// click stores "false" and clears the outline, and the second stores "true" and brings the outline
// back.
TEST (ReelRecorderOverlay, HdQualityIsStoredAndOutlinedOnlyWhileChecked)
{
    RecorderRig r (nullptr);
    r.open();
    auto& toggle = r.overlay->getHdToggle();
    ASSERT_TRUE (toggle.getToggleState()) << "on while the setting is unset";

    for (auto [stored, outline] : { std::pair { "false", juce::Colours::transparentBlack }, std::pair { "true", juce::Colour (0xfff2b708) } })
    {
        ViewEvents::click (toggle, toggle.getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (SettingsManager::getValue (SettingsKeys::reelHdQuality), stored);
        EXPECT_EQ (toggle.outlineColour, outline) << stored;
    }
}

// Two ways to fail end in the same hint: a session that returns false from its start, and no
// session at all. In the first case the Record button must remain, so that the user can try again,
// and the status line stays empty.
TEST (ReelRecorderOverlay, ARefusedStartSaysSoInTheHintAndStaysIdle)
{
    FakeReelHost host;
    host.startSucceeds = false;
    RecorderRig r (&host);
    r.open();
    r.overlay->startRecording();
    EXPECT_EQ (r.rig.hint.get(), ReelRecorderTexts::startFailedHint);
    EXPECT_TRUE (r.overlay->getRecordButton().isVisible());
    EXPECT_EQ (r.overlay->getStatusText(), "");

    RecorderRig noSession (nullptr);
    noSession.open();
    noSession.overlay->startRecording();
    EXPECT_EQ (noSession.rig.hint.get(), ReelRecorderTexts::startFailedHint);
}

// Each row is one way for an export to end. Code 0 alone does not mean success: with progress 100
// the reel is saved, with progress 60 it counts as cancelled. A nonzero code is a failure, and the
// unshown flag changes only the hint, not the status line.
TEST (ReelRecorderOverlay, TheEndOfASessionBecomesTheStatusLine)
{
    struct Row { int code; int progress; bool unshown; juce::String status; juce::String hint; };
    const std::vector<Row> rows {
        { 0, 100, false, "Saved to /home/me/Reels/Reel 1.mp4", "Reel saved to /home/me/Reels/Reel 1.mp4" },
        { 0, 100, true, "Saved to /home/me/Reels/Reel 1.mp4",
          "Written to /home/me/Reels/Reel 1.mp4 (no file manager could be opened to show it)" },
        { 0, 60, false, "Export cancelled", "" },
        { 5, 80, false, "Export failed: the video encoder reported an error", "" },
    };

    for (const auto& row : rows)
    {
        FakeReelHost host;
        RecorderRig r (&host);
        r.open();
        r.overlay->startRecording();
        // The buttons follow the session's state on a refresh. While recording, Stop is shown,
        // Close turns into Cancel and the title input is hidden.
        r.overlay->refresh();
        EXPECT_TRUE (r.overlay->getStopButton().isVisible());
        EXPECT_EQ (r.overlay->getCloseButton().text, "Cancel");
        EXPECT_FALSE (r.overlay->getTitleInput().isVisible());

        r.overlay->stopRecording();
        r.overlay->refresh();
        EXPECT_TRUE (r.overlay->getAbortButton().isVisible());
        EXPECT_TRUE (r.rig.status->trackVoiceStatus.stopRequest.load()) << "Stop also stops playback";

        r.rig.status->reelCapture.errorCode = row.code;
        r.rig.status->reelCapture.exportProgress = row.progress;
        r.rig.status->reelCapture.savedUnshown = row.unshown;
        // Clears what earlier steps may have left in the hint, so the text compared below can only
        // come from the session's end. The rows that expect an empty hint rely on this.
        r.rig.hint.set ({});
        // The card notices the end by finding the session idle after it was exporting, so the
        // result fields are filled in before the refresh that sees this state.
        host.state = ReelRecorderState::idle;
        r.overlay->refresh();
        EXPECT_EQ (r.overlay->getStatusText(), row.status);
        EXPECT_EQ (r.rig.hint.get(), row.hint);
        EXPECT_TRUE (r.overlay->getRecordButton().isVisible());

        // Opening the card again starts with an empty status line.
        r.overlay->setVisible (false);
        r.overlay->setVisible (true);
        EXPECT_EQ (r.overlay->getStatusText(), "");
    }
}

// The audio thread only raises a flag, and the card's next refresh acts on it. It must stop the
// session exactly once and not abort it, so that what was recorded is still exported, and playback
// is asked to stop as well.
TEST (ReelRecorderOverlay, ACaptureEndedByTheAudioThreadIsExported)
{
    struct Row { bool rateChanged; juce::String text; };

    for (const auto& row : { Row { true, ReelRecorderTexts::sampleRateChanged }, Row { false, ReelRecorderTexts::maxLengthReached } })
    {
        FakeReelHost host;
        RecorderRig r (&host);
        r.open();
        r.overlay->startRecording();
        (row.rateChanged ? r.rig.status->reelCapture.sampleRateChanged : r.rig.status->reelCapture.captureComplete) = true;
        r.overlay->refresh();
        EXPECT_EQ (r.overlay->getStatusText(), row.text);
        EXPECT_EQ (host.stops, 1);
        EXPECT_EQ (host.aborts, 0);
        EXPECT_EQ (host.state, ReelRecorderState::exporting);
        EXPECT_TRUE (r.rig.status->trackVoiceStatus.stopRequest.load());
    }
}

// Closing during a recording goes through abort, so no export follows. The card hides by lowering
// the dialog flag, which is why the flag is raised by hand before opening.
TEST (ReelRecorderOverlay, CloseWhileRecordingDiscardsTheReelAndHidesTheCard)
{
    FakeReelHost host;
    RecorderRig r (&host);
    r.rig.status->dialogs.showReelRecorder = true;
    r.open();
    r.overlay->startRecording();
    r.overlay->closeRecorder();
    EXPECT_EQ (host.aborts, 1);
    EXPECT_FALSE (r.rig.status->dialogs.showReelRecorder.load());
    EXPECT_TRUE (r.rig.status->trackVoiceStatus.stopRequest.load());
}

// At 48000 samples per second a sixtieth is 800 samples. The first frame is taken at sample 480,
// and 400 samples more are too few for another. The nine ticks that follow add 1600 each, so a
// frame is due on each of them: six fill the ring up to seven waiting, and the last three are
// dropped.
TEST (ReelRecorderOverlay, FramesAreTakenEverySixtiethAndCountedAsDroppedWhenTheRingIsFull)
{
    FakeReelHost host;
    RecorderRig r (&host);
    r.setSavedChops (0, 5);
    r.open();
    r.overlay->startRecording();

    // The first tick takes a frame at once, stamped with the audio recorded so far.
    host.frames = 480;
    r.overlay->refresh();
    ASSERT_EQ (host.ring.getNumWaiting(), 1);
    EXPECT_DOUBLE_EQ (host.ring.getTime (0), 0.01);

    // Not due again before 1/60 s more audio.
    host.frames += 400;
    r.overlay->refresh();
    EXPECT_EQ (host.ring.getNumWaiting(), 1);

    // Nobody reads: seven frames wait, then every due frame is dropped.
    for (int tick = 0; tick < 9; ++tick)
    {
        host.frames += 1600;
        r.overlay->refresh();
    }

    EXPECT_EQ (host.ring.getNumWaiting(), 7);
    EXPECT_EQ (r.rig.status->reelCapture.droppedFrames.load(), 3);

    // A slot freed: the next tick takes the frame, with the time it is taken at.
    host.ring.release (1);
    // The sample count has not moved since the last dropped frame, yet this refresh takes one: a
    // drop leaves the frame due. Its time is 480 + 400 + 9 * 1600 = 15280 samples, about 0.318 s.
    // Frames 0 to 6 came before it, so it is found at index 7.
    r.overlay->refresh();
    EXPECT_EQ (host.ring.getNumWaiting(), 7);
    EXPECT_DOUBLE_EQ (host.ring.getTime (7), (double) host.frames / 48000.0);
    EXPECT_EQ (r.rig.status->reelCapture.droppedFrames.load(), 3);

    // The frame is the canvas, scaled to the output size.
    const auto& frame = host.ring.getImage (0);
    EXPECT_EQ (frame.getWidth(), 54);
    EXPECT_GT (r.rig.status->reelCapture.capturePaintPeakMs.load(), 0.0f);
}

// A frame of the reel shows the canvas as painting it stretched over the frame does, its backdrop
// copied from the picture the first frame of that size made; a later frame, after the texts
// changed, again matches a frame painted afresh. Both frame sizes; the HD frame is written for review.
TEST (ReelCanvas, AFramePaintsTheCanvasStretchedOverTheFrame)
{
    FakeReelHost host;
    RecorderRig r (&host);
    r.setSavedChops (0, 5);
    r.setSavedChops (3, 2);
    r.open();
    auto& canvas = r.overlay->getCanvas();

    // The reference picture: the whole canvas painted through one scale for each axis, so it fills
    // the frame even where the proportions differ. It uses none of paintFrame's stored pictures,
    // and it is painted again for each comparison because the canvas may have changed.
    const auto paintedAfresh = [&canvas] (int width, int height)
    {
        juce::Image frame (juce::Image::ARGB, width, height, true);
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale ((float) width / (float) canvas.getWidth(), (float) height / (float) canvas.getHeight()));
        canvas.paintEntireComponent (g, true);
        return frame;
    };

    for (const auto& [width, height] : { std::pair { 1080, 1920 }, std::pair { 540, 960 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        juce::Image frame (juce::Image::ARGB, width, height, true);
        canvas.paintFrame (frame);
        auto difference = compareImages (frame, paintedAfresh (width, height), 1);
        EXPECT_TRUE (difference.sameSize);
        EXPECT_EQ (difference.differingPixels, 0) << "largest channel difference " << difference.largestChannelDifference;

        if (width == 1080)
            writePng (frame, getReviewFolder().getChildFile ("reel-canvas-frame.png"));

        // The width in the title makes the text differ in each pass, so the second size does not
        // meet the title the first one left behind. The tick lets the canvas take up the new text
        // before both pictures are made.
        r.rig.session->reelTitle.set ("Another Title " + juce::String (width));
        r.tick();
        juce::Image later (juce::Image::ARGB, width, height, true);
        canvas.paintFrame (later);
        difference = compareImages (later, paintedAfresh (width, height), 1);
        EXPECT_EQ (difference.differingPixels, 0) << "largest channel difference " << difference.largestChannelDifference;
    }
}

// Walks one card through idle, recording, exporting and failure, adding a picture after each
// refresh. Tracks 0, 2 and 5 get 3, 5 and 8 chops. The long title has to wrap onto two lines,
// which is checked at the end.
TEST (ReelRecorderOverlay, ReviewSheetOfItsStates)
{
    FakeReelHost host;
    RecorderRig r (&host);
    r.rig.session->reelTitle.set ("Midnight Chops, Volume Two: The Long Title That Wraps");
    r.rig.session->producerTag.set ("@@beatsmith");

    for (int track : { 0, 2, 5 })
        r.setSavedChops (track, track + 3);

    r.rig.session->getTrack (2).displayName.set ("Drum Break");
    r.open();
    ReviewSheet sheet ("reel-recorder");
    sheet.add ("idle, three tracks with chops", *r.overlay);
    sheet.add ("the canvas alone", r.overlay->getCanvas());

    r.overlay->startRecording();
    // Samples for 75 seconds at the fake's rate of 48000, which the card shows as 1:15.
    host.frames = 48000 * 75;
    r.overlay->refresh();
    sheet.add ("recording at 1:15", *r.overlay);

    r.overlay->stopRecording();
    r.rig.status->reelCapture.exportProgress = 42;
    r.overlay->refresh();
    sheet.add ("exporting at 42 %", *r.overlay);

    host.state = ReelRecorderState::idle;
    r.rig.status->reelCapture.errorCode = 5;
    r.overlay->refresh();
    sheet.add ("the encoder failed", *r.overlay);

    // Shares the host, which is idle again by now, but has a view context of its own and so starts
    // without chops.
    RecorderRig empty (&host);
    empty.open();
    sheet.add ("no saved chops", empty.overlay->getCanvas());

    EXPECT_EQ (r.overlay->getCanvas().getTitleLines(), 2);
    EXPECT_TRUE (sheet.write().existsAsFile());
}

// A short reel through the real encoder: the card paints its frames, the session writes and
// encodes them, and ffprobe reads the video back. One of its frames is kept for review.
TEST (ReelEndToEnd, AThreeSecondHdReelBecomesAPortraitH264VideoWithAacAudio)
{
    REQUIRE_TOOL ("ffmpeg");
    REQUIRE_TOOL ("ffprobe");

    const auto ffmpeg = PlatformFolders::findExecutableOnPath ("ffmpeg");
    const auto ffprobe = PlatformFolders::findExecutableOnPath ("ffprobe");
    RecorderRig r (nullptr);
    // The session is given the card's own capture status, so progress, errors and dropped frames
    // written on one side are read on the other.
    ReelSessionRig session (48000.0f, &r.rig.status->reelCapture);
    session.manager.encoderLocator = [ffmpeg] { return ffmpeg; };
    r.rig.editorServices.reelRecorderHost = &session.manager;

    // The card goes before the session it reads.
    struct CardFirst { RecorderRig& rig; ~CardFirst() { rig.overlay.reset(); } } cardFirst { r };
    r.rig.session->reelTitle.set ("End To End");
    r.rig.session->producerTag.set ("tester");
    r.setSavedChops (0, 4);
    r.setSavedChops (1, 2);
    // Set before the card opens and the recording starts, as it selects the 1080 by 1920 frame
    // that the probe expects.
    SettingsManager::setValue (SettingsKeys::reelHdQuality, "true");
    r.open();
    r.overlay->startRecording();
    ASSERT_EQ (session.manager.getState(), ReelRecorderState::recording) << r.rig.hint.get();

    // Ninety ticks of a thirtieth of a second each, as the audio thread and the card's tick run.
    for (int tick = 0; tick < 90; ++tick)
    {
        // Waits for a free slot first. Seven waiting frames are a full ring, and without the wait
        // a slow encoder would make the card drop frames and fail the check for none dropped.
        ASSERT_TRUE (session.waitFor ([&] { return session.manager.getFrameRing().getNumWaiting() < 7; }));
        // 1600 samples are a thirtieth of a second at 48000, matched by two card ticks of a
        // sixtieth each. Ninety rounds give 144000 samples, the three seconds in the test's name.
        session.appendAudio (1.0 / 30.0, 1600);
        r.tick();
        r.tick();
    }

    r.overlay->stopRecording();
    ASSERT_TRUE (session.waitForIdle (240000));
    r.overlay->refresh();
    ASSERT_EQ (session.status.errorCode.load(), ReelErrorCode::none) << r.overlay->getStatusText();
    ASSERT_EQ (session.status.exportProgress.load(), 100);
    EXPECT_EQ (session.status.droppedFrames.load(), 0);

    const auto video = session.manager.getOutputFile();
    EXPECT_EQ (r.overlay->getStatusText(), "Saved to " + video.getFullPathName());
    std::cout << "reel frame paint peak " << session.status.capturePaintPeakMs.load() << " ms, JPEG batch peak "
              << session.status.frameEncodePeakMs.load() << " ms\n";

    // Asks for one line per stream with the keys kept, such as "codec_name=h264|width=1080", so
    // the checks below can search for key and value together.
    const auto probe = ExportTestKit::runProgram (ffprobe, { "-v", "error", "-show_entries",
                                                            "stream=codec_type,codec_name,width,height,r_frame_rate,duration",
                                                            "-of", "compact=p=0:nk=0", video.getFullPathName() });
    ASSERT_EQ (probe.exitCode, 0) << probe.text;
    const auto lines = juce::StringArray::fromLines (probe.text.trim());
    ASSERT_EQ (lines.size(), 2) << probe.text;
    // The order of the two streams in the file is not relied on: each line is picked by its codec
    // type.
    const auto videoLine = lines[0].contains ("codec_type=video") ? lines[0] : lines[1];
    const auto audioLine = lines[0].contains ("codec_type=audio") ? lines[0] : lines[1];
    EXPECT_TRUE (videoLine.contains ("codec_name=h264")) << videoLine;
    EXPECT_TRUE (videoLine.contains ("width=1080|height=1920")) << videoLine;
    EXPECT_TRUE (videoLine.contains ("r_frame_rate=30/1")) << videoLine;
    EXPECT_TRUE (audioLine.contains ("codec_name=aac")) << audioLine;
    // AAC packs audio in blocks, usually of 1024 samples or about 0.02 s at 48000, so the length
    // need not be exactly three seconds.
    EXPECT_NEAR (audioLine.fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue(), 3.0, 0.1) << audioLine;

    // The middle of the reel, kept for a look.
    const auto frame = getReviewFolder().getChildFile ("reel-frame.png");
    // Seeks to 1.5 s, halfway through the three seconds, and writes a single picture. The -y
    // option replaces one left by an earlier run, where ffmpeg would otherwise ask or refuse.
    const auto grab = ExportTestKit::runProgram (ffmpeg, { "-v", "error", "-y", "-ss", "1.5", "-i", video.getFullPathName(),
                                                          "-frames:v", "1", frame.getFullPathName() });
    ASSERT_EQ (grab.exitCode, 0) << grab.text;
    const auto image = juce::ImageFileFormat::loadFrom (frame);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1080);
    EXPECT_EQ (image.getHeight(), 1920);
}
