/*
 * Writes the session's stem, drum, MIDI and playback values as report text, reading the model and
 * status without changing them. The two block functions return several lines, each opened by its
 * own line feed, so they can be appended straight after earlier text. The others return one
 * value's text without a line feed. Stem names come from one lookup, which the per-track block
 * reaches through the selection text.
 */
#include "ReportSessionValues.h"

#include "ReportFormats.h"

#include <memory>

#include "core/ApplicationPaths.h"
#include "core/StemSelectionCode.h"
#include "core/StemTable.h"

using namespace ReportFormats;

namespace
{
// Carries its own leading line feed; `number` is the one-based track number.
juce::String fileLine (int number, const char* name, const StemFileDescriptor& file)
{
    juce::String line;
    line << "\nStem Track " << number << " " << name << ": frames=" << file.numSamples
         << ", rate=" << fixed (file.sampleRate, 1) << ", scale=" << fixed (file.peakScale, 4)
         << ", md5=" << orWord (file.md5, "(none)");
    return line;
}

// The controller number appears only for a control-change binding; a source that is neither of the
// two known kinds reads "none".
juce::String bindingSource (const MidiBinding& binding)
{
    if (binding.source == MidiBinding::controlChange)
        return "CC" + juce::String (binding.cc);

    return binding.source == MidiBinding::pitchBend ? "PitchBend" : "none";
}
}

// A code outside the combination range is looked up as a single stem. Inside the range, the
// distance from the base is a bit mask: base + 5 has bits 1 and 4 set and names the stems holding
// those bits, in table order. An empty list means that no name fits.
juce::StringArray getStemNamesForMode (int stemMode)
{
    if (stemMode < stemCombinationBase || stemMode > stemCombinationBase + allStemsMask)
    {
        if (const auto* stem = stemOfCode (stemMode))
            return { stem->name };

        return {};
    }

    const auto mask = stemMode - stemCombinationBase;

    // Only combinations of two or three stems have names; other masks end as "Full" in the
    // selection text.
    if (countStemsInMask (mask) < 2 || countStemsInMask (mask) > 3)
        return {};

    juce::StringArray names;

    for (const auto& stem : stemTable)
        if ((mask & stem.maskBit()) != 0)
            names.add (stem.name);

    return names;
}

namespace ReportSessionValues
{
juce::String stemSelectionText (int stemMode)
{
    // The names come from the normalised code, while the number in brackets is the stored one, so
    // a code that normalising changes can still be seen.
    const auto names = getStemNamesForMode (normaliseStemSelection (stemMode));
    return (names.isEmpty() ? juce::String ("Full") : names.joinIntoString ("+")) + " (" + juce::String (stemMode) + ")";
}

// Each track gets a State and a Cache line, then file lines and a failure line only where there is
// something to show. The job values are separate relaxed loads, so status and progress may stem
// from slightly different moments.
juce::String stemTrackBlock (const SessionModel& session, const SessionStatus& status)
{
    juce::MemoryOutputStream text;
    // One heap object serves all tracks; each pass overwrites it before reading it.
    auto points = std::make_unique<Model::ChopPoints>();

    for (int t = 0; t < numTracks; ++t)
    {
        const auto n = t + 1;
        const auto& track = session.tracks[(size_t) t];
        const auto& record = session.stemCacheTable[(size_t) t];
        *points = track.chopPoints.get();

        juce::StringArray rankings;

        // A zero mask marks an unused entry and is skipped; masks 3 and 5 print as "3,5".
        for (const auto& combo : points->stemCombos)
            if (combo.mask != 0)
                rankings.add (juce::String (combo.mask));

        // The plug-in keeps no speculative stem flag of its own: stems are separated only when asked.
        text << "\nStem Track " << n << " State: " << stemStatusText (status.jobs.stemSeparationStatus[(size_t) t].load (std::memory_order_relaxed))
             << " (" << status.jobs.stemSeparationProgress[(size_t) t].load (std::memory_order_relaxed) << "%)"
             << ", spec=No"
             << ", used=" << yesNo (status.jobs.stemsRequested[(size_t) t].load (std::memory_order_relaxed))
             << ", selection=" << stemSelectionText (track.stemMode.stemMode.load (std::memory_order_relaxed))
             << ", layerRankings=" << (rankings.isEmpty() ? juce::String ("(none)") : rankings.joinIntoString (","));

        // The order matters: juce::File expects an absolute path, so empty and relative ones are
        // ruled out before it is built. The last test asks the disk.
        const auto folderExists = record.folderPath.isNotEmpty() && juce::File::isAbsolutePath (record.folderPath)
                               && juce::File (record.folderPath).isDirectory();

        text << "\nStem Track " << n << " Cache: saved=" << yesNo (record.stemsSaved)
             << ", folder=" << orWord (privatePath (record.folderPath), "(none)")
             << ", folderExists=" << yesNo (folderExists)
             << ", identity=" << orWord (record.identityKey, "(none)");

        // A descriptor without frames gets no line, here and for the stems below.
        if (record.OriginalFile.numSamples > 0)
            text << fileLine (n, "Original", record.OriginalFile);

        for (const auto& stem : stemTable)
            if (stem.entryOf (record).numSamples > 0)
                text << fileLine (n, stem.name, stem.entryOf (record));

        // The last job's failure, as the job or the helper put it.
        if (const auto failure = status.jobs.stemFailures[(size_t) t].get(); failure.failed())
            text << "\nStem Track " << n << " Failure: " << privatePaths (failure.reason) << " (" << privatePaths (orWord (failure.detail, "no detail")) << ")";
    }

    return text.toString();
}

juce::String drumIsMetronome (const Model::DrumMachine& drums)   { return drums.isMetronome ? "Yes (locked)" : "No"; }

// The index is checked before the entry is read: index 7 with five entries gives "7 (out of
// range)".
juce::String drumActivePreset (const Model::DrumMachine& drums)
{
    const auto index = drums.activeIndex;
    juce::String text (index);

    if (index < 0 || index >= (int) drums.entries.size())
        return text + " (out of range)";

    const auto& entry = drums.entries[(size_t) index];
    // Only an edited pattern carries its own name; the other kinds take theirs from the genre
    // table, an empty custom entry through a fixed index.
    const auto name = entry.kind == DrumPresetEntry::emptyCustom   ? juce::String (getDrumGenreName (20))
                    : entry.kind == DrumPresetEntry::editedPattern ? entry.name
                                                                   : juce::String (getDrumGenreName (entry.genreIndex));
    return text + " (" + name + ")";
}

// 16 steps read "16 (1 bar)"; anything above that counts as two bars.
juce::String drumStepCount (const Model::DrumMachine& drums)
{
    return juce::String (drums.stepCount) + (drums.stepCount > 16 ? " (2 bars)" : " (1 bar)");
}

juce::String drumCurrentStep (int step)   { return step < 0 ? juce::String ("idle") : juce::String (step); }

// The delay is half the swing: 0.25 gives "0.250 (offbeat delay 0.125 step)".
juce::String drumSwing (const Model::DrumMachine& drums)
{
    return fixed (drums.swing, 3) + " (offbeat delay " + fixed (drums.swing * 0.5, 3) + " step)";
}

juce::String drumPatternBlock (const Model::DrumMachine& drums)
{
    static const char* const metronomeRows[] { "ACC", "BEAT" };
    static const char* const kitRows[] { "CYMB", "SNR", "KICK", "BASS" };
    // Must not exceed the length of the label array chosen below, since `row` indexes it directly.
    const auto rows = drums.isMetronome ? 2 : 4;
    juce::MemoryOutputStream text;

    for (int row = 0; row < rows; ++row)
    {
        text << "\n    " << (drums.isMetronome ? metronomeRows[row] : kitRows[row]) << " ";

        // Prints the whole stored row whatever the step count is, so steps beyond the playing
        // length show too.
        for (int step = 0; step < numDrumSteps; ++step)
        {
            text << (drums.pattern[(size_t) row][(size_t) step] ? "X" : ".");

            // Separates the first sixteen steps from those after them.
            if (step == 15)
                text << "|";
        }
    }

    return text.toString();
}

// Reads like "Speed=CC7, Pitch=PitchBend, Tempo=none".
juce::String midiMappings (const MidiMapping& mapping)
{
    return "Speed=" + bindingSource (mapping.bindings[MidiMapping::speedTarget])
         + ", Pitch=" + bindingSource (mapping.bindings[MidiMapping::pitchTarget])
         + ", Tempo=" + bindingSource (mapping.bindings[MidiMapping::tempoTarget]);
}

juce::String midiLearningTarget (int target)   { return target < 0 ? juce::String ("idle") : juce::String (target); }

// The number is printed in either case, so an unknown mode can still be identified.
juce::String playbackMode (int mode)
{
    return juce::String (mode) + (mode == 1 ? " (Simple)" : " (Unknown)");
}
}
