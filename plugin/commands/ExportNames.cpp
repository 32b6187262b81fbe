/*
 * Builds the proposed file names and the description text of an export from a track's record. A
 * whole track's name is put together from the imported file's cleaned name, the tempo as played
 * and the key text given by the caller; a chop zip's name is cut from its first job's name. The
 * functions keep no state and change nothing in the session.
 */
#include "ExportNames.h"

#include <cmath>

namespace ExportNames
{
    juce::String legalExportName (const juce::String& text)
    {
        // A name that starts with dots is hidden at best and a step up the tree at worst.
        return juce::File::createLegalFileName (text).trim().trimCharactersAtStart (".").trim();
    }

    juce::String trackBaseName (const SessionModel& session, int track)
    {
        const auto clamped = SessionModel::clampTrack (track);
        const auto path = session.getTrack (clamped).lastImportPath.get();

        // Either separator ends a folder, whichever system wrote the path.
        const auto fileName = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
        // Only the last extension goes: "C:\Loops\my.beat.wav" gives "my.beat". A file called
        // ".wav" leaves nothing, so the track number names it below.
        const auto withoutExtension = fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
        const auto name = legalExportName (withoutExtension);

        return name.isNotEmpty() ? name : "Track " + juce::String (clamped + 1);
    }

    double playedTempo (const TrackRecord& track)
    {
        // Twelve semitones double the tempo, and the offset is added after that, unscaled: 90 BPM
        // at +12 with an offset of 1.5 plays at 181.5.
        const auto speed = (double) track.speed.speedSemitone.load();
        const auto tempo = std::pow (2.0, speed / 12.0) * (double) track.originalTempo.originalTempo.load()
                         + (double) track.tempo.bpmPlusMinus.load();
        // The finite check is needed because infinity would pass jmax; a large negative offset
        // stops at 0.01.
        return std::isfinite (tempo) ? juce::jmax (0.01, tempo) : 0.01;
    }

    juce::String tempoText (double bpm)
    {
        // With a real point, the text behind it would count as the file's extension, and accept()
        // would then add none.
        return juce::String (bpm, 2).replace (".", "[d]");
    }

    juce::String trackExportName (const SessionModel& session, int track, const juce::String& keyText)
    {
        const auto& record = session.getTrack (track);
        // The key text is our own ("C#", "Eb / E"): only its slash would read as a folder.
        return trackBaseName (session, track) + " (" + tempoText (playedTempo (record)) + " BPM, key " + keyText.replace ("/", "-") + ")";
    }

    juce::String comment (double speed, double pitch, double tempoOffset)
    {
        return "Speed: " + juce::String (speed, 2) + " semitones, Pitch: " + juce::String (pitch, 2)
             + " semitones, Tempo: " + juce::String (tempoOffset, 2) + " BPM";
    }

    juce::String trackExportComment (const TrackRecord& track)
    {
        return comment (track.speed.speedSemitone.load(), track.pitch.pitchSemitone.load(), track.tempo.bpmPlusMinus.load());
    }

    juce::String chopZipName (bool pool, const juce::String& firstJobBaseName)
    {
        if (pool)
            return "Performance Pool Chops.zip";

        // "Loop - Track 2" gives "Loop Chops.zip"; a name without the marker is kept whole.
        const auto cut = firstJobBaseName.indexOf (" - Track");
        return (cut >= 0 ? firstJobBaseName.substring (0, cut) : firstJobBaseName) + " Chops.zip";
    }
}
