/*
 * Fills a buffer with the next source samples of a voice, forwards or backwards, as a loop or as a
 * single pass, and advances the caller's Playback record. The read method clamps the position and
 * picks readLoop or readOneShot. Both copy a run of samples, fade it in over audio that was
 * swapped out, then blend the loop's crossfade zone, in that order. Source positions count frames
 * of the whole track, while the held audio may begin at an origin further in; samples it lacks
 * become silence and are reported as uncovered. blendPreviousPlayback is a separate step that
 * fades out what a retrigger cut off.
 */
#include "VoiceSourceReader.h"

#include <cmath>

VoiceSourceReader::Result VoiceSourceReader::read (juce::AudioBuffer<float>& buffer, int channels, const Source& source,
                                                   int count, Playback& playback) const noexcept
{
    Result result;
    // The old content is neither kept nor cleared, and memory is reused when it suffices. Both
    // read paths must therefore write or clear all `count` samples.
    buffer.setSize (channels, juce::jmax (0, count), false, false, true);

    if (count < 1)
        return result;

    const auto length = source.length;
    playback.position = juce::jlimit (0, length, playback.position);
    // Start is the lower frame and end the upper one in both directions, so backward playback
    // begins at the end.
    result.begin = playback.backwards ? juce::jlimit (0, length, playback.end) : juce::jlimit (0, length, playback.start);

    if (playback.looping)
        readLoop (buffer, source, count, playback, result);
    else
        readOneShot (buffer, source, count, playback, result);

    return result;
}

VoiceSourceReader::LoopZone VoiceSourceReader::loopZoneFor (int lo, int hi, int length, bool backwards) const noexcept
{
    LoopZone zone { lo, hi };

    // The zone takes at most half the loop, and loops under 3 frames get none. With 0.01 s at
    // 44100 Hz the zone is 441 frames for a loop of 1000 to 5000, but 300 for a loop of 1000 to
    // 1600.
    if (hi - lo >= 3)
        zone.crossfade = juce::jmax (0, juce::jmin ((hi - lo) / 2, (int) std::lround (settings.loopCrossfadeSeconds * sampleRate)));

    // With audio outside the loop the zone blends towards what leads into the loop start; without
    // it, towards the loop's own first samples (and the wrap then skips them).
    zone.preRoll = backwards ? hi + zone.crossfade <= length : zone.crossfade <= lo;
    return zone;
}

void VoiceSourceReader::readLoop (juce::AudioBuffer<float>& buffer, const Source& source, int count,
                                  Playback& playback, Result& result) const noexcept
{
    const auto length = source.length;
    const auto backwards = playback.backwards;
    const auto lo = juce::jlimit (0, length, playback.start);
    const auto hi = juce::jlimit (0, length, playback.end);
    const auto zone = loopZoneFor (lo, hi, length, backwards);
    const auto x = zone.crossfade;
    // Without a pre-roll the zone has already played the loop's first x frames, so the wrap lands
    // behind them. With lo 100, hi 5000 and x 441 the zone blends in frames 100 to 540 and
    // playback goes on at 541. With a pre-roll the blended frames end just before lo, so it goes
    // on at lo itself.
    const auto wrapTarget = (zone.preRoll || x < 1) ? (backwards ? hi : lo)
                                                    : (backwards ? juce::jmax (lo, hi - x) : juce::jmin (hi, lo + x));
    auto position = playback.position;
    int filled = 0;

    // An empty loop must not enter, as nothing would ever be filled. Otherwise each pass adds at
    // least one sample, and a short loop may wrap several times in one block.
    while (filled < count && hi > lo)
    {
        if (! backwards)
        {
            // A position outside the loop jumps to its start and does not count as a wrap.
            if (position >= hi || position < lo)
                position = lo;

            const auto n = juce::jmin (hi - position, count - filled);
            result.uncovered |= ! copy (buffer, filled, source, position, n, false);
            crossfadeFromPreviousBuffer (buffer, filled, n, position, false, length, playback.bufferSwap);
            result.uncovered |= ! blendLoopZone (buffer, filled, source, position, n, false, zone);
            position += n;
            filled += n;

            if (position >= hi)
            {
                playback.wrapped = true;
                position = wrapTarget;
            }
        }
        else
        {
            // Backwards, the position lies one above the next frame to play. So hi is a valid
            // place to start, and at lo nothing is left.
            if (position <= lo || position > hi)
                position = hi;

            const auto n = juce::jmin (position - lo, count - filled);
            result.uncovered |= ! copy (buffer, filled, source, position - n, n, true);
            crossfadeFromPreviousBuffer (buffer, filled, n, position - n, true, length, playback.bufferSwap);
            result.uncovered |= ! blendLoopZone (buffer, filled, source, position, n, true, zone);
            position -= n;
            filled += n;

            if (position <= lo)
            {
                playback.wrapped = true;
                position = wrapTarget;
            }
        }
    }

    if (filled < count)
        buffer.clear (filled, count - filled);

    // Tells a later one-shot read that playback stands part way through the zone. The edges are
    // excluded: at the zone's first frame no blend has begun yet.
    playback.inLoopCrossfade = x > 0 && (backwards ? (position > lo && position < lo + x) : (position > hi - x && position < hi));

    // The envelope runs over the whole block at once and keeps its own position, so it does not
    // start again at each wrap.
    if (playback.envelope != nullptr)
        playback.envelopePosition = ChopEnvelope::applyLoopingEnvelope (buffer, 0, count, playback.envelopePosition,
                                                                        *playback.envelope, sampleRate);

    playback.position = position;
    result.copied = filled;
    result.looped = true;
}

void VoiceSourceReader::readOneShot (juce::AudioBuffer<float>& buffer, const Source& source, int count,
                                     Playback& playback, Result& result) const noexcept
{
    const auto length = source.length;
    const auto backwards = playback.backwards;
    const auto b = result.begin;
    const auto e = backwards ? juce::jmax (playback.start, 0) : juce::jmin (playback.end, length);
    const auto p = playback.position;
    // A position at or past the end gives 0, which makes the whole block silent and ends the
    // playback.
    const auto n = juce::jlimit (0, count, backwards ? p - e : e - p);
    // The lowest frame of the run in either direction, which is what copy and the buffer swap
    // crossfade expect.
    const auto from = backwards ? p - n : p;

    result.uncovered |= ! copy (buffer, 0, source, from, n, backwards);
    crossfadeFromPreviousBuffer (buffer, 0, n, from, backwards, length, playback.bufferSwap);

    // A loop left inside its crossfade zone finishes the crossfade on its way to the end.
    if (playback.inLoopCrossfade && std::abs (e - b) > 2)
        result.uncovered |= ! blendLoopZone (buffer, 0, source, p, n, backwards,
                                             loopZoneFor (juce::jmin (b, e), juce::jmax (b, e), length, backwards));

    const int64_t chopLength = std::abs (e - b);

    if (playback.envelope != nullptr && n > 0 && chopLength >= 1)
    {
        // Distance already played from the chop's beginning, the same measure in both directions.
        // It uses the position before this block's advance.
        const int64_t progress = std::abs (p - b);
        ChopEnvelope::applyChopFades (buffer, 0, n, progress, chopLength, *playback.envelope, settings.chopFadeInSeconds,
                                      settings.chopFadeOutSeconds, sampleRate);
        ChopEnvelope::applyChopEnvelope (buffer, 0, n, progress, chopLength, *playback.envelope, sampleRate);
    }

    // Ending shows only when a block falls short. With 300 frames left of 512 asked, 212 are
    // cleared and the end is reported; with exactly 512 left, the next read copies none and
    // reports it. Until then inLoopCrossfade stays set, so a crossfade spread over several blocks
    // is completed.
    if (n < count)
    {
        buffer.clear (n, count - n);
        playback.inLoopCrossfade = false;
        result.ended = true;
    }

    playback.position = backwards ? p - n : p + n;
    result.copied = n;
}

//==============================================================================
bool VoiceSourceReader::copy (juce::AudioBuffer<float>& buffer, int offset, const Source& source, int from, int count,
                              bool backwards) noexcept
{
    if (count < 1)
        return true;

    const auto& audio = *source.audio;
    const auto silent = source.isSilent();
    // Turns a track frame into an index of the held audio: with an origin of 10000, frame 10256 is
    // stored at 256.
    const auto first = from - source.origin;
    // All or nothing: a run that is only partly held is silent as a whole, so the index never
    // leaves the stored samples.
    const auto covered = first >= 0 && first + count <= audio.getNumSamples();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* out = buffer.getWritePointer (c, offset);

        if (silent || ! covered)
        {
            juce::FloatVectorOperations::clear (out, count);
            continue;
        }

        // Output channels beyond the source's repeat its last one, so a mono source fills both
        // sides of a stereo buffer.
        const auto* in = audio.getReadPointer (juce::jmin (c, audio.getNumChannels() - 1));

        if (! backwards)
            juce::FloatVectorOperations::copy (out, in + first, count);
        else
            for (int k = 0; k < count; ++k)
                out[k] = in[first + count - 1 - k];
    }

    // A silent source needs no stored samples, so its silence does not count as missing audio.
    return covered || silent;
}

// `first` is the run's lowest frame forwards, but backwards the position one above the first frame
// played. The result is false when a frame needed for the blend is not held.
bool VoiceSourceReader::blendLoopZone (juce::AudioBuffer<float>& buffer, int offset, const Source& source,
                                       int first, int count, bool backwards, const LoopZone& zone) noexcept
{
    const auto x = zone.crossfade;

    if (x < 1 || count < 1)
        return true;

    const auto& audio = *source.audio;
    const auto lo = zone.lo, hi = zone.hi;
    const auto length = source.length;
    const auto silent = source.isSilent();
    bool covered = true;
    // Frame that meets the zone's lowest frame. Forwards with lo 1000, hi 5000 and x 441, the
    // pre-roll base is 559, so frames 4559 to 4999 blend towards 559 to 999 and the wrap to 1000
    // follows on without a gap. Backwards the pre-roll lies above the loop, from hi upwards.
    const auto sourceBase = backwards ? (zone.preRoll ? hi : hi - x) : (zone.preRoll ? lo - x : lo);

    // Only the chunk's samples inside the zone: [hi - x, hi) forward, [lo, lo + x) backward.
    const auto kBegin = juce::jmax (0, backwards ? first - lo - x : hi - x - first);
    // With hi 5000, x 441, a run from 4400 and 512 samples, k goes from 159 to 511, and the
    // samples before it stay as copied.
    const auto kEnd = juce::jmin (count, backwards ? first - lo : hi - first);

    for (int k = kBegin; k < kEnd; ++k)
    {
        const auto index = backwards ? first - 1 - k : first + k;
        // The weight rises from 1/x to exactly 1 at the zone's last played frame, so by the wrap
        // only the incoming audio is heard.
        const auto f = backwards ? (float) (lo + x - index) / (float) x : (float) (index - (hi - x) + 1) / (float) x;
        const auto sourceIndex = sourceBase + (backwards ? index - lo : index - (hi - x));

        // A frame outside the track leaves the sample unblended. A frame inside it that is not
        // held blends towards silence instead and counts as uncovered.
        if (sourceIndex < 0 || sourceIndex >= length)
            continue;

        const auto stored = sourceIndex - source.origin;
        const auto held = silent || (stored >= 0 && stored < audio.getNumSamples());
        covered = covered && held;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto s = silent || ! held ? 0.0f : audio.getSample (juce::jmin (c, audio.getNumChannels() - 1), stored);
            auto* out = buffer.getWritePointer (c, offset + k);
            *out = (1.0f - f) * *out + f * s;
        }
    }

    return covered;
}

//==============================================================================
void VoiceSourceReader::crossfadeFromPreviousBuffer (juce::AudioBuffer<float>& buffer, int offset, int count,
                                                     int sourcePosition, bool backwards, int length,
                                                     BufferSwapCrossfade& crossfade) noexcept
{
    if (crossfade.previousBuffer == nullptr || crossfade.length < 1 || count < 1)
        return;

    const auto& previous = *crossfade.previousBuffer;

    // Abandoned, not clamped, when the previous audio does not hold the range.
    if (sourcePosition < 0 || previous.getNumSamples() != length || length < count + sourcePosition
        || crossfade.done >= crossfade.length)
    {
        // Old and new audio are read at the same frame, so the crossfade only makes sense between
        // tracks of equal length. This reset also retires a crossfade that has run its course.
        crossfade = {};
        return;
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* old = previous.getReadPointer (c < previous.getNumChannels() ? c : 0);
        auto* out = buffer.getWritePointer (c, offset);

        for (int k = 0; k < count; ++k)
        {
            // A run may reach past the crossfade's end, so the weight is capped. With length 256
            // and 200 done, sample 99 would get 300/256 and gets 1, which leaves the new audio
            // alone.
            const auto w = juce::jmin (1.0f, (float) (crossfade.done + 1 + k) / (float) crossfade.length);
            const auto oldSample = old[backwards ? sourcePosition + count - 1 - k : sourcePosition + k];
            out[k] = w * out[k] + (1.0f - w) * oldSample;
        }
    }

    // May exceed the length; the next call then drops the crossfade. Loop passes within one block
    // carry on from this count, so a wrap does not restart it.
    crossfade.done += count;
}

void VoiceSourceReader::blendPreviousPlayback (juce::AudioBuffer<float>& buffer, int count, RetriggerCrossfade& xf,
                                               const juce::AudioBuffer<float>& ownAudio) noexcept
{
    if (! xf.isRunning() || count < 1)
        return;

    // Without a previous buffer, the interrupted playback was reading the voice's own audio.
    const auto& from = xf.previousBuffer != nullptr ? *xf.previousBuffer : ownAudio;
    const auto sourceLength = from.getNumSamples();
    const auto c = juce::jmin (count, xf.length - xf.done);
    const auto r = xf.previousPosition;
    // Backwards, r lies one above the next frame, so c frames need r >= c. If the range does not
    // fit, the old sound is dropped at once rather than read in part.
    const auto available = xf.previousReverse ? (r >= c && r <= sourceLength) : (r >= 0 && r + c <= sourceLength);

    if (! available || from.getNumChannels() < 1)
    {
        xf.clear();
        return;
    }

    // Output channels the old audio does not have are left without a fade.
    const auto channels = juce::jmin (from.getNumChannels(), buffer.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* old = from.getReadPointer (ch);
        auto* x = buffer.getWritePointer (ch);

        for (int j = 0; j < c; ++j)
        {
            const auto h = (float) (xf.done + j + 1) / (float) xf.length;
            const auto s = (xf.previousReverse ? old[r - j - 1] : old[r + j]) * xf.previousGain;

            // Halfway through, the linear fade gives both sounds 0.5, while the sine and cosine
            // pair gives about 0.707 each. That keeps the summed power level for unrelated
            // signals, where a linear fade would dip.
            if (xf.linear)
                x[j] = h * x[j] + s * (1.0f - h);
            else
                x[j] = x[j] * std::sin (h * juce::MathConstants<float>::halfPi) + s * std::cos (h * juce::MathConstants<float>::halfPi);
        }
    }

    // The old playback moves on in its own direction, so the next block takes up its sound where
    // this one left it.
    xf.previousPosition += xf.previousReverse ? -c : c;
    xf.done += c;

    if (xf.done >= xf.length)
        xf.clear();
}
