#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/VoiceSet.h"
#include "audio/WaveformPeakCache.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class ActiveTrackControl;
class ChopTriggering;
class EngineProcessors;
class EnginePosts;
class FreeBins;
class SessionModel;
class SharedTrackAudio;
class StemSeparationRequests;
class TrackAudioSwaps;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The parts the commands work with, beside the core and the voices. A private base of
// TrackAudioCommands, whose code names them as its own.
struct TrackAudioCommandsParts
{
    EngineProcessors& processors;
    FreeBins& freeBins;
    const SharedTrackAudio& sharedAudio;
    TrackAudioSwaps& audioSwaps;
    StemSeparationRequests& stemRequests;
    ChopTriggering& triggering;
};

// The three commands that replace a track's audio (duplicate one track onto another, delete one
// track's audio, clear every track) and the audio-thread routine that empties a track.
//
// Acceptance. A command is accepted only when no job is busy and its task is on the task ring:
// the running flag is set, the task posted, and only then is onAccepted called (the caller edits
// the model there). A full ring clears the flag again and refuses without calling onAccepted. The
// task waits for onAccepted to return before it touches anything: a task that the audio thread
// reaches sooner is held in `held` and run at the next block start once the caller has released
// its ticket. At most one job is in flight, because every command refuses while either running
// flag is set. The task clears its flag on every path (an overtaken duplicate whose caller asked to
// hear of it does so on the message thread, right after the caller's handler); an engine destroyed
// with a job in flight clears it in its destructor, so no flag outlives its job.
//
// Duplicate copies. The message thread copies the source's audio from the track's shared snapshot
// (buffers that never change while held) into the target's staging buffers; the task swaps them in
// only while the source still holds the audio of that snapshot. No other thread reads a buffer that
// the audio thread may swap; the audio thread copies only a full mix that waits in stem buffer 0
// while a stem plays (readers cannot share it), into the staging sized for it.
//
// Threads: duplicateTrackAudio, deleteTrackAudio and clearAllTrackAudio on the message thread;
// everything else on the audio thread.
class TrackAudioCommands : private TrackAudioCommandsParts
{
public:
    using Parts = TrackAudioCommandsParts;

    // The jobs replace the audio of `tracks` through `audioSwaps` (copying from what `sharedAudio`
    // holds), which also clears their stem-cache records; they park what they replace in
    // `freeBins`, set the track records of `session` and the job flags and mirrors of `status`,
    // reset the poly voices (and the key hold state through `triggering`), the track voice and the
    // processors of the tracks and of `processors`, empty the waveforms of `peakCaches`, restart
    // stem separations through `stemRequests` and stop and sync the active track through
    // `activeTrackControl`. Tasks and jobs go through `posts`.
    TrackAudioCommands (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& activeControl,
                        TrackPeakCaches& caches) noexcept;
    ~TrackAudioCommands();

    // Message thread. False (nothing changed, onAccepted not called) while any job is busy, when
    // the source has no audio or the task ring is full. An accepted duplicate that an import or a
    // change of the source's audio overtakes leaves the target's audio alone and then calls
    // onOvertaken on the message thread, before its running flag clears, so that the caller can
    // take back what onAccepted changed before any other job is accepted.
    bool duplicateTrackAudio (int source, int target, std::function<void()> onAccepted,
                              std::function<void()> onOvertaken = {});
    bool deleteTrackAudio (int track, std::function<void()> onAccepted);
    bool clearAllTrackAudio (std::function<void()> onAccepted);

    // True when an import, reverse, resample, chop analysis, duplicate or clear is running.
    bool isBusy() const noexcept;

    // Audio thread, block start: runs a held job whose caller has returned.
    void serveBlockStart() noexcept;

    // Audio thread: empties one track (stops what plays it, releases its audio and stems, resets
    // its processors and clears its peaks). The buffers go to the free bins, and are freed in place
    // only when every bin is taken.
    void clearTrackAudio (int track) noexcept;

    // Audio thread: resets a track's stems (the stem buffers go to the free bins, results still
    // under way are ignored).
    void resetTrackStems (int track) noexcept;

    enum class JobKind : int { none, duplicate, deleteTrack, clearAll };

    struct Job
    {
        JobKind kind = JobKind::none;
        int source = 0;
        int target = 0;
        int32_t sourceGeneration = 0;   // the source audio the staging was copied from
        uint32_t ticket = 0;
        bool reportsOvertaken = false;  // a duplicate whose caller left an overtaken handler
    };

private:
    bool accept (Job job, std::atomic<bool>& runningFlag, std::function<void()>& onAccepted);
    void receive (const Job& job) noexcept;
    void runHeldJobIfReleased() noexcept;
    void runDuplicate (const Job& job) noexcept;
    void finishOvertakenDuplicate (const Job& job) noexcept;
    void takeOvertakenHandler (uint32_t ticket, bool run);
    void runDelete (int track) noexcept;
    void runClearAll() noexcept;
    void finishJob (std::atomic<bool>& runningFlag) noexcept;

    bool stageFullMix (int source, int target) noexcept;
    void discardStaging (int target) noexcept;
    void resetPolyVoicesAndKeys() noexcept;
    void resetActiveTrackProcessors() noexcept;
    void applyAudioChange (int track, bool keepRunning) noexcept;

    SessionModel& session;
    SessionStatus& status;
    std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    TrackPeakCaches& peakCaches;
    ActiveTrackControl& activeTrackControl;
    EnginePosts& posts;

    uint32_t lastTicket = 0;                     // message thread
    std::atomic<uint32_t> releasedTicket { 0 };  // message thread writes, audio thread reads
    std::atomic<bool> jobInFlight { false };     // from acceptance until the task finished
    Job held;                                    // audio thread

    // Message thread: the caller's handler of an overtaken duplicate, for the job with this ticket.
    std::function<void()> overtakenHandler;
    uint32_t overtakenTicket = 0;

    JUCE_DECLARE_NON_COPYABLE (TrackAudioCommands)
};
