#pragma once

#include "core/SessionModel.h"

#include <juce_core/juce_core.h>

// The names and description texts of exported files.
//
// Every name part that comes from outside the plug-in (the imported file's name, a chop's name)
// passes through legalExportName, so that no output file or zip entry can name a
// path: an imported file called "..\..\x.wav" gives "x", never a way out of the chosen folder.
//
// Threads: the message thread (the texts are SharedText).
namespace ExportNames
{
    // The framework's legal-file-name rule, then without leading dots and outer spaces: the result
    // is one plain name (possibly empty), never "." or "..", and holds no separator.
    juce::String legalExportName (const juce::String& text);

    // The last imported file's name without extension, made legal; "Track " and the number 1..9
    // when the track has none or nothing of its name is left.
    juce::String trackBaseName (const SessionModel& session, int track);

    // The track's tempo as it plays: 2^(speed / 12) x original tempo + tempo offset, at least 0.01.
    double playedTempo (const TrackRecord& track);

    // A tempo with two decimals and "[d]" for the point: 120.5 gives "120[d]50".
    juce::String tempoText (double bpm);

    // `trackBaseName` + " (" + tempo text + " BPM, key " + key text with "/" as "-" + ")".
    juce::String trackExportName (const SessionModel& session, int track, const juce::String& keyText);

    // "Speed: s semitones, Pitch: p semitones, Tempo: t BPM", each with two decimals.
    juce::String comment (double speed, double pitch, double tempoOffset);

    // The comment of a whole-track export: the track's own speed, pitch and tempo offset.
    juce::String trackExportComment (const TrackRecord& track);

    // The proposed name of a chop zip: "Performance Pool Chops.zip" for the pool; for one track the
    // first job's base name up to its first " - Track", followed by " Chops.zip".
    juce::String chopZipName (bool pool, const juce::String& firstJobBaseName);
}
