/*
 * Renders one track to a file; separately, appendBufferTail collects blocks in a growing buffer.
 * renderTrackToFile hands the job to a TrackRender, whose run sets up the writer, builds the
 * chain, sends the audio through in blocks, adds the flush and any effect tail, and finishes the
 * file only if no step failed or was stopped. Writer and chain must agree on the channel count,
 * and the chain holds sound from block to block, so the steps cannot be reordered. The thread's
 * exit flag is polled between the slow steps.
 */
#include "OfflineTrackRender.h"

#include "OfflineRenderChain.h"
#include "writers/ExportFileWriter.h"

namespace
{
    bool anyEffectEnabled (const Model::EffectsRack& rack) noexcept
    {
        for (int type = 0; type < Model::numEffectTypes; ++type)
            if (const auto* enabled = rack.getEnabledFlag (type); enabled != nullptr && *enabled)
                return true;

        return false;
    }

    // The source range to render: [first, end) clamped to the buffer; the whole buffer when empty.
    juce::Range<int> renderRange (const TrackRenderJob& job) noexcept
    {
        const auto length = job.source->getNumSamples();
        // With 500 frames, -50 to 1000 becomes 0 to 500, while 100 to 0 collapses to nothing and
        // so selects the whole buffer.
        const auto end = juce::jmin (job.endSample, length);
        auto first = job.firstSample > end ? end : juce::jmax (0, job.firstSample);

        if (end - first <= 0)
            return { 0, length };

        return { first, end };
    }

    // Reports a percent only when it is above the last one.
    struct RisingProgress
    {
        std::function<void (int)> report;
        int last = 0;

        void operator() (int percent)
        {
            // Nothing is reported for 0, and the 70 from renderEnd is dropped when the audio loop
            // has already reached it.
            if (percent > last)
            {
                last = percent;
                report (percent);
            }
        }
    };

    // Does one render: the writer and the progress carry over from step to step, and the job is
    // kept by reference, so it must outlive the object.
    class TrackRender
    {
    public:
        TrackRender (const TrackRenderJob& renderJob, juce::Thread* ownerThread, const std::function<void (int)>& onProgress)
            : job (renderJob), thread (ownerThread), progress { onProgress }
        {
        }

        bool run()
        {
            const auto& source = *job.source;
            // Settled before the writer is configured, because the file needs as many channels as
            // the chain will put out.
            const auto widen = source.getNumChannels() == 1 && anyEffectEnabled (job.effectsRack);

            writer.configure (true, job.outputPath, job.formatName, job.metadataComment, widen ? 2 : source.getNumChannels(),
                              (float) job.sampleRate, job.bitDepth, thread);

            if (shouldStop())
                return false;

            auto setup = OfflineRenderSetup::forTempo (source.getNumChannels(), job.sampleRate, job.originalTempoBpm, job.speedSemitones,
                                                       job.pitchSemitones, job.tempoOffsetBpm, TrackRenderJob::inputBlock,
                                                       job.effectsRack, job.skipLimiter);
            // Must be set before the chain is built, since its constructor fixes the output
            // channels.
            setup.widenMono = widen;
            OfflineRenderChain chain (setup);

            if (shouldStop())
                return false;

            progress (10);

            if (! renderAudio (chain) || ! renderEnd (chain) || shouldStop() || ! writer.finish())
                return false;

            if (job.revealWhenDone)
                job.revealWhenDone (writer.getOutputFile());

            return ! shouldStop();
        }

    private:
        bool shouldStop() const { return thread != nullptr && thread->threadShouldExit(); }

        // The audio in blocks: gain stage, stretch, effects, and the latency trimmed off the front.
        bool renderAudio (OfflineRenderChain& chain)
        {
            const auto& source = *job.source;
            const auto range = renderRange (job);
            // A lag longer than a block is used up over several: with 3000 to trim and blocks of
            // 2000, the first is dropped whole and the second is written from frame 1000.
            auto trim = chain.getLimiterLatency() + chain.getStretchLatency();
            juce::AudioBuffer<float> input (source.getNumChannels(), juce::jmin (range.getLength(), TrackRenderJob::inputBlock));

            for (int done = 0; done < range.getLength();)
            {
                if (shouldStop())
                    return false;

                const auto n = juce::jmin (range.getLength() - done, TrackRenderJob::inputBlock);
                input.setSize (source.getNumChannels(), n, false, false, true);
                copyInput (input, range.getStart() + done, n);

                auto& working = chain.stretch (input);

                if (shouldStop())
                    return false;

                // The effects also run over frames that will be trimmed, so that their state
                // follows the whole signal.
                chain.applyEffects (working, false);

                if (shouldStop())
                    return false;

                const auto skip = juce::jmin (trim, working.getNumSamples());
                trim -= skip;

                if (skip < working.getNumSamples() && ! writer.writeBufferChunked (working, skip))
                    return false;

                done += n;
                // 441000 of 1000000 frames done gives 36; the full range gives 70.
                progress ((int) ((double) done / range.getLength() * 60.0 + 10.0));
            }

            return true;
        }

        void copyInput (juce::AudioBuffer<float>& input, int first, int n) const
        {
            const auto& source = *job.source;

            if (source.hasBeenCleared())
            {
                input.clear();
                return;
            }

            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                input.copyFrom (ch, 0, source, ch, first, n);

            if (! job.skipGainStage)
                input.applyGain (OfflineRenderChain::gainStage);
        }

        // The stretcher's flush, then the effect tails when asked for and ringing.
        bool renderEnd (OfflineRenderChain& chain)
        {
            progress (70);

            if (shouldStop())
                return false;

            auto& flushed = chain.flush (false);
            const auto tailsDue = job.includeEffectTails && chain.hasRingingEffects();

            // The limiter's held samples are the last of the sound: with a tail to come,
            // renderTail drains them after it, and draining here would put them in the middle.
            if (! tailsDue)
                chain.drainLimiter (flushed);

            if (! writer.writeBufferChunked (flushed, 0))
                return false;

            if (! tailsDue)
                return true;

            return chain.renderTail (0, [this] (const juce::AudioBuffer<float>& block) { return writer.writeBufferChunked (block, 0); },
                                     [this] (int p) { progress (p); }, [this] { return shouldStop(); });
        }

        const TrackRenderJob& job;
        juce::Thread* thread;
        RisingProgress progress;
        ExportFileWriter writer;
    };
}

bool renderTrackToFile (const TrackRenderJob& job, juce::Thread* thread, const std::function<void (int)>& onProgress)
{
    if (job.source == nullptr || (thread != nullptr && thread->threadShouldExit()))
        return false;

    const auto ok = TrackRender (job, thread, onProgress).run();

    // The stages before this reach 99 at most, so 100 comes only after the writer has finished.
    if (ok && onProgress)
        onProgress (100);

    return ok;
}

float automationCurveStartValue (const AutomationLane& lane) noexcept
{
    return lane.valueAt (0.0f);
}

// With 1000 of 1000 frames used, a 300-frame block from frame 200 adds 100: the target grows to
// 2000 and the position moves to 1100.
void appendBufferTail (juce::AudioBuffer<float>& target, int& writePosition, int numChannels,
                       const juce::AudioBuffer<float>& block, int firstFrame)
{
    if (firstFrame >= block.getNumSamples())
        return;

    const auto frames = block.getNumSamples() - firstFrame;

    // Room doubles as it runs out, so that a render appending small blocks copies each frame only a
    // few times; the owner cuts the target to writePosition at the end.
    if (target.getNumSamples() < writePosition + frames || target.getNumChannels() != numChannels)
        target.setSize (numChannels, juce::jmax (writePosition + frames, 2 * target.getNumSamples()), true, true, false);

    // Both marks are read before the loop, because the first write to the target removes its own.
    // When both are set nothing needs writing: the space is already zero and the target stays
    // marked clear.
    const auto blockClear = block.hasBeenCleared();
    const auto targetClear = target.hasBeenCleared();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // A block with fewer channels repeats its last one, so mono fills both sides of a stereo
        // target.
        if (! blockClear)
            target.copyFrom (ch, writePosition, block, juce::jmin (ch, block.getNumChannels() - 1), firstFrame, frames);
        else if (! targetClear)
            juce::FloatVectorOperations::clear (target.getWritePointer (ch, writePosition), frames);
    }

    writePosition += frames;
}
