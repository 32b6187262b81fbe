/*
 * Turns one slice of a track's audio into the finished samples of one chop. The slice is copied
 * out and shaped in its own frames, sent block by block through an OfflineRenderChain, then
 * resampled if asked, clipped and narrowed to one channel when possible. One short-lived object
 * carries the work: its counters remember, from block to block, how much latency is still to be
 * dropped and how far the opening declick has come, so the blocks, the flush and the tail must
 * pass in that order. Stop requests are polled between steps and give a cancelled result, while
 * unusable input or empty output gives nothing.
 */
#include "ChopRender.h"

#include "OfflineRenderChain.h"
#include "OfflineTrackRender.h"

#include "audio/ParallelResampler.h"

#include <cmath>

namespace
{
    // Lanes are read once per block, so this is the step at which speed, pitch, tempo and volume
    // can change.
    constexpr int automatedBlock = 32;
    // Without lanes nothing changes between blocks, so large ones do. The block is also the
    // distance between polls of a stop request in renderBlocks.
    constexpr int plainBlock = 441000;
    constexpr float maxSemitones = ChopPlaySettings::maxTotalSemitones;   // speed, and speed with pitch, under automation

    // Rounds to the nearest frame: 0.01 s at 44100 is 441. A negative time stays negative, so
    // callers clamp the result or test it before use.
    int roundFrames (double seconds, double rate) noexcept { return (int) std::lround (seconds * rate); }

    // -100 dB and below is exact silence rather than a tiny factor; 0 dB gives 1 and -20 dB gives
    // 0.1.
    float gainFromDb (float db) noexcept { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }

    // A linear gain ramp over [start, start + length) from `from` to `to` (reached after the range),
    // left out when both ends are 1.
    void ramp (juce::AudioBuffer<float>& audio, int start, int length, float from, float to)
    {
        // A range that runs past the end is shortened here and still heads for its far gain, which
        // makes it steeper; cutRamp is the one that keeps the slope.
        length = juce::jmin (length, audio.getNumSamples() - start);

        if (length > 0 && ! (from == 1.0f && to == 1.0f))
            audio.applyGainRamp (start, length, from, to);
    }

    // A linear gain ramp over [start, start + length) cut off at the buffer's end: what is kept of it
    // keeps its slope, so a range that runs past the end never reaches its far gain.
    void cutRamp (juce::AudioBuffer<float>& audio, int start, int length, float from, float to)
    {
        // Negative when the range starts past the end, in which case nothing is done. A positive
        // value also means that length is above 0, so the division below is sound.
        const auto kept = juce::jmin (length, audio.getNumSamples() - start);

        // The far gain is moved to where the full ramp would be at the cut: 1000 frames from 0 to
        // 1 with only 400 kept end at 0.4.
        if (kept > 0)
            ramp (audio, start, kept, from, from + (to - from) * (float) kept / (float) length);
    }

    // The chop's own fades, which a looping chop does without.
    void applyFades (juce::AudioBuffer<float>& cut, const ChopExport::ChopExportJob& job, const ChopRenderSettings& settings)
    {
        // A negative fade time stands for the default of the settings, while 0 means no fade at
        // all.
        const auto n = cut.getNumSamples();
        const auto rate = (double) job.sourceSampleRate;
        const auto& envelope = job.chop.envelope;
        const auto fadeIn = envelope.fadeInSeconds < 0.0f ? settings.defaultFadeInSeconds : envelope.fadeInSeconds;
        const auto fadeOut = envelope.fadeOutSeconds < 0.0f ? settings.defaultFadeOutSeconds : envelope.fadeOutSeconds;

        if (fadeIn <= 0.0f && fadeOut <= 0.0f)
            return;

        // Each fade gets at most half the chop, so the two never overlap: in 1000 frames a fade of
        // 600 becomes 500. A chop of one frame gets none.
        const auto a = juce::jmax (0, juce::jmin (n / 2, roundFrames (fadeIn, rate)));
        const auto b = juce::jmax (0, juce::jmin (n / 2, roundFrames (fadeOut, rate)));

        if (a > 0)
            cut.applyGainRamp (0, a, 0.0f, 1.0f);

        if (b > 0)
            cut.applyGainRamp (n - b, b, 1.0f, 0.0f);
    }

    // Attack, decay and sustain, and for a one-shot chop the release at its end, all fitted into
    // the chop: when they add up to more than its length each is shortened in proportion.
    void applyEnvelope (juce::AudioBuffer<float>& cut, const ChopExport::ChopExportJob& job)
    {
        const auto& envelope = job.chop.envelope;
        const auto loops = job.chop.shouldLoop;

        // With no times set and full sustain the envelope would multiply by 1 throughout, so the
        // buffer is left alone.
        if (envelope.attackSeconds <= 0.0f && envelope.decaySeconds <= 0.0f && envelope.releaseSeconds <= 0.0f
            && envelope.sustainLevel >= 1.0f)
            return;

        const auto n = cut.getNumSamples();
        const auto rate = (double) job.sourceSampleRate;
        auto attack = juce::jmax (0, roundFrames (envelope.attackSeconds, rate));
        auto decay = juce::jmax (0, roundFrames (envelope.decaySeconds, rate));
        // A looping chop has no release here, since its end has to run on into its start at the
        // sustain level.
        auto release = loops ? 0 : juce::jmax (0, roundFrames (envelope.releaseSeconds, rate));
        const auto sustain = envelope.sustainLevel;

        // The sum is taken in 64 bits because three long times could overflow an int.
        if (! loops && (juce::int64) attack + decay + release > n)
        {
            // With n = 1000, an attack of 1000 and a decay and release of 500 each add up to 2000
            // and become 500, 250 and 250. Rounding down keeps the sum within n, so the sustain
            // stretch is never negative for a one-shot chop.
            const auto total = (double) attack + decay + release;
            attack = (int) (attack * (double) n / total);
            decay = (int) (decay * (double) n / total);
            release = (int) (release * (double) n / total);
        }

        // A looping chop's attack and decay are never squeezed: longer than the chop, they are cut off.
        const auto sustainEnd = loops ? n : n - release;
        // The three stretches follow on from each other, each starting at the gain the one before
        // ends on. In a looping chop a stretch may start past the end or have a negative length,
        // and cutRamp then skips it.
        cutRamp (cut, 0, attack, attack > 0 ? 0.0f : 1.0f, 1.0f);
        cutRamp (cut, attack, decay, 1.0f, sustain);
        cutRamp (cut, attack + decay, sustainEnd - attack - decay, sustain, sustain);

        if (release > 0)
            ramp (cut, n - release, release, sustain, 0.0f);
    }

    // Renders one chop and is then thrown away: the counters are used up on the way and not set
    // back, so run may be called only once per object.
    class ChopRender
    {
    public:
        // The job and the settings are held by reference and must outlive the object; the progress
        // callback is copied.
        ChopRender (const ChopExport::ChopExportJob& chopJob, const ChopRenderSettings& renderSettings,
                    juce::Thread* ownerThread, const std::function<void (int)>& onChopProgress)
            : job (chopJob), settings (renderSettings), thread (ownerThread), report (onChopProgress)
        {
        }

        // The order matters: shaping counts in the chop's own frames, so it must come before the
        // stretch changes the length, and the final steps need the complete output.
        ChopRenderResult run (const juce::AudioBuffer<float>* trackAudio)
        {
            if (! cutChop (trackAudio))
                return {};

            shape();

            if (shouldStop())
                return cancelled();

            if (! renderThroughChain())
                return cancelled();

            return finish();
        }

    private:
        bool shouldStop() const { return thread != nullptr && thread->threadShouldExit(); }
        static ChopRenderResult cancelled() { return { ChopRenderResult::Outcome::cancelled, {}, 0.0 }; }
        double rate() const { return (double) job.sourceSampleRate; }

        // The callback may be empty, so progress is sent through here rather than by calling
        // report directly.
        void progress (int percent)
        {
            if (report)
                report (percent);
        }

        // Copies the chop's range out of the shared track, so that everything after it may change
        // the samples. False means that there is nothing to render: no audio, no rate or an empty
        // range.
        bool cutChop (const juce::AudioBuffer<float>* trackAudio)
        {
            if (trackAudio == nullptr || trackAudio->getNumSamples() == 0 || trackAudio->getNumChannels() == 0 || rate() <= 0.0)
                return false;

            const auto length = trackAudio->getNumSamples();
            // Both ends are clamped to the track: in one of 1000 frames, 900 to 1200 gives 100
            // frames, and 1100 to 1200 gives an empty range.
            const auto start = juce::jlimit (0, length, (int) job.startSample);
            const auto end = juce::jlimit (0, length, (int) job.endSample);

            if (start >= end)
                return false;

            cut.setSize (trackAudio->getNumChannels(), end - start);

            // Clearing sets the buffer's own cleared flag, which shape and renderBlocks test to
            // skip work on silence.
            if (trackAudio->hasBeenCleared())
                cut.clear();
            else
                for (int ch = 0; ch < cut.getNumChannels(); ++ch)
                    cut.copyFrom (ch, 0, *trackAudio, ch, start, end - start);

            // Reversed before shaping, so that fades and envelope follow the chop as it is heard:
            // the fade-in falls on what was its last frame.
            if (job.chop.isReversed)
                cut.reverse (0, cut.getNumSamples());

            return true;
        }

        // Applies fades, envelope and the fixed volume to the cut in place, at the source rate and
        // before any stretch, so their times scale with the stretch ratio.
        void shape()
        {
            if (! cut.hasBeenCleared())
            {
                if (! job.chop.shouldLoop)
                    applyFades (cut, job, settings);

                applyEnvelope (cut, job);
            }

            // With automation the volume lane sets the level instead, block by block.
            if (const auto volume = job.chop.automationOn ? 0.0f : job.chop.volumeDb; volume != 0.0f)
                cut.applyGain (gainFromDb (volume));
        }

        // The stretch for a position in the chop, 0 to 100. The base values and the lanes add up,
        // and speed moves the pitch as well: base speed 2 with lane 3 and base pitch 1 with lane
        // -2 give speed 5 and 4 semitones, if the limit allows. forTempo gets a pitch of 0 because
        // the clamped sum replaces its semitones afterwards.
        StretchSettings stretchAt (double percent) const
        {
            const auto p = (float) juce::jlimit (0.0, 100.0, percent);
            const auto speed = juce::jlimit (-maxSemitones, maxSemitones, job.automationBaseSpeed + job.chop.speedLane.valueAt (p));
            const auto semitones = juce::jlimit (-maxSemitones, maxSemitones, job.automationBasePitch + job.chop.pitchLane.valueAt (p) + speed);
            const auto tempo = job.automationBaseTempoOffset + job.chop.tempoLane.valueAt (p);
            auto stretch = StretchSettings::forTempo (job.originalTempoBpm, speed, 0.0f, tempo);
            stretch.semitones = semitones;
            return stretch;
        }

        // The largest ratio the lanes can reach: the lowest speed point with the lowest tempo point.
        float largestRatio (StretchSettings opening) const
        {
            // Without automation the stretch never changes, so the opening ratio is the largest.
            if (! job.chop.automationOn)
                return opening.ratio;

            auto lowest = [] (const AutomationLane& lane)
            {
                // The value at 0 covers a lane without points, and the clamped count keeps the
                // index inside the point array.
                auto low = lane.valueAt (0.0f);

                for (int i = 0; i < juce::jlimit (0, AutomationLane::capacity, lane.count); ++i)
                    low = juce::jmin (low, lane.points[(size_t) i].value);

                return low;
            };

            // Clamped as in stretchAt, so that the bound fits the speeds really used. The two lows
            // may lie at different positions, which makes this an upper bound that the chop need
            // not reach.
            const auto speed = juce::jlimit (-maxSemitones, maxSemitones, job.automationBaseSpeed + lowest (job.chop.speedLane));
            const auto tempo = job.automationBaseTempoOffset + lowest (job.chop.tempoLane);
            return juce::jmax (opening.ratio, StretchSettings::forTempo (job.originalTempoBpm, speed, 0.0f, tempo).ratio);
        }

        // Sets the chain up for its largest block and ratio before any audio goes in, then runs
        // the whole cut through it. False always means a stop request.
        bool renderThroughChain()
        {
            const auto block = job.chop.automationOn ? automatedBlock : plainBlock;
            auto setup = OfflineRenderSetup::forTempo (cut.getNumChannels(), rate(), job.originalTempoBpm, job.speedSemitones,
                                                       job.pitchSemitones, job.tempoOffsetBpm, juce::jmin (block, cut.getNumSamples()),
                                                       job.effectsRack, settings.skipLimiter);
            setup.largestRatio = largestRatio (setup.stretch);
            setup.widenMono = true;   // a chop always comes out in two channels, narrowed again when they are equal
            OfflineRenderChain chain (setup);

            if (shouldStop())
                return false;

            // Two counts, because they apply at different places: latency is spent on the
            // stretcher's output, where declickIn works, and trim on what has also passed the
            // effects and limiter. With 1000 and 100 frames the declick starts at stretched frame
            // 1000 and the first 1100 output frames are dropped.
            latency = chain.getStretchLatency();
            trim = latency + chain.getLimiterLatency();
            declick = juce::jmax (0, roundFrames (settings.declickFadeSeconds, rate()));
            // Starts with no frames; appendTrimmed lengthens it as blocks come out.
            output.setSize (chain.getOutputChannels(), 0);

            progress (10);

            return renderBlocks (chain, block) && renderEnd (chain);
        }

        // Feeds the cut through the chain and reports 10 to 70 on the way. The gain starts at the
        // lane's first value, so the first block has no ramp from some other level.
        bool renderBlocks (OfflineRenderChain& chain, int block)
        {
            const auto n = cut.getNumSamples();
            auto gain = job.chop.automationOn ? gainFromDb (job.chop.volumeLane.valueAt (0.0f)) : 1.0f;
            juce::AudioBuffer<float> input (cut.getNumChannels(), juce::jmin (block, n));
            int last = 10;

            for (int consumed = 0; consumed < n;)
            {
                if (shouldStop())
                    return false;

                const auto m = juce::jmin (n - consumed, block);
                // Only the last block can be shorter; the buffer shrinks without a new allocation.
                input.setSize (cut.getNumChannels(), m, false, false, true);

                if (cut.hasBeenCleared())
                    input.clear();
                else
                    for (int ch = 0; ch < cut.getNumChannels(); ++ch)
                        input.copyFrom (ch, 0, cut, ch, consumed, m);

                if (job.chop.automationOn)
                {
                    const auto percent = (double) consumed / n * 100.0;
                    // The stretch must be set before the block goes in. Position is the share of
                    // source frames consumed: 1600 of 3200 is 50 percent.
                    chain.setStretch (stretchAt (percent));
                    const auto next = gainFromDb (job.chop.volumeLane.valueAt ((float) juce::jlimit (0.0, 100.0, percent)));
                    // Each ramp begins at the gain the last one ended on, so a moving volume lane
                    // makes no steps at block borders.
                    input.applyGainRamp (0, m, gain, gain + (next - gain));
                    gain = next;
                }

                if (! settings.skipGainStage)
                    input.applyGain (OfflineRenderChain::gainStage);

                auto& working = chain.stretch (input);

                if (shouldStop())
                    return false;

                // The stretcher may take a block and give nothing back yet; its frames then come
                // out with a later block or the flush.
                if (working.getNumSamples() > 0)
                {
                    // The declick comes before the effects, so they too are fed a start without a
                    // click.
                    declickIn (working);
                    chain.applyEffects (working, job.chop.useTailFx);

                    if (shouldStop())
                        return false;

                    appendTrimmed (working);
                }

                consumed += m;

                // Half the chop gives 0.5 * 60 + 10 = 40. A percent is sent only when it has
                // grown, which keeps 32-frame blocks from flooding the callback.
                if (const auto q = (int) ((double) consumed / n * 60.0 + 10.0); working.getNumSamples() > 0 && q > last)
                    progress (last = q);
            }

            return true;
        }

        // What the chain puts out lags the chop by the stretcher's and the limiter's latency: that
        // much is left out of the output, from the main loop's blocks and, when the chop is shorter
        // than the latency, from the flush and the tail after them, so that the output starts at
        // the chop's first frame whatever its length.
        void appendTrimmed (const juce::AudioBuffer<float>& block)
        {
            // With 1100 frames to drop and blocks of 500, two blocks vanish whole and the third
            // loses 100.
            const auto skip = juce::jmin (trim, block.getNumSamples());
            trim -= skip;
            appendBufferTail (output, written, output.getNumChannels(), block, skip);
        }

        // Every written chop rises from silence over the declick time, counted from the first
        // frame that is not latency (in the flush when the chop is shorter than the latency).
        void declickIn (juce::AudioBuffer<float>& working)
        {
            const auto length = working.getNumSamples();
            const auto skip = juce::jmin (length, latency);
            latency -= skip;
            // The ramp may span several blocks: with a declick of 100, a block offering 60 frames
            // rises from 0 to 0.6 and the next goes on from 0.6 to 1.
            const auto k = juce::jmin (length - skip, declick - faded);

            // Also taken when the declick is 0, which keeps the division below from dividing by
            // zero.
            if (k <= 0)
                return;

            working.applyGainRamp (skip, k, (float) faded / declick, (float) (faded + k) / declick);
            faded += k;
        }

        // Empties the stretcher, then either the limiter or the ringing effects, and cuts the
        // output to length.
        bool renderEnd (OfflineRenderChain& chain)
        {
            progress (70);

            if (shouldStop())
                return false;

            auto& flushed = chain.stretchFlush();
            declickIn (flushed);
            chain.applyEffects (flushed, job.chop.useTailFx);
            const auto tailsDue = (settings.includeEffectTails || job.chop.useTailFx) && chain.hasRingingEffects();

            // The limiter is drained only when no tail follows; otherwise renderTail carries on
            // with the same chain.
            if (! tailsDue)
                chain.drainLimiter (flushed);

            appendTrimmed (flushed);

            if (tailsDue)
            {
                const auto& tail = job.effectsRack.tail;
                // A hold of 100 ms and a release of 200 ms make 300 ms, or 1000 ms in mode 1,
                // which leaves the hold out.
                const auto duckMs = tail.TailMode == 1 ? 5.0f * tail.TailReleaseMs : tail.TailHoldMs + tail.TailReleaseMs;
                const auto extraQuiet = job.chop.useTailFx ? roundFrames (duckMs * 0.001, rate()) : 0;
                auto append = [this] (const juce::AudioBuffer<float>& b) { appendTrimmed (b); return true; };

                if (! chain.renderTail (extraQuiet, append, [this] (int p) { progress (p); }, [this] { return shouldStop(); }))
                    return false;
            }

            if (shouldStop())
                return false;

            // The last percent of this chop: the closing declick, the rate conversion and the
            // clipping in finish report nothing more.
            progress (100);
            // Cuts the buffer to the frames counted in written and keeps their content.
            output.setSize (output.getNumChannels(), written, true, false, true);
            return ! shouldStop();
        }

        ChopRenderResult finish()
        {
            if (output.getNumSamples() == 0)
                return {};

            // Done before the conversion, because the fade is counted in frames of the chop's own
            // rate.
            declickOut();

            ChopRenderResult result { ChopRenderResult::Outcome::rendered, {}, rate() };

            if (settings.targetSampleRate > 0 && settings.targetSampleRate != (int) std::lround (rate()))
            {
                const auto ok = ParallelResampler::resample (output, result.audio, rate(), settings.targetSampleRate, ParallelResampler::Quality::hd,
                                                             [this] { return shouldStop(); }, {}, ParallelResampler::Alignment::aligned);
                // Asked before ok, so that a conversion broken off by a stop request counts as
                // cancelled and not as nothing to write.
                if (shouldStop())
                    return cancelled();

                if (! ok)
                    return {};

                result.sampleRate = settings.targetSampleRate;
            }
            else
            {
                result.audio = std::move (output);
            }

            // Clipping comes after the conversion, whose filter can overshoot the peaks it was
            // given.
            clip (result.audio);
            narrowWhenMono (result.audio);
            return result;
        }

        void declickOut()
        {
            // A looping chop keeps its level up to the last frame, where it starts over.
            if (job.chop.shouldLoop)
                return;

            const auto length = output.getNumSamples();
            // At most half the output, so a very short chop keeps part of its level: 100 frames
            // with a declick of 441 fade over the last 50.
            const auto e = juce::jmin (length / 2, roundFrames (settings.declickFadeSeconds, rate()));

            if (e > 0)
                output.applyGainRamp (length - e, e, 1.0f, 0.0f);
        }

        static void clip (juce::AudioBuffer<float>& audio)
        {
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                juce::FloatVectorOperations::clip (audio.getWritePointer (ch), audio.getReadPointer (ch), -0.99f, 0.99f, audio.getNumSamples());
        }

        static void narrowWhenMono (juce::AudioBuffer<float>& audio)
        {
            // The chain widens mono input, so a mono chop arrives here with two channels. One
            // differing sample is enough to keep both.
            if (audio.getNumChannels() != 2)
                return;

            const auto* left = audio.getReadPointer (0);
            const auto* right = audio.getReadPointer (1);

            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (left[i] != right[i])
                    return;

            audio.setSize (1, audio.getNumSamples(), true, false, true);
        }

        const ChopExport::ChopExportJob& job;
        const ChopRenderSettings& settings;
        juce::Thread* thread;
        std::function<void (int)> report;

        // cut holds the chop in source frames; output holds what the chain gave, of which the
        // first written frames count.
        juce::AudioBuffer<float> cut, output;
        int written = 0;
        // latency and trim count down to 0 as frames pass, while faded counts up to declick.
        int latency = 0, trim = 0, declick = 0, faded = 0;
    };
}

// A new ChopRender for each call, so no counter carries over from one chop to the next.
ChopRenderResult renderChop (const ChopExport::ChopExportJob& job, const juce::AudioBuffer<float>* trackAudio,
                             const ChopRenderSettings& settings, juce::Thread* thread, const std::function<void (int)>& onChopProgress)
{
    return ChopRender (job, settings, thread, onChopProgress).run (trackAudio);
}
