/*
 * Drives a plug-in processor block by block from a test and measures what comes out. prepare comes
 * first, then loadTrack installs a computed signal and its chops, and the setters change track 0
 * before rendering. render walks the score in blocks, using eventsOf to turn absolute times into
 * block offsets, and advances the shared position so that a later call carries on where the last
 * one stopped. The static measures work on finished buffers and touch no session state.
 */
#include "ConformanceSession.h"
#include "support/EngineParts.h"

#include <algorithm>
#include <cmath>

ConformanceSession::ConformanceSession() = default;

void ConformanceSession::prepare (double rate, int blockSize)
{
    // prepareToPlay does not record the rate and block size in the JUCE base class, so they are
    // set first for code that asks the processor for them.
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
}

float ConformanceSession::sourceSample (int channel, int i, double rate)
{
    const auto t = (double) i / rate;
    // The second channel runs 0.3 radians ahead, so swapped or merged channels change the output.
    const auto tone = std::sin (juce::MathConstants<double>::twoPi * 440.0 * t + 0.3 * channel);
    // Moves between 0.2 and 1.0, so the signal peaks at 0.5 and never fades out for long.
    const auto swell = 0.6 + 0.4 * std::sin (juce::MathConstants<double>::twoPi * 1.5 * t);
    return (float) (0.5 * tone * swell);
}

void ConformanceSession::loadTrack (double trackRate, double seconds)
{
    auto& engine = *processor->engine;
    const auto length = (int) (seconds * trackRate);
    juce::AudioBuffer<float> audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, sourceSample (c, i, trackRate));

    // Installed as an import's result is, on the audio thread.
    EngineParts (engine).voice().sharedAudio.sweep();
    {
        // The mark lasts until the closing brace, so the chop setup further down runs outside it.
        const auto mark = engine.markAudioThread();
        auto& track = EngineParts (engine).voice().tracks[0];
        EngineParts (engine).jobs().audioSwaps.swapTrackAudio (0, audio);
        EngineParts (engine).voice().freeBins.parkOrRelease (audio);
        // Taken from the local, because audio has already gone through the swap and the bin.
        track.recordedPosition = length;
        track.audioSampleRate = (float) trackRate;
        track.isReversed = false;
    }

    processor->playbackStopped = true;   // as an import's install leaves it

    // Edits go to a local pool and reach the track only with the store below, after the revision
    // has been raised.
    auto pool = processor->tracks[0].savedChops.get();
    pool.count = numChops;

    for (int k = 0; k < numChops; ++k)
    {
        SavedChop chop;
        // The double 100.0 keeps the division fractional. With four chops, k = 1 covers 25 to 50
        // percent, which is samples 24000 to 48000 of a two-second track at 48000 Hz.
        chop.startPercent = 100.0 * k / numChops;
        chop.endPercent = 100.0 * (k + 1) / numChops;
        pool.chops[(size_t) k] = chop;
    }

    ++pool.revision;
    processor->tracks[0].savedChops.store (pool);
}

void ConformanceSession::enableFullRack()
{
    auto rack = processor->tracks[0].effectsRack.get();

    for (int t = 0; t < Model::numEffectTypes; ++t)
    {
        rack.ShownKeys[(size_t) t] = true;
        *rack.getEnabledFlag (t) = true;
    }

    ++rack.revision;
    processor->tracks[0].effectsRack.store (rack);
}

void ConformanceSession::setPolyphonic (bool poly)
{
    processor->tracks[0].polyphony.isPolyphonic = poly;
}

juce::MidiBuffer ConformanceSession::eventsOf (const Score& score, int64_t start, int length)
{
    juce::MidiBuffer midi;

    // The end is exclusive, so an event on a boundary belongs to the next block only, and an empty
    // block gets none. In blocks of 256, time 300 lands in the second at offset 44. Events on the
    // same sample keep their score order.
    for (const auto& note : score)
        if (note.time >= start && note.time < start + length)
        {
            const auto offset = (int) (note.time - start);
            midi.addEvent (note.on ? juce::MidiMessage::noteOn (1, note.key, (juce::uint8) 127)
                                   : juce::MidiMessage::noteOff (1, note.key),
                           offset);
        }

    return midi;
}

juce::AudioBuffer<float> ConformanceSession::render (const Score& score, int length, const BlockSizes& sizes)
{
    juce::AudioBuffer<float> output (2, length);
    output.clear();
    juce::AudioBuffer<float> block;
    int done = 0;
    // Counts empty blocks over the whole call, not in a row. On reaching 1001 the loop stops, and
    // the rest of the output keeps the zeros from the clear above.
    int emptyBlocks = 0;

    while (done < length)
    {
        const auto size = juce::jlimit (0, length - done, sizes());

        // A size source that keeps asking for empty blocks would never finish.
        if (size == 0 && ++emptyBlocks > 1000)
            break;

        // Reuses the memory already held when it is large enough, so old samples can remain until
        // the clear.
        block.setSize (2, size, false, false, true);
        block.clear();
        // Uses position, not done: done restarts at zero with each call, while score times count
        // from the session's first sample.
        auto midi = eventsOf (score, position, size);
        processor->processBlock (block, midi);

        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, done, block, c, 0, size);

        done += size;
        position += size;
    }

    return output;
}

double ConformanceSession::rms (const juce::AudioBuffer<float>& audio, int channel, int first, int last)
{
    last = std::min (last, audio.getNumSamples());

    // An empty range counts as silence and avoids dividing by zero.
    if (first >= last)
        return 0.0;

    double sum = 0.0;

    for (auto i = first; i < last; ++i)
        sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);

    return std::sqrt (sum / (double) (last - first));
}

float ConformanceSession::largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Infinity fails any finite tolerance, so a render of the wrong length cannot pass as equal.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return INFINITY;

    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

bool ConformanceSession::isFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;

    return true;
}

double ConformanceSession::frequency (const juce::AudioBuffer<float>& audio, int first, int last, double rate)
{
    const auto* x = audio.getReadPointer (0);
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;

    // Starts at 1 at the earliest, because each step reads the sample before it.
    for (int i = std::max (1, first); i < std::min (last, audio.getNumSamples()); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Places the crossing between two samples by linear interpolation: from -0.1 to 0.3 it
            // lies a quarter of the way, at i - 1 + 0.25.
            const auto at = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            firstCrossing = firstCrossing < 0.0 ? at : firstCrossing;
            lastCrossing = at;
            ++crossings;
        }

    // Crossings enclose one period fewer than their number: 441 of them spread over 48000 samples
    // at 48000 Hz give 440 Hz.
    return crossings > 1 ? (crossings - 1) * rate / (lastCrossing - firstCrossing) : 0.0;
}

double ConformanceSession::soundingSeconds (const juce::AudioBuffer<float>& audio, double rate)
{
    int first = -1, last = -1;

    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > 1.0e-3f)
        {
            first = first < 0 ? i : first;
            last = i;
        }

    // Both ends count, so a single loud sample lasts 1 / rate seconds. Quiet gaps between the
    // first and last are included.
    return first < 0 ? 0.0 : (last - first + 1) / rate;
}
