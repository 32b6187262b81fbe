/*
 * Turns play, release, seek and kill requests into trigger inputs and voice changes. A play
 * request is packed into a trigger code and paired with the key that shows the same chop, or -1;
 * the release of a chop works that key out again from the key map and queues a note-off. Both
 * sides therefore have to follow one key layout, and a release uses the page and bank of its own
 * moment, not those of the trigger. Seek and kill bypass the trigger inputs and act on playback
 * directly.
 */
#include "PlaybackCommands.h"

#include "engine/voice/ActiveTrackControl.h"
#include "KeyMapCopies.h"
#include "engine/voice/PolyVoice.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceRenderer.h"
#include "engine/voice/TrackVoiceState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <cmath>

//==============================================================================
TriggerCode PlaybackCommands::chopCode (int track, int chopIndex) noexcept
{
    // Chop 5 of track 2 becomes 0x205; the masks keep an oversized index out of the track bits.
    return ((TriggerCode) (track & 0xf) << 8) | ((TriggerCode) chopIndex & 0xffu);
}

TriggerCode PlaybackCommands::savedChopCode (int track, int savedChopIndex) noexcept
{
    return chopCode (track, savedChopIndex) | TriggerCodes::savedChopFlag;
}

TriggerCode PlaybackCommands::frameSpanCode (int track, int frameIndex) noexcept
{
    // Frame 3 of track 1 gives 0x6000 + 0x100 + 0xfd = 0x61fd.
    return ((TriggerCode) (frameIndex & 0x7f) << 13) | ((TriggerCode) (track & 0xf) << 8) | 0xfdu;
}

TriggerCode PlaybackCommands::gapSpanCode (int track) noexcept
{
    return ((TriggerCode) (track & 0xf) << 8) | 0xfcu;
}

int PlaybackCommands::codeTrack (TriggerCode code) noexcept
{
    return juce::jmin (numTracks - 1, (int) ((code >> 8) & 0xfu));
}

int PlaybackCommands::codeIndex (TriggerCode code) noexcept
{
    const auto byte = (int) (code & 0xffu);
    // 0xfd is 253 and reads as -3, while 0xff stays 255.
    return byte >= 0xfc && byte <= 0xfe ? byte - 0x100 : byte;
}

int PlaybackCommands::seekTarget (float percent, int length) noexcept
{
    // This runs before the clamp, so an infinite percent goes to 0 and not to the end.
    if (! std::isfinite (percent) || length <= 0)
        return 0;

    const auto fraction = percent < 0.0f ? 0.0 : juce::jmin (100.0, (double) percent) * 0.01;
    const auto v = (double) length * fraction;
    // The added constant is the largest double below 0.5; adding 0.5 itself could lift a value
    // just under a half to the next integer. Length 1001 at 50 percent gives 500.5 and lands on
    // 501.
    const auto rounded = std::trunc (v + std::copysign (0.49999999999999994, v));
    return (int) juce::jlimit (0.0, (double) length, rounded);
}

int PlaybackCommands::chopKey (int chopIndex, int track, int page, int savedCount) noexcept
{
    if (chopIndex < 0 || page < 1 || juce::jmin (page, 9) - 1 != track)
        return -1;

    const auto key = 60 + savedCount + chopIndex;
    return key < 128 ? key : -1;
}

int PlaybackCommands::savedChopKey (int decodedIndex, int track, int page, int bank, int savedBelow) noexcept
{
    // A span byte in a saved code names no saved chop, so it lights no key.
    if (decodedIndex < 0)
        return -1;

    if (page < 1)
    {
        // Index 10 with 70 saved chops below it in bank 1 gives 10 + 70 - 64 = 16, key 76.
        const auto d = decodedIndex + savedBelow - 64 * bank;
        return d >= 0 && d <= 63 ? d + 60 : -1;
    }

    return juce::jmin (page, 9) - 1 == track && decodedIndex < 68 ? decodedIndex + 60 : -1;
}

//==============================================================================
void PlaybackCommands::runSeek (float percent) noexcept
{
    const auto length = tracks[(size_t) activeTrack].recordedBuffer.getNumSamples();

    // A playing voice moves there itself once its declick fade is out.
    activeTrackControl.stopActiveTrackPlayback();
    trackVoiceRenderer.seekTo (seekTarget (percent, length));
}

void PlaybackCommands::runKillSavedChopPlayback (int track, int savedChopIndex) noexcept
{
    // A hundredth of a second, 441 samples at 44100 Hz, and at least 1.
    const auto ramp = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));

    for (auto& v : polyVoices)
    {
        if (! v.isOccupied() || v.track != track || ! v.isSaved || v.savedIndex != savedChopIndex)
            continue;

        // A voice already releasing keeps its own fade.
        if (v.state == PolyVoice::playing)
        {
            v.releaseOffset = 0;
            v.releaseLength = v.releaseRemaining = ramp;
            v.state = PolyVoice::releasing;
        }
    }

    const auto& slice = tracks[(size_t) activeTrack].slice;

    // Without the sign test a negative request would match a slice whose savedIndex is the same
    // negative number.
    if (slice.active && activeTrack == track && savedChopIndex >= 0 && slice.savedIndex == savedChopIndex)
    {
        status.playbackStopped = true;
        trackVoice.stopped = true;
        activeTrackControl.stopActiveTrackPlayback();
    }
}

void PlaybackCommands::runTriggerChop (int track, int chopIndex) noexcept
{
    const auto code = chopCode (track, chopIndex);
    // The key comes from the track the code names, so track 12 is treated as 8. When no key shows
    // the chop, the trigger is still posted, with key -1.
    postTrigger (code, chopKey (chopIndex, codeTrack (code), keyMap.page, savedChopCount (codeTrack (code))), false);
}

void PlaybackCommands::runTriggerSavedChop (int track, int savedChopIndex) noexcept
{
    const auto code = savedChopCode (track, savedChopIndex);
    const auto codedTrack = codeTrack (code);
    const auto key = savedChopKey (codeIndex (code), codedTrack, keyMap.page, keyMap.keyBank, savedChopsBelow (codedTrack));
    postTrigger (code, key, true);
}

void PlaybackCommands::runTriggerFrameSpan (int track, int frameIndex) noexcept
{
    postTrigger (frameSpanCode (track, frameIndex), -1, false);
}

// The span is remembered for the track the code names, then played.
void PlaybackCommands::runTriggerGapSpan (int track, double startPercent, double endPercent) noexcept
{
    const auto code = gapSpanCode (track);
    auto clampPercent = [] (double p) { return std::isfinite (p) ? juce::jlimit (0.0, 100.0, p) : 0.0; };
    auto& span = status.lastClickedGapSpan[(size_t) codeTrack (code)];
    span.startPercent.exchange (clampPercent (startPercent));
    span.endPercent.exchange (clampPercent (endPercent));
    postTrigger (code, -1, false);
}

void PlaybackCommands::runReleaseChop (int chopIndex) noexcept
{
    if (chopIndex < 0 || keyMap.page < 1)
        return;

    // The request names no track, so the shown one supplies the saved-chop count that shifts the
    // key.
    const auto k = savedChopCount (shownTrack()) + chopIndex;

    if (k >= -60 && k <= 67)
        appendNoteOff (k + 60);
}

void PlaybackCommands::runReleaseSavedChop (int track, int savedChopIndex) noexcept
{
    const auto page = keyMap.page;

    if (page >= 1)
    {
        const auto key = savedChopIndex + 60;

        if (shownTrack() == track && key >= 0 && key <= 127)
            appendNoteOff (key);

        return;
    }

    // The same arithmetic as in savedChopKey, so that the note-off carries the key the trigger was
    // given.
    const auto k = savedChopIndex + savedChopsBelow (juce::jlimit (0, numTracks - 1, track)) - 64 * keyMap.keyBank;

    if (k >= 0 && k <= 63)
        appendNoteOff (k + 60);
}

void PlaybackCommands::runReleaseFrameSpan (bool immediate) noexcept
{
    auto& releases = triggers.releases;
    releases.frameSpan = true;
    releases.frameSpanForce = releases.frameSpanForce || immediate;   // several in one block combine
}

// A gap span always releases fully: there is nothing like a frame span's immediate release.
void PlaybackCommands::runReleaseGapSpan() noexcept
{
    triggers.releases.gapSpan = true;
}

//==============================================================================
void PlaybackCommands::postTrigger (TriggerCode code, int key, bool exploreTakesPendingSlot) noexcept
{
    auto& inputs = triggers;
    const auto track = codeTrack (code);
    const auto overlap = session.performancePolyphony.isPolyphonic.load() || session.tracks[(size_t) track].polyphony.isPolyphonic.load();

    // While explore is active a saved chop takes the pending slot even on an overlapping track,
    // the slot MIDI explore also writes.
    if (overlap && ! (exploreTakesPendingSlot && status.explore.active.load()))
    {
        inputs.noteOns.append ({ code, key, 1.0f, 0 });   // dropped when 32 wait
        return;
    }

    // Requests carry no velocity or position, so they play at gain 1 and offset 0.
    inputs.pending.code.exchange (code);
    inputs.pending.key = key;
    inputs.pending.gain = 1.0f;
    inputs.pending.offset = 0;
}

void PlaybackCommands::appendNoteOff (int key) noexcept
{
    triggers.noteOffs.append ({ key, 0 });   // dropped when 32 wait
}

int PlaybackCommands::savedChopCount (int track) const noexcept
{
    return tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].tables.savedChopCount;
}

// Adds up the tracks before this one: counts of 4 and 6 put track 2 at 10, and track 0 is at 0.
int PlaybackCommands::savedChopsBelow (int track) const noexcept
{
    int count = 0;

    for (int t = 0; t < juce::jlimit (0, 9, track); ++t)
        count += savedChopCount (t);

    return count;
}

int PlaybackCommands::shownTrack() const noexcept
{
    // Gives -1 on the performance page, which is why the callers test the page first.
    return juce::jmin (keyMap.page, 9) - 1;
}

//==============================================================================
void PlaybackCommands::publishMirrors() noexcept
{
    // activeTrack is a plain int, so other threads need this atomic copy to read it without a
    // race.
    activeTrackMirror.store (activeTrack);
}

float PlaybackCommands::getActiveTrackPlayheadPercent() const noexcept
{
    const auto length = status.trackVoiceStatus.activeTrackLength.load();

    if (length <= 0)
        return 0.0f;

    const auto& state = tracks[(size_t) juce::jlimit (0, numTracks - 1, activeTrackMirror.load())];
    // Playhead 24000 of 96000 gives 25. The clamp covers a playhead outside the published length.
    return juce::jlimit (0.0f, 100.0f, (float) ((double) state.playhead.load() / (double) length * 100.0));
}
