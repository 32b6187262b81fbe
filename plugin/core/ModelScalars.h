#pragma once

#include <atomic>

// Scalar values of a track's session model. Each field is an atomic with its default, so the audio
// thread and the views always read whole fields while the message thread stores new values. A copy
// loads and stores field by field: a reader on another thread may see the first field of a
// two-field value change before the second. Nothing here clamps; the editing commands keep values
// in range.
//
// Writers: the message thread (undoable actions, state reader, reset, the processor's timer) unless
// a value names another writer and the rule between them. Readers: any thread.
namespace Model
{
    template <typename Value>
    inline void copyField (std::atomic<Value>& destination, const std::atomic<Value>& source) noexcept
    {
        destination.store (source.load());
    }

    // Playback speed offset in semitones; s plays at 2^(s/12) times the rate and shifts the pitch.
    // Speed, pitch and tempo offset have a second writer: the MIDI path on the audio thread stores
    // the shown track's value from a mapped controller. The last store wins (a controller move is a
    // performance gesture over the stored value, not an undoable edit); the MIDI path then asks the
    // message thread to refresh the saved state.
    struct Speed
    {
        std::atomic<float> speedSemitone { 0.0f };

        Speed() = default;
        Speed (const Speed& other) noexcept { *this = other; }
        Speed& operator= (const Speed& other) noexcept { copyField (speedSemitone, other.speedSemitone); return *this; }
    };

    // Pitch shift in semitones without change of speed.
    struct Pitch
    {
        std::atomic<float> pitchSemitone { 0.0f };

        Pitch() = default;
        Pitch (const Pitch& other) noexcept { *this = other; }
        Pitch& operator= (const Pitch& other) noexcept { copyField (pitchSemitone, other.pitchSemitone); return *this; }
    };

    // Tempo offset in BPM, added to the original tempo.
    struct Tempo
    {
        std::atomic<float> bpmPlusMinus { 0.0f };

        Tempo() = default;
        Tempo (const Tempo& other) noexcept { *this = other; }
        Tempo& operator= (const Tempo& other) noexcept { copyField (bpmPlusMinus, other.bpmPlusMinus); return *this; }
    };

    // Tempo of the imported material in BPM.
    struct OriginalTempo
    {
        std::atomic<float> originalTempo { 120.0f };

        OriginalTempo() = default;
        OriginalTempo (const OriginalTempo& other) noexcept { *this = other; }
        OriginalTempo& operator= (const OriginalTempo& other) noexcept { copyField (originalTempo, other.originalTempo); return *this; }
    };

    // Key of the imported material: pitch class (0 = C .. 11 = B) and minor flag.
    struct Key
    {
        std::atomic<int> originalKey { 0 };
        std::atomic<bool> isMinor { false };

        Key() = default;
        Key (const Key& other) noexcept { *this = other; }
        Key& operator= (const Key& other) noexcept
        {
            copyField (originalKey, other.originalKey);
            copyField (isMinor, other.isMinor);
            return *this;
        }
    };

    // The track plays its reversed audio. The message thread toggles it; the audio thread puts it
    // back only when the reversal it asked for was refused, with a compare-and-swap from the value it
    // saw, so a newer toggle is never overwritten. Duplicate and clear (audio-thread tasks of the
    // message thread's commands, accepted before they run) set it with the audio they install.
    struct Reverse
    {
        std::atomic<bool> isReversed { false };

        Reverse() = default;
        Reverse (const Reverse& other) noexcept { *this = other; }
        Reverse& operator= (const Reverse& other) noexcept { copyField (isReversed, other.isReversed); return *this; }
    };

    // Stem selection: 0 the full mix; 1..4 one stem (1 vocals, 2 drums, 3 other, 4 bass); 16 + m a
    // set of two or three stems, bit n-1 of m standing for stem n. All four stems are stored as 0.
    // Second writer: the audio thread's install of new audio (an import without kept chops, a
    // duplicate, a clear) stores the selection that belongs to that audio. The install wins over an
    // edit that raced it: the stems the edit chose belonged to the audio that was replaced.
    struct StemMode
    {
        std::atomic<int> stemMode { 0 };

        StemMode() = default;
        StemMode (const StemMode& other) noexcept { *this = other; }
        StemMode& operator= (const StemMode& other) noexcept { copyField (stemMode, other.stemMode); return *this; }
    };

    // Number of chop markers placed from the rankings.
    struct ChopCount
    {
        std::atomic<int> chopCount { 12 };

        ChopCount() = default;
        ChopCount (const ChopCount& other) noexcept { *this = other; }
        ChopCount& operator= (const ChopCount& other) noexcept { copyField (chopCount, other.chopCount); return *this; }
    };

    // Transient (chops on strong hits) or Spacey (chops in the calm gaps).
    struct ChopMode
    {
        static constexpr int transient = 0;
        static constexpr int spacey = 1;

        std::atomic<int> chopMode { transient };

        ChopMode() = default;
        ChopMode (const ChopMode& other) noexcept { *this = other; }
        ChopMode& operator= (const ChopMode& other) noexcept { copyField (chopMode, other.chopMode); return *this; }
    };

    // Chops of the track may overlap as polyphonic voices.
    struct TrackPolyphony
    {
        std::atomic<bool> isPolyphonic { false };

        TrackPolyphony() = default;
        TrackPolyphony (const TrackPolyphony& other) noexcept { *this = other; }
        TrackPolyphony& operator= (const TrackPolyphony& other) noexcept { copyField (isPolyphonic, other.isPolyphonic); return *this; }
    };

    // Playback mode of the track.
    struct TrackTriggerMode
    {
        enum : int { shot = 0, gate = 1, hybrid = 2 };

        std::atomic<int> mode { hybrid };

        TrackTriggerMode() = default;
        TrackTriggerMode (const TrackTriggerMode& other) noexcept { *this = other; }
        TrackTriggerMode& operator= (const TrackTriggerMode& other) noexcept { copyField (mode, other.mode); return *this; }
    };

    // Note velocity scales the chop's volume.
    struct TrackVelocityToVolume
    {
        std::atomic<bool> enabled { true };

        TrackVelocityToVolume() = default;
        TrackVelocityToVolume (const TrackVelocityToVolume& other) noexcept { *this = other; }
        TrackVelocityToVolume& operator= (const TrackVelocityToVolume& other) noexcept { copyField (enabled, other.enabled); return *this; }
    };

    // The original tempo is rounded automatically.
    struct TrackAutoRoundTempo
    {
        std::atomic<bool> enabled { true };

        TrackAutoRoundTempo() = default;
        TrackAutoRoundTempo (const TrackAutoRoundTempo& other) noexcept { *this = other; }
        TrackAutoRoundTempo& operator= (const TrackAutoRoundTempo& other) noexcept { copyField (enabled, other.enabled); return *this; }
    };
}

// The track's own reverb switch and kind, read by the render and the exports. No undoable action
// changes it.
struct TrackReverb
{
    std::atomic<bool> UseReverb { false };
    std::atomic<int> ReverbType { 1 };

    TrackReverb() = default;
    TrackReverb (const TrackReverb& other) noexcept { *this = other; }
    TrackReverb& operator= (const TrackReverb& other) noexcept
    {
        Model::copyField (UseReverb, other.UseReverb);
        Model::copyField (ReverbType, other.ReverbType);
        return *this;
    }
};
