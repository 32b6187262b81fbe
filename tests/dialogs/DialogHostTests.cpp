/*
 * Checks how the dialog host turns flags into dialogs: it looks at requests and jobs when ticked,
 * opens a dialog when a flag has gone up and closes it when the flag has gone down. Tests write
 * the flags themselves, call tick() and then inspect the dialog, its place in the editor or the
 * hint line. For the progress alerts they also play the engine's part, moving percentages and
 * ending jobs. The flags live in the rig and not in the host, so they survive when the host is
 * destroyed and made again. A table of requests feeds both the test of opening and closing and the
 * picture sheet.
 */
#include "DialogHostRig.h"

#include "support/ReviewSheet.h"

#include "ui/dialogs/LicenceDialog.h"

#include <functional>
#include <vector>

namespace
{
// One dialog that opens from a request, with the way to ask for it and the way to take the request
// back.
struct RequestRow
{
    // Compared with the dialog's component name, so it must match the window title exactly; it is
    // also the caption on the picture sheet.
    const char* title;
    DialogsSection::Item item;
    // Sets the arguments along with the flag, since the dialog reads them when it opens.
    std::function<void (DialogRequest&)> raise;
    std::function<void (DialogRequest&)> lower;
};

// A new request dialog belongs in this table to be covered by the tests that loop over it. Alerts
// that follow jobs are left out, as they open from JobFlags and not from DialogRequest. Requests
// that carry arguments are mostly lowered through their own clear function, the plain ones by
// dropping the flag.
std::vector<RequestRow> requestRows()
{
    using D = DialogsSection;
    return {
        { "Licence Agreement", D::licenceAgreement, [] (DialogRequest& r) { r.licenceAgreement = true; }, [] (DialogRequest& r) { r.licenceAgreement = false; } },
        { "Save Preset", D::savePreset, [] (DialogRequest& r) { r.savePreset = true; }, [] (DialogRequest& r) { r.savePreset = false; } },
        { "Import Last File", D::offerLastImport, [] (DialogRequest& r) { r.offerLastImport = true; }, [] (DialogRequest& r) { r.offerLastImport = false; } },
        { "Duplicate Track", D::duplicateTrack, [] (DialogRequest& r) { r.duplicateTrackSource = 0; r.duplicateTrackTarget = 4; r.duplicateTrack = true; },
          [] (DialogRequest& r) { r.clearDuplicateTrack(); } },
        { "Delete Track", D::deleteTrack, [] (DialogRequest& r) { r.deleteTrack.raise (2); }, [] (DialogRequest& r) { r.deleteTrack.clear(); } },
        { "Clear Chops", D::clearChops, [] (DialogRequest& r) { r.clearChops.raise (1); }, [] (DialogRequest& r) { r.clearChops.clear(); } },
        { "Clear Stem Cache", D::clearStemCache, [] (DialogRequest& r) { r.clearStemCacheBytes = 1536; r.clearStemCache = true; },
          [] (DialogRequest& r) { r.clearClearStemCache(); } },
        { "Turn Off Auto Round", D::autoRoundTempoOff, [] (DialogRequest& r) { r.autoRoundTempoOff.raise (8); }, [] (DialogRequest& r) { r.autoRoundTempoOff.clear(); } },
        { "New Project", D::projectAction, [] (DialogRequest& r) { r.projectActionKind = 1; r.projectAction = true; }, [] (DialogRequest& r) { r.clearProjectAction(); } },
        { "File Not Found", D::autoImportFileNotFound, [] (DialogRequest& r) { r.missingFiles.set ("/a/kick.wav, /b/snare.wav"); r.autoImportFileNotFound = true; },
          [] (DialogRequest& r) { r.autoImportFileNotFound = false; } },
        { "Set Source BPM and Key", D::sourceTempoAndKey, [] (DialogRequest& r) { r.sourceTempoAndKey = true; }, [] (DialogRequest& r) { r.sourceTempoAndKey = false; } },
        { "Target Tempo", D::tempoTarget, [] (DialogRequest& r) { r.tempoTarget = true; }, [] (DialogRequest& r) { r.tempoTarget = false; } },
        { "Edit Chop Speed", D::chopSpeed, [] (DialogRequest& r) { r.chopTrack = 0; r.chopIndex = 0; r.chopSpeed = true; }, [] (DialogRequest& r) { r.chopSpeed = false; } },
        { "Edit Chop Pitch", D::chopPitch, [] (DialogRequest& r) { r.chopTrack = 0; r.chopIndex = 0; r.chopPitch = true; }, [] (DialogRequest& r) { r.chopPitch = false; } },
        { "Edit Chop Tempo Adjustment", D::chopTempoAdjust, [] (DialogRequest& r) { r.chopTrack = 0; r.chopIndex = 0; r.chopTempoAdjust = true; },
          [] (DialogRequest& r) { r.chopTempoAdjust = false; } },
        { "Edit Track Speed", D::trackSpeed, [] (DialogRequest& r) { r.trackSpeed = true; }, [] (DialogRequest& r) { r.trackSpeed = false; } },
        { "Edit Track Pitch", D::trackPitch, [] (DialogRequest& r) { r.trackPitch = true; }, [] (DialogRequest& r) { r.trackPitch = false; } },
        { "Edit Track Tempo Adjustment", D::trackTempoAdjust, [] (DialogRequest& r) { r.trackTempoAdjust = true; }, [] (DialogRequest& r) { r.trackTempoAdjust = false; } },
        { "Fixed Length Frame", D::fixChopLength, [] (DialogRequest& r) { r.fixChopLength.raise (0); }, [] (DialogRequest& r) { r.fixChopLength.clear(); } },
    };
}

}

// Takes the rows one at a time through four ticks: opened, left alone, closed, and a pulse that
// must go unnoticed. A row has to end with its request down, or its dialog would still be there
// for the next.
TEST_F (DialogHostTest, EachRequestOpensOnItsRisingEdgeAndClosesOnItsFallingEdge)
{
    for (const auto& row : requestRows())
    {
        row.raise (requests());
        tick();

        auto* dialog = host->getDialog (row.item);
        ASSERT_NE (dialog, nullptr) << row.title;
        EXPECT_EQ (dialog->getName(), row.title);
        // The false asks whether the dialog is modal at all, not whether it is the foremost modal
        // component.
        EXPECT_TRUE (dialog->isCurrentlyModal (false)) << row.title;
        EXPECT_EQ (dialog->getParentComponent(), &editor()) << row.title << ": a child of the editor, not a window";
        EXPECT_FALSE (dialog->isOnDesktop()) << row.title;
        // getWidth() is the size before any scale transform, so it can be compared with the
        // constant directly.
        EXPECT_EQ (dialog->getWidth(), ConfirmationDialog::width) << row.title;

        tick();
        // Comparing pointers shows that the dialog was kept and not closed and built anew.
        EXPECT_EQ (host->getDialog (row.item), dialog) << row.title << ": a steady flag changes nothing";

        row.lower (requests());
        tick();
        EXPECT_EQ (host->getDialog (row.item), nullptr) << row.title;
        // Dialogs are siblings of the host under the editor, so a count of one means that the
        // closed dialog was really removed and not just hidden.
        EXPECT_EQ (editor().getNumChildComponents(), 1) << row.title << ": only the host is left";

        // Up and down again between two ticks: never seen.
        row.raise (requests());
        // The host compares flag values from tick to tick and gets no event for a change, so a
        // pulse between two ticks leaves no trace.
        row.lower (requests());
        tick();
        EXPECT_EQ (host->getDialog (row.item), nullptr) << row.title;
    }
}

TEST_F (DialogHostTest, TwoRequestsInOneTickOpenInTheHostsOrderWithTheLaterInFront)
{
    // Raised in the opposite order to the one they open in, so the check below cannot pass by
    // following the order of the requests.
    requests().clearChops.raise (0);
    requests().deleteTrack.raise (3);
    tick();

    ASSERT_NE (host->getDialog (Item::deleteTrack), nullptr);
    ASSERT_NE (host->getDialog (Item::clearChops), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), host->getDialog (Item::clearChops)) << "clear chops is opened last";

    // Closing one leaves the other as it was, and in front again.
    auto* deleteDialog = host->getDialog (Item::deleteTrack);
    requests().clearChops.clear();
    tick();
    EXPECT_EQ (host->getDialog (Item::deleteTrack), deleteDialog);
    // JUCE keeps a stack of modal components, so when the front one goes the dialog beneath
    // becomes the current one again.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), deleteDialog);
}

// An open dialog must go on asking about the track it first named. If it followed the request, the
// user could read one track's name and confirm the deletion of another.
TEST_F (DialogHostTest, AnOpenDialogKeepsTheArgumentsItOpenedWith)
{
    requests().deleteTrack.raise (2);
    tick();
    auto* dialog = host->getDialog (Item::deleteTrack);
    ASSERT_NE (dialog, nullptr);
    // Index 2 is C; the later requests for 5 and 6 would read F and G.
    EXPECT_TRUE (messageOf (*dialog).startsWith ("Delete Audio Track C?")) << messageOf (*dialog);

    // Raised again, and lowered and raised between two ticks: the same dialog, the same track.
    requests().deleteTrack.raise (5);
    tick();
    // The flag is dropped directly and raised again before the host can look, so the next tick
    // finds it up, just as the last one did, and sees no edge.
    requests().deleteTrack.raised = false;
    requests().deleteTrack.raise (6);
    tick();
    EXPECT_EQ (host->getDialog (Item::deleteTrack), dialog);
    EXPECT_TRUE (messageOf (*dialog).startsWith ("Delete Audio Track C?"));

    // Refreshing without a tick does nothing.
    host->refreshDialogs();
    host->refreshDialogs();
    EXPECT_EQ (host->getDialog (Item::deleteTrack), dialog);
    // The host and the one dialog: refreshing twice has not added a second.
    EXPECT_EQ (editor().getNumChildComponents(), 2);
}

TEST_F (DialogHostTest, RequestsOutliveTheHostAndNoCallbackRunsWhenItGoes)
{
    requests().deleteTrack.raise (2);
    tick();
    ASSERT_NE (host->getDialog (Item::deleteTrack), nullptr);
    // Copied because the dialog, and the callback it holds, are destroyed with the host. The copy
    // can still be called afterwards and must then find that its host is gone.
    auto onResult = confirmation (Item::deleteTrack)->onResult;
    rig.hint.set ("before");

    host.reset();   // the editor closes
    EXPECT_EQ (editor().getNumChildComponents(), 0) << "the dialog went with the host";
    EXPECT_TRUE (requests().deleteTrack.raised.load()) << "the request stays up";

    onResult (true);   // a click that arrives late
    EXPECT_TRUE (requests().deleteTrack.raised.load());
    EXPECT_EQ (rig.hint.get(), "before") << "nothing was deleted";

    // A request raised while no editor is open waits for the next one.
    requests().licenceAgreement = true;
    // A new host has seen no flags yet, so those already up count as rising on its first tick.
    // That opens the deletion left from before as well as the licence raised in between.
    makeHost();
    tick();
    EXPECT_NE (host->getDialog (Item::deleteTrack), nullptr);
    EXPECT_NE (host->getDialog (Item::licenceAgreement), nullptr);
}

// Looks at the scrollbars that are visible and then measures the text itself, as a missing
// sideways bar alone would not show that no line is cut off.
TEST_F (DialogHostTest, TheLicenceViewerScrollsUpAndDownOnly)
{
    requests().licenceAgreement = true;
    tick();
    auto* licence = dynamic_cast<LicenceDialog*> (host->getDialog (Item::licenceAgreement));
    ASSERT_NE (licence, nullptr);

    // JUCE keeps a scrollbar it does not need as an invisible child, so visible bars are counted
    // and sorted by direction.
    int verticalShown = 0, sidewaysShown = 0;

    for (auto* child : licence->getTextArea().getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isVisible())
            ++(bar->isVertical() ? verticalShown : sidewaysShown);

    EXPECT_EQ (verticalShown, 1) << "the agreement is longer than its area";
    EXPECT_EQ (sidewaysShown, 0) << "its lines come wrapped to the area's width";

    // So every line must show whole between the left margin (5 px without line numbers) and the scrollbar.
    auto& area = licence->getTextArea();
    const auto textWidth = (float) (area.getWidth() - area.getScrollbarThickness() - 5);
    auto& document = area.getDocument();

    for (int i = 0; i < document.getNumLines(); ++i)
    {
        // Trailing spaces and the line ending draw nothing, so they are cut off before the width
        // is measured.
        const auto line = document.getLine (i).trimEnd();
        EXPECT_LE (area.getFont().getStringWidthFloat (line), textWidth) << "line " << i + 1 << ": " << line;
    }
}

// Opens the same notice at three scales and compares its place in the editor after scaling.
TEST_F (DialogHostTest, DialogsAreDrawnAtTheEditorsScaleAndCentredOnIt)
{
    for (const auto percent : { 100, 150, 200 })
    {
        // The stored scale and the editor's size have to change together, before the tick that
        // opens the dialog. At 150 the editor is 2226 by 1272, so the dialog should be 750 wide
        // with its centre near 1113, 636.
        rig.editorServices.storedScale = percent;
        const auto scale = (float) percent / 100.0f;
        editor().setSize ((int) (1484 * scale), (int) (848 * scale));

        requests().autoImportFileNotFound = true;
        tick();
        auto* dialog = host->getDialog (Item::autoImportFileNotFound);
        ASSERT_NE (dialog, nullptr);

        const auto onEditor = dialog->getBoundsInParent().toFloat();   // after the scale transform
        EXPECT_NEAR (onEditor.getWidth(), 500.0f * scale, 1.0f) << percent;
        // The tolerance grows with the scale, from 2 pixels at 100 to 4 at 200, because a rounding
        // step in unscaled units is magnified too.
        EXPECT_NEAR (onEditor.getCentreX(), (float) editor().getWidth() / 2.0f, 2.0f * scale) << percent;
        EXPECT_NEAR (onEditor.getCentreY(), (float) editor().getHeight() / 2.0f, 2.0f * scale) << percent;

        // Closed before the next size, so that each round opens a new dialog at its own scale.
        requests().autoImportFileNotFound = false;
        tick();
    }
}

// Follows an export through progress, cancelling, its notice and a failure, then an import and a
// resampling. The flags build on one another from step to step, so the order of the steps matters.
TEST_F (DialogHostTest, ProgressAlertsFollowTheJobsAndOnlyCancelAsksTheEngine)
{
    showInWindow (editor());

    jobs().exportRunning = true;
    jobs().exportProgressPercent = 0;
    tick();
    auto* exporting = alert (Item::exportProgress);
    ASSERT_NE (exporting, nullptr);
    EXPECT_EQ (exporting->getName(), "Exporting Audio");
    ASSERT_NE (exporting->progressBar, nullptr);

    jobs().exportProgressPercent = 40;
    tick();
    // The job counts in percent and the bar from 0 to 1, so 40 becomes 0.4 on the next tick.
    EXPECT_DOUBLE_EQ (exporting->progress, 0.4);

    // Return and Escape do nothing; a click on Cancel only raises the request.
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    pressKey (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (jobs().exportCancelRequested.load());
    press (exporting->cancelButton.get());
    // The click may be delivered late, so the flag is waited for. The host is not ticked here,
    // which shows that the button raises the flag by itself.
    EXPECT_TRUE (settleUntil ([&] { return jobs().exportCancelRequested.load(); }, hangGuardMs));
    EXPECT_EQ (alert (Item::exportProgress), exporting) << "the alert waits for the engine";

    tick();
    EXPECT_FALSE (exporting->cancelButton->isEnabled());
    EXPECT_TRUE (exporting->cancelButton->busy);
    jobs().exportProgressPercent = 70;
    tick();
    // The job has reached 70 by now, but with a cancel requested the bar keeps its last value.
    EXPECT_DOUBLE_EQ (exporting->progress, 0.4) << "the bar stands still while cancelling";

    // Here the test stands in for the engine, which ends the job and takes back the cancel
    // request; the alert goes on the tick after that.
    jobs().exportRunning = false;
    jobs().exportCancelRequested = false;
    tick();
    EXPECT_EQ (alert (Item::exportProgress), nullptr);

    // Where no file manager could show the export, the hint line says where it was written.
    jobs().writtenNotice.set ("Written to /home/me/Exports/Pool.zip (no file manager could be opened to show it)");
    // The tick moves the notice to the hint line and empties it, so a later tick has nothing to
    // repeat.
    tick();
    EXPECT_EQ (rig.hint.get(), "Written to /home/me/Exports/Pool.zip (no file manager could be opened to show it)");
    EXPECT_TRUE (jobs().writtenNotice.get().isEmpty()) << "said once";

    // An export that fails says what it could not write and what it kept, until OK.
    jobs().exportRunning = true;
    // This tick lets the host see the export running. The failure text is then set before the job
    // ends, so that the tick that finds it ended also finds the reason.
    tick();
    jobs().exportFailure.set ("1 of 3 chops could not be written (Kick): the disk may be full, or the folder read-only. "
                              "The other 2 were kept in \"Pool.zip\".");
    jobs().exportRunning = false;
    tick();
    auto* failed = alert (Item::exportProgress);
    ASSERT_NE (failed, nullptr);
    EXPECT_EQ (failed->getName(), "Export Failed");
    EXPECT_EQ (messageOf (*failed), jobs().exportFailure.get());
    EXPECT_EQ (failed->progressBar, nullptr);
    // The failure alert uses the same cancelButton member for its OK. Pressing it empties the
    // failure text, and the following tick closes the alert.
    press (failed->cancelButton.get());
    EXPECT_TRUE (settleUntil ([&] { return jobs().exportFailure.get().isEmpty(); }, hangGuardMs));
    tick();
    EXPECT_EQ (alert (Item::exportProgress), nullptr) << "OK closes it";

    // Neither an External Record take's import nor a restore's re-import shows an alert; an
    // ordinary import does, with its text.
    rig.status->externalRecord.captureTakeRendering = true;
    // importRunning stays up through the next three ticks; what changes is the reason for keeping
    // the alert away. Once neither reason holds, the same running import gets its alert.
    jobs().importRunning = true;
    tick();
    EXPECT_EQ (alert (Item::importProgress), nullptr);
    rig.status->externalRecord.captureTakeRendering = false;
    jobs().reimportsPending[2] = 1;
    tick();
    EXPECT_EQ (alert (Item::importProgress), nullptr);
    jobs().reimportEnded (2);
    rig.status->importStatus.isHdResamplingImport = true;
    tick();
    ASSERT_NE (alert (Item::importProgress), nullptr);
    EXPECT_EQ (messageOf (*alert (Item::importProgress)), DialogsSection::importMessage (true, 0));
    jobs().importRunning = false;
    tick();
    EXPECT_EQ (alert (Item::importProgress), nullptr);

    // Resampling: no button, no bar; it closes when the conversion ends.
    jobs().resampleRunning = true;
    tick();
    ASSERT_NE (alert (Item::resampling), nullptr);
    EXPECT_EQ (alert (Item::resampling)->cancelButton, nullptr);
    EXPECT_EQ (alert (Item::resampling)->progressBar, nullptr);
    jobs().resampleRunning = false;
    tick();
    EXPECT_EQ (alert (Item::resampling), nullptr);
}

// Draws the dialogs onto one sheet to be looked at. The tests check that they open and that the
// file is written; nothing compares the drawings.
TEST_F (DialogHostTest, ReviewSheetOfEveryDialog)
{
    ReviewSheet sheet ("dialogs", juce::Colour (0xff3a3a3a));
    // Gives the import offer a file to name, as without one it has no label row.
    rig.session->getTrack (0).lastImportPath.set ("/music/loops/Dusty Break 92bpm.wav");

    for (const auto& row : requestRows())
    {
        row.raise (requests());
        tick();
        auto* dialog = host->getDialog (row.item);
        ASSERT_NE (dialog, nullptr) << row.title;
        sheet.add (row.title, *dialog);
        // Lowered again before the next row, so that a dialog is drawn without another one open.
        row.lower (requests());
        tick();
    }

    jobs().exportRunning = true;
    jobs().exportProgressPercent = 35;
    tick();
    tick();
    sheet.add ("Exporting Audio (35 %)", *host->getDialog (Item::exportProgress));
    // The export ends and the import starts before the same tick, which closes one alert and opens
    // the other.
    jobs().exportRunning = false;
    rig.status->importStatus.isHdResamplingImport = true;
    rig.status->importStatus.importCompletionCount = 3;
    jobs().importRunning = true;
    tick();
    sheet.add ("Importing Audio (HD, after two imports)", *host->getDialog (Item::importProgress));
    jobs().importRunning = false;
    jobs().resampleRunning = true;
    tick();
    sheet.add ("Resampling Audio", *host->getDialog (Item::resampling));
    jobs().resampleRunning = false;
    tick();

    EXPECT_TRUE (sheet.write().existsAsFile());
}
