/*
 * Splits an export into two halves around a file chooser that the caller shows. plan() reads the
 * source word, collects all that the start will need and returns it with the chooser's title,
 * start location and wildcard; accept() takes the same plan back with the answer and passes it to
 * the matching starter of the host. Nothing of a pending export stays in the object between the
 * two calls: the plan itself carries it. The only link from one export to the next is the
 * remembered folder, which accept() writes and startFolder() reads.
 */
#include "ExportDispatch.h"

#include "ChopExportJobList.h"
#include "ExportNames.h"

#include "core/SettingsManager.h"
#include "platform/linux/PlatformFolders.h"

namespace
{
    // The file browser saves under the name as typed; a name typed without an extension gets the
    // one the chooser offers, so that the file opens as what it is.
    juce::File withOfferedExtension (const juce::File& chosen, const juce::String& wildcard)
    {
        // A wildcard may list several patterns; the first one decides.
        const auto offered = wildcard.upToFirstOccurrenceOf (";", false, false).trim();

        // A typed extension wins even when it differs from the format. The length check drops a
        // bare "*.", which offers no extension.
        if (chosen.getFileExtension().isNotEmpty() || ! offered.startsWith ("*.") || offered.length() < 3)
            return chosen;

        // Dropping the asterisk turns "*.wav" into ".wav". An empty file stays empty here, so
        // accept() still sees a cancel.
        return chosen.withFileExtension (offered.substring (1));
    }

    // The track number 1..9 that follows a source word, or 0.
    int trackNumberOf (const juce::String& source, const char* word)
    {
        if (! source.startsWith (word))
            return 0;

        // "full3" gives 3; "full" alone and "full12" both give 0, which callers take as no track.
        const auto n = source.getTrailingIntValue();
        return n >= 1 && n <= numTracks ? n : 0;
    }
}

juce::File ExportDispatch::startFolder()
{
    const auto remembered = SettingsManager::getValue (SettingsKeys::lastExportFolder);

    // juce::File expects an absolute path, so a relative setting falls through to the documents
    // folder.
    if (remembered.isNotEmpty() && juce::File::isAbsolutePath (remembered))
        return juce::File (remembered);

    return PlatformFolders::getUserDocumentsFolder();
}

std::optional<ExportChooserPlan> ExportDispatch::plan (const ExportRequest& request)
{
    const auto folder = startFolder();

    // A "full" word without a valid number falls through, matches neither chop source below and
    // ends in the hint. The words count tracks from 1, the session from 0, hence n - 1.
    if (request.source.startsWith ("full"))
        if (const auto n = trackNumberOf (request.source, "full"); n > 0)
            return planTrack (request, n - 1, folder);

    std::optional<ExportChooserPlan> chops;

    if (request.source == "pool")
        chops = planChops (request, ChopExportJobList::performancePool, folder);
    else if (const auto n = trackNumberOf (request.source, "chops"); n > 0)
        chops = planChops (request, n - 1, folder);

    if (! chops.has_value())
        hint.setStatus (nothingToExport);

    return chops;
}

std::optional<ExportChooserPlan> ExportDispatch::planChops (const ExportRequest& request, int source, const juce::File& folder)
{
    // The job list is fixed here, before the chooser opens; accept() exports this list and does
    // not build it again.
    auto jobs = ChopExportJobList::build (session, host.getExportFacts(), source);

    // Must come before the zip name below, which reads the first job.
    if (jobs.empty())
        return std::nullopt;

    ExportChooserPlan p;
    p.format = request.format;
    p.options = request.options();

    if (request.destination == "zip")
    {
        p.kind = ExportChooserPlan::Kind::chopZip;
        p.title = "Save Chops Zip";
        p.initialFileOrFolder = folder.getChildFile (ExportNames::chopZipName (source == ChopExportJobList::performancePool, jobs.front().fileBaseName));
        p.wildcard = "*.zip";
    }
    else
    {
        p.kind = ExportChooserPlan::Kind::chopFolder;
        p.title = "Choose Export Folder";
        p.initialFileOrFolder = folder;
    }

    // Moved last, because the zip name above still needs jobs.front().
    p.jobs = std::move (jobs);
    return p;
}

// Unlike planChops() this has no empty case: a track without an imported file still gets a plan,
// under its number.
ExportChooserPlan ExportDispatch::planTrack (const ExportRequest& request, int track, const juce::File& folder) const
{
    ExportChooserPlan p;
    p.track = track;
    p.format = request.format;
    p.options = request.options();
    p.trackExportName = ExportNames::trackExportName (session, track, tuning.getTrackKeyText (track));
    p.trackExportComment = ExportNames::trackExportComment (session.getTrack (track));

    // Without stem separation a track has no parts to pack: it is one file whatever the destination.
    if (! status.stemEngineAvailable.load())
    {
        p.kind = ExportChooserPlan::Kind::singleFile;
        p.title = "Save Audio File";
        p.initialFileOrFolder = folder.getChildFile (p.trackExportName + exportFileExtension (request.format));
        p.wildcard = exportFileWildcard (request.format);
    }
    else if (request.destination == "zip")
    {
        p.kind = ExportChooserPlan::Kind::trackZip;
        p.title = "Save Export Archive";
        p.initialFileOrFolder = folder.getChildFile (p.trackExportName + ".zip");
        p.wildcard = "*.zip";
    }
    else
    {
        p.kind = ExportChooserPlan::Kind::trackFolder;
        p.title = "Choose Export Folder";
        p.initialFileOrFolder = folder;
    }

    return p;
}

// Takes the plan by value, so that the job list can be moved on to the host.
bool ExportDispatch::accept (ExportChooserPlan p, const juce::File& answer)
{
    const auto chosen = p.choosesFolder() ? answer : withOfferedExtension (answer, p.wildcard);
    const auto path = chosen.getFullPathName();

    // The folder test applies to folder choosers only; a file to be saved need not exist yet.
    if (path.isEmpty() || (p.choosesFolder() && ! chosen.isDirectory()))
        return false;

    using Kind = ExportChooserPlan::Kind;

    // Only the job list is moved out of the plan, so its kind can still be read below. The part
    // paths stay empty because neither mode 0 nor mode 1 uses them.
    switch (p.kind)
    {
        case Kind::chopZip:     host.startChopExport (std::move (p.jobs), p.format, ChopExport::ChopExportMode::Zip, chosen, p.options); break;
        case Kind::chopFolder:  host.startChopExport (std::move (p.jobs), p.format, ChopExport::ChopExportMode::Folder, chosen, p.options); break;
        case Kind::singleFile:  host.handleFileDialogExport (path, p.format, p.trackExportComment, p.options, p.track); break;
        case Kind::trackZip:    host.handleFullExport (0, path, {}, {}, p.format, p.trackExportComment, p.options, p.track); break;
        case Kind::trackFolder: host.handleFullExport (1, path, p.trackExportName, {}, p.format, p.trackExportComment, p.options, p.track); break;
    }

    // For a file the parent is stored: "/music/a.zip" leaves "/music".
    SettingsManager::setValue (SettingsKeys::lastExportFolder, (p.choosesFolder() ? chosen : chosen.getParentDirectory()).getFullPathName());
    return true;
}
