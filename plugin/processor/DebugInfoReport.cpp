/*
 * Builds a long plain-text report on the running plug-in: machine, host, current track, engine
 * settings, playback and per-track state. ReportMachineFacts::current gathers what belongs to the
 * machine and the build, and buildDebugInfoReport joins the sections in a fixed order. It picks
 * the shown track and reads the engine's status frame once, then passes them to the helpers that
 * need them. Other values are read one at a time, so lines may describe slightly different
 * moments. The engine and the capture services may both be absent, and their sections are written
 * all the same.
 */
#include "DebugInfoReport.h"

#include "PluginProcessor.h"
#include "ReportFormats.h"
#include "ReportStatusLines.h"
#include "ReportTrackBlocks.h"

#include "core/ApplicationPaths.h"
#include "engine/voice/CompressorMeterRecord.h"
#include "state/ProjectLibrary.h"
#include "ui/shell/RelativeTimeText.h"

#include <cmath>
#include <limits>
#include <memory>

#include <sys/utsname.h>

using namespace ReportFormats;

namespace
{

// The report's format names "VST", "VST3", "AU", "AAX" and "Standalone" and calls every other
// wrapper "Unknown Format"; we name the LV2 too, since it is one of the three formats built here
// and a support reader needs to know which one ran.
juce::String formatName (juce::AudioProcessor::WrapperType wrapper)
{
    switch (wrapper)
    {
        case juce::AudioProcessor::wrapperType_VST:        return "VST";
        case juce::AudioProcessor::wrapperType_VST3:       return "VST3";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return "AU";
        case juce::AudioProcessor::wrapperType_AAX:        return "AAX";
        case juce::AudioProcessor::wrapperType_Standalone: return "Standalone";
        case juce::AudioProcessor::wrapperType_LV2:        return "LV2";   // one of the formats built here
        // These three give the same text as default, which would catch them anyway. A wrapper that
        // gets a name of its own needs its own return above them.
        case juce::AudioProcessor::wrapperType_Undefined:
        case juce::AudioProcessor::wrapperType_AudioUnitv3:
        case juce::AudioProcessor::wrapperType_Unity:
        default:                                           return "Unknown Format";
    }
}

juce::String channelLayout (const juce::AudioProcessor& processor)
{
    // The description is that of the first input bus, so a processor without input channels gets a
    // fixed text and the bus is not asked for.
    if (processor.getTotalNumInputChannels() < 1)
        return "Unknown Channel Layout";

    return processor.getChannelLayoutOfBus (true, 0).getDescription();
}

juce::String osReleaseName()
{
    const juce::File osRelease ("/etc/os-release");

    // Takes the first matching entry and drops its quotes: PRETTY_NAME="Some Linux 1" gives Some
    // Linux 1. A missing file or key ends in the empty return below, and the caller then leaves
    // out the parentheses.
    for (const auto& line : juce::StringArray::fromLines (osRelease.loadFileAsString()))
        if (line.startsWith ("PRETTY_NAME="))
            return line.fromFirstOccurrenceOf ("=", false, false).unquoted();

    return {};
}

// Yes when each test sees a quiet NaN read back from memory at run time.
juce::String nanLine()
{
    // volatile makes the compiler load the value at run time instead of working out the tests from
    // a known constant. isfinite is negated so that yes is the expected answer to all three. A
    // build whose maths options assume there are no NaNs can answer no.
    volatile float stored = std::numeric_limits<float>::quiet_NaN();
    const float value = stored;
    return yesNo (std::isnan (value)) + ", std::isfinite " + yesNo (! std::isfinite (value))
         + ", x != x " + yesNo (value != value);
}

juce::String joinedRecentImports()
{
    const auto stored = SettingsManager::getValue (SettingsKeys::recentImports);

    if (stored.isEmpty())
        return {};

    juce::StringArray paths;
    paths.addTokens (stored, "\n", {});

    // Done path by path before joining, because the joined text is no longer a single path.
    for (auto& path : paths)
        path = privatePath (path);

    return paths.joinIntoString (", ");
}

// flag points to a bool member of ChopPoint, so one loop counts locked points when given
// &ChopPoint::locked and frozen ones when given &ChopPoint::frozen. An empty list gives 0.
int countFlags (const ChopPointList& points, bool ChopPoint::* flag)
{
    int count = 0;

    for (const auto& point : points)
        count += (point.*flag) ? 1 : 0;

    return count;
}

juce::String exploreParameter (int parameter)
{
    switch (parameter)
    {
        case 0:  return "speed";
        case 1:  return "pitch";
        case 2:  return "tempo";
        default: return "none";
    }
}

// Facts about the machine come from the machine argument, the rest from the processor's current
// values. Build Type and Fast Math are fixed texts, while the NaN line is measured each time the
// report is made.
juce::String hostLines (PluginProcessor& p, const ReportMachineFacts& machine)
{
    const auto imported = p.lastImportedFile.take();
    juce::MemoryOutputStream text;

    Lines (text)
        .line ("Built: ", machine.built)
        .line ("Application: ", p.getName())
        .line ("Version: ", ApplicationPaths::getRunningVersion())
        .line ("Format: ", formatName (p.wrapperType))
        .line ("OS: ", machine.operatingSystem)
        .line ("DAW: ", machine.hostDescription)
        .line ("Channel Layout: ", channelLayout (p))
        .line ("Sample Rate: ", plain (relaxed (p.sampleRate)))
        .line ("Prepare To Play Samples Per Block: ", integer (relaxed (p.preparedBlockSize)))
        .line ("Current Samples In Block: ", integer (relaxed (p.currentBlockSize)))
        .line ("Max Samples Per Block: ", integer (relaxed (p.maxBlockSize)))
        .line ("Input Channels: ", integer (p.getTotalNumInputChannels()))
        .line ("Output Channels: ", integer (p.getTotalNumOutputChannels()))
        .line ("Imported Sample Rate: ", plain (relaxed (p.importedSampleRate)))
        .line ("Imported Bit Depth: ", integer (relaxed (p.importedBitDepth)))
        .line ("Imported File Name: ", imported.getFileName())
        .line ("Imported File Path: ", privatePath (imported.getFilePath()))
        .line ("Fast Resample: ", onOff (relaxed (p.fastResampleOnImport)))
        .line ("Chop Skip Playback: ", onOff (relaxed (p.trackVoiceStatus.skipPlay)))
        .line ("Processor: ", machine.cpuVendor)
        .line ("Architecture: ", machine.architecture)
        .line ("RAM: ", integer (machine.ramMegabytes) + " MB")
        .line ("JUCE: ", machine.juceVersion)
        .line ("C++: ", integer ((juce::int64) __cplusplus))
        .line ("Build Type: ", "Release")
        .line ("Fast Math: ", "No")
        .line ("NaN Detected: std::isnan ", nanLine())
        .line ("Build Date: ", machine.buildDate)
        .line ("Build Time: ", machine.buildTime);
    return text.toString();
}

juce::String captureLines (PluginProcessor& p)
{
    ReportStatusLines::CaptureObjects capture;

    // Without the services the two pointers stay as CaptureObjects sets them up, and
    // externalRecordLines is called all the same. The pointers are borrowed for that call only.
    if (p.externalRecordServices != nullptr)
    {
        capture.manager = &p.externalRecordServices->getCaptureManager();
        capture.client = &p.externalRecordServices->getCaptureClient();
    }

    capture.heldTakePath = p.pendingCaptureTakePath;
    capture.companionPath = ApplicationPaths::getCaptureHelperApp().getFullPathName();
    return ReportStatusLines::externalRecordLines (p, capture);
}

juce::String currentTrackLines (PluginProcessor& p, const TrackRecord& track)
{
    // Read once, so both comparisons below see the same value. 1 prints Serial, 2 prints Parallel,
    // and any other value leaves the parentheses empty.
    const auto reverbType = relaxed (track.reverb.ReverbType);
    // Read once, so that the number, the folder and the project file in the report belong
    // together. Below 1 the number line says (unclaimed).
    const auto sessionNumber = relaxed (p.sessionNumber);
    const auto sessionFolder = ApplicationPaths::getSessionFolder (sessionNumber);
    const auto sessionPath = sessionFolder.getFullPathName();
    const auto projectFile = ProjectLibrary::getProjectFile (sessionFolder);
    const auto projectPath = projectFile.getFullPathName();
    // An empty path means there is no project file, so nothing is read and a default entry is
    // used. Name and save time print (none) unless the entry is valid.
    const auto project = projectPath.isNotEmpty() ? ProjectLibrary::readProjectListEntry (projectFile) : ProjectListEntry {};
    const auto helper = ApplicationPaths::getStemHelperExecutable();
    // The stem status array needs a track index, and this function is given only the record. The
    // index is worked out by the same rule buildDebugInfoReport uses to pick the track; change
    // both together, or Stem State will describe another track.
    const auto current = SessionModel::trackShownOnPage (relaxed (p.activePage));

    juce::MemoryOutputStream text;
    Lines (text)
        .line ("Last Export Directory: ", orWord (privatePath (SettingsManager::getValue (SettingsKeys::lastExportFolder)), "Not Set Yet"))
        .line ("SpeedSemitone: ", plain (relaxed (track.speed.speedSemitone)))
        .line ("PitchSemitone: ", plain (relaxed (track.pitch.pitchSemitone)))
        .line ("BPM Plus Minus: ", plain (relaxed (track.tempo.bpmPlusMinus)))
        .line ("Reverb: ", onOff (relaxed (track.reverb.UseReverb)) + " ("
                               + (reverbType == 1 ? "Serial" : reverbType == 2 ? "Parallel" : "") + ")")
        .line ("Original Key: ", integer (relaxed (track.key.originalKey)) + " (" + (relaxed (track.key.isMinor) ? "Minor" : "Major") + ")")
        .line ("Original Tempo: ", plain (relaxed (track.originalTempo.originalTempo)))
        .line ("Preset Name: ", p.presetName.get())
        .line ("Preset Dirty: ", yesNo (relaxed (p.isPresetDirty)))
        .line ("Last Import Path: ", privatePath (track.lastImportPath.get()))
        .line ("Recent Imports: ", joinedRecentImports())
        .line ("Latency Samples: ", integer (p.getLatencySamples()))
        .line ("Playback Mode: ", ReportSessionValues::playbackMode (relaxed (p.playbackMode)))
        .line ("Is Reversed: ", onOff (relaxed (track.reverse.isReversed)))
        .line ("Stem Mode: ", ReportSessionValues::stemSelectionText (relaxed (track.stemMode.stemMode)))
        .line ("Stem Engine Available: ", yesNo (relaxed (p.stemEngineAvailable)))
        .line ("Stem Helper Installed: ", yesNo (helper != juce::File() && helper.existsAsFile()))
        .line ("Stem State: ", stemStatusText (relaxed (p.jobs.stemSeparationStatus[(size_t) current])))
        .line ("Session Number: ", sessionNumber < 1 ? juce::String ("(unclaimed)") : integer (sessionNumber))
        .line ("Session Folder: ", orWord (privatePath (sessionPath), "(none)"))
        .line ("Session Folder Exists: ", yesNo (sessionPath.isNotEmpty() && sessionFolder.isDirectory()))
        .line ("Project File: ", orWord (privatePath (projectPath), "(none)"))
        .line ("Project File Exists: ", yesNo (projectPath.isNotEmpty() && projectFile.existsAsFile()))
        .line ("Project Name: ", project.valid ? project.projectName : juce::String ("(none)"))
        .line ("Project Saved At: ", project.valid ? project.projectSavedAt : juce::String ("(none)"));
    return text.toString();
}

juce::String engineSettingLines (PluginProcessor& p)
{
    const auto& config = p.samplerEngineConfig;
    // The const reference works whether get returns a reference or a value, since binding a
    // temporary to it keeps that temporary alive until the function returns.
    const auto& drums = p.drumMachine.get();

    juce::MemoryOutputStream text;
    Lines (text)
        .line ("Disable Gain Reduction: ", yesNo (relaxed (p.disableGainReduction)))
        .line ("Disable Limiter: ", yesNo (relaxed (p.disableLimiter)))
        .line ("Chop Fade In: ", milliseconds (relaxed (config.chopFadeInSeconds)))
        .line ("Chop Fade Out: ", milliseconds (relaxed (config.chopFadeOutSeconds)))
        .line ("Declick Fade: ", milliseconds (relaxed (config.declickFadeSeconds)))
        .line ("Loop Crossfade: ", milliseconds (relaxed (config.loopCrossfadeSeconds)))
        .line ("Retrigger Crossfade: ", milliseconds (relaxed (config.retriggerCrossfadeSeconds)))
        .line ("Click Enabled: ", yesNo (relaxed (p.clickTrack.enabled)))
        .line ("Click BPM: ", fixed (relaxed (p.clickTrack.bpm), 1))
        .line ("Click Volume: ", fixed (relaxed (p.clickTrack.volume), 2))
        .line ("Drum Is Metronome: ", ReportSessionValues::drumIsMetronome (drums))
        .line ("Drum Active Preset: ", ReportSessionValues::drumActivePreset (drums))
        .line ("Drum Preset Count: ", integer ((juce::int64) drums.entries.size()))
        .line ("Drum Step Count: ", ReportSessionValues::drumStepCount (drums))
        .line ("Drum Current Step: ", ReportSessionValues::drumCurrentStep (relaxed (p.drumStep)))
        .line ("Drum Swing: ", ReportSessionValues::drumSwing (drums))
        .line ("Drum Snare Voice: ", drums.snareIsClap ? "Clap" : "Snare")
        .line ("Drum Custom Pattern: ", ReportSessionValues::drumPatternBlock (drums))
        .line ("MIDI CC Mappings: ", ReportSessionValues::midiMappings (p.midiMapping.get()))
        .line ("MIDI Learning Target: ", ReportSessionValues::midiLearningTarget (relaxed (p.midiLearn.target)));
    return text.toString();
}

// Two sources meet here. The Active Slice lines come from the processor's nowPlaying record, the
// Main Path lines from the engine frame the caller read, so the two can name different slices.
// Without an engine the frame holds its default values.
juce::String playbackLines (PluginProcessor& p, const TrackRecord& track, const EngineStatusFrame& frame)
{
    // A copy on the heap instead of the stack. The counts, the revision and the locked and frozen
    // totals below all come from this one copy, so they agree with each other.
    const auto points = std::make_unique<Model::ChopPoints> (track.chopPoints.get());
    const auto& nowPlaying = p.voiceDisplay.nowPlaying;
    const auto& explore = p.explore;
    const auto& main = frame.lastTriggered;
    // Decides whether hostIsPlaying is looked at: when false, the Host Transport line says Unknown
    // whatever that flag holds.
    const auto hostValid = relaxed (p.hostTransportValid);

    juce::MemoryOutputStream text;
    Lines (text)
        .line ("Chop Count: ", integer (relaxed (track.chopCount.chopCount)))
        .line ("Chop Mode: ", relaxed (track.chopMode.chopMode) == 1 ? "Spacey" : "Transient")
        .line ("Chop Real Transients: ", integer (points->numRealTransients))
        .line ("Chop Real Spacey: ", integer (points->numRealSpaceyPoints))
        .line ("Chop Analysis Valid: ", yesNo (points->analysisValid))
        .line ("Chop Revision: ", integer (points->revision))
        .line ("Chop Locked Count: ", integer (countFlags (points->points, &ChopPoint::locked)))
        .line ("Chop Frozen Count: ", integer (countFlags (points->points, &ChopPoint::frozen)))
        .line ("Chop Analysis Running: ", yesNo (relaxed (p.jobs.chopAnalysisRunning)))
        .line ("Chop Active Index: ", relaxed (nowPlaying.chopIndex) < 0 ? juce::String ("none") : integer (relaxed (nowPlaying.chopIndex)))
        .line ("Chop Slice Playback Active: ", yesNo (relaxed (nowPlaying.valid) != 0))
        .line ("Active Page: ", integer (relaxed (p.activePage)))
        .line ("Performance Voices: ", relaxed (p.performancePolyphony.isPolyphonic) ? "Poly" : "Mono")
        .line ("Performance Force Midi Hold: ", onOff (relaxed (p.performanceForceMidiHold.isEnabled)))
        .line ("Performance Play With DAW: ", onOff (relaxed (p.performancePlayWithDaw.isEnabled)))
        .line ("Performance Bypass Spacebar: ", onOff (relaxed (p.performanceBypassSpacebar.isEnabled)))
        .line ("Stop Key: ", relaxed (p.stopKey.key) == Model::StopKey::shiftSpacebar ? "Shift+Spacebar" : "Spacebar")
        .line ("Host Transport: ", ! hostValid ? "Unknown" : relaxed (p.hostIsPlaying) ? "Playing" : "Stopped")
        .line ("Active Slice Track: ", oneBased (relaxed (nowPlaying.track)))
        .line ("Active Slice Source: ", relaxed (nowPlaying.isSaved) ? "pool" : "visible")
        .line ("Main Path Slice Track: ", oneBased (main.track))
        .line ("Main Path Slice Source: ", main.isSaved ? "pool " + integer (main.savedIndex) : juce::String ("visible"))
        .line ("Poly UI Slots: ", ReportTrackBlocks::polySlotList (p))
        .line ("Raw Held MIDI Notes: ", ReportTrackBlocks::heldNoteList (p))
        .line ("Explore Active: ", yesNo (relaxed (explore.active)))
        .line ("Explore Track: ", oneBased (relaxed (explore.track)))
        .line ("Explore Pool Slot: ", oneBased (relaxed (explore.savedChopIndex)))
        .line ("Explore Param: ", exploreParameter (relaxed (explore.parameter)))
        .line ("Explore Candidate: ", fixed (relaxed (explore.value), 1))
        .line ("Explore Candidate Seq: ", integer (relaxed (explore.changeCounter)))
        .line ("Importing Track: ", oneBased (relaxed (p.jobs.importTrack)));
    return text.toString();
}

// The column width in the compressor label is taken from the constant and follows any change to
// it. With no engine, the Primed States line is built from default counters instead of being left
// out, so the report keeps the same set of lines.
juce::String counterLines (PluginProcessor& p)
{
    juce::MemoryOutputStream text;
    Lines (text)
        .line ("Fixed Length Frames:", ReportTrackBlocks::chopFrameBlock (p))
        .line ("Last Clicked Gap Spans:", ReportTrackBlocks::gapSpanBlock (p))
        .line ("Effects Racks Rendered Last Block: ", integer (relaxed (p.renderStatistics.racksRenderedLastBlock)))
        .line ("Compressor Meter (column ", fixed (CompressorMeterRecord::columnMilliseconds, 2) + " ms):"
                                                + ReportTrackBlocks::compressorMeterBlock (p))
        .line ("Stretcher Frames: MostStepsInOneBlock=", ReportStatusLines::stretcherValue (p))
        .line ("Primed States: Held=", p.engine != nullptr ? ReportStatusLines::primedStatesValue (p.engine->getPrimedStateCounters())
                                                            : ReportStatusLines::primedStatesValue (PrimedStateCounters {}))
        .line ("Saved Chop Pools:", ReportTrackBlocks::savedChopPoolBlock (p));
    return text.toString();
}
}

ReportMachineFacts ReportMachineFacts::current()
{
    ReportMachineFacts facts;
    facts.built = RelativeTimeText();

    // Zeroed, so the name fields are empty strings until uname fills them. haveNames keeps them
    // out of the report when the call fails.
    struct utsname names {};
    const auto haveNames = uname (&names) == 0;
    const auto release = osReleaseName();
    // Parts are added only when known: release 1.2.3 and the name Some Linux 1 give "Linux 1.2.3
    // (Some Linux 1)", and with neither the line is just "Linux".
    facts.operatingSystem = juce::SystemStats::getOperatingSystemName()
                          + (haveNames ? " " + juce::String (names.release) : juce::String())
                          + (release.isNotEmpty() ? " (" + release + ")" : juce::String());
    // The report's format has the constant "64" here; we give the machine's own name ("x86_64",
    // "aarch64"), which is what builds of this platform differ in.
    facts.architecture = haveNames ? juce::String (names.machine) : juce::String ("unknown");

    facts.hostDescription = juce::PluginHostType().getHostDescription();
    facts.cpuVendor = juce::SystemStats::getCpuVendor();
    facts.ramMegabytes = juce::SystemStats::getMemorySizeInMegabytes();
    // The report's label already says JUCE, so "JUCE v1.2.3" is cut to "v1.2.3".
    facts.juceVersion = juce::SystemStats::getJUCEVersion().replace ("JUCE ", "");
    // The compiler fills in both when it compiles this source file, so they keep their values when
    // a later build reuses the compiled object.
    facts.buildDate = __DATE__;
    facts.buildTime = __TIME__;
    return facts;
}

// Gathers the machine facts at the moment of the call. The other overload takes them as an
// argument, so a caller can supply its own.
juce::String buildDebugInfoReport (PluginProcessor& processor)
{
    return buildDebugInfoReport (processor, ReportMachineFacts::current());
}

// Call it on the thread where the views read the engine status: the snapshot has one reader, and a
// call from elsewhere would add a second.
juce::String buildDebugInfoReport (PluginProcessor& p, const ReportMachineFacts& machine)
{
    const auto& track = p.getTrack (SessionModel::trackShownOnPage (p.activePage.load (std::memory_order_relaxed)));

    // The engine's published block status, read as the views read it (same thread, one reader).
    EngineStatusFrame frame;

    // Without an engine the frame keeps its defaults, and the sections below use it as it is.
    if (p.engine != nullptr)
        p.engine->getStatusSnapshot().read (frame);

    std::array<bool, numTracks> hasAudio {};

    // Copies the flags into the array that perTrackBlock is given. It runs over numTracks entries,
    // so the frame must carry at least that many.
    for (size_t t = 0; t < hasAudio.size(); ++t)
        hasAudio[t] = frame.trackHasAudio[t];

    // The first value says whether an FFmpeg executable was found, an empty juce::File meaning
    // none. Values are matched to ReelFacts by position, so the order of its fields matters here.
    const ReportStatusLines::ReelFacts reel { ApplicationPaths::getFfmpegExecutable() != juce::File(),
                                             p.reelTitle.get(), p.producerTag.get() };

    // Appended to a stream: a string appended to would be scanned for its end at every piece.
    juce::MemoryOutputStream text (192 * 1024);
    // The stream starts with 192 * 1024 = 196608 bytes, so a report shorter than that is appended
    // without enlarging the buffer. The order of the calls is the order of the sections in the
    // text.
    text << "Debug Info: \n\n-- Processor --"
         << hostLines (p, machine)
         << captureLines (p)
         << currentTrackLines (p, track)
         << ReportSessionValues::stemTrackBlock (p, p)
         << engineSettingLines (p)
         << playbackLines (p, track, frame)
         << ReportTrackBlocks::perTrackBlock (p, hasAudio);

    Lines (text)
        .line ("Accepts MIDI: ", yesNo (p.acceptsMidi()))
        .line ("Produces MIDI: ", yesNo (p.producesMidi()));

    text << ReportStatusLines::reelLines (p, reel)
         << ReportStatusLines::dialogLines (p)
         << counterLines (p);

    Lines (text).line ("Is Standalone: ", yesNo (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone));

    // The engine's own text closes the report. Without an engine, the fixed text supplies the
    // Manager and Debug Log headings, so the report still ends with both.
    text << "\n" << (p.engine != nullptr ? p.engine->getDebugInfo() : juce::String ("-- Manager --\n\n-- Debug Log --\nNo log data available."));
    return text.toString();
}
