/*
 * Runs the resampler for an import and maps its fraction of 0 to 1 onto the last 40 percent of the
 * import's progress scale.
 */
#include "StudioImportingManager.h"

#include "audio/ParallelResampler.h"

// progress is called unconditionally, so it must hold a callable. thread may be null, and then the
// cancel check always answers no.
bool StudioImportingManager::resampleBuffer (juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, double inRate, double outRate,
                                             juce::Thread* thread, bool fast, std::function<void (int)> progress)
{
    int lastReported = 60;
    progress (lastReported);

    return ParallelResampler::resample (in, out, inRate, outRate,
                                        fast ? ParallelResampler::Quality::fast : ParallelResampler::Quality::hd,
                                        [thread] { return thread != nullptr && thread->threadShouldExit(); },
                                        [&lastReported, &progress] (float fraction)
                                        {
                                            const auto percent = 60 + (int) (fraction * 40.0f);

                                            // Truncation gives neighbouring fractions the same
                                            // percentage: 0.5 and 0.51 both come to 80, so the
                                            // second is not passed on.
                                            if (percent > lastReported)
                                            {
                                                lastReported = percent;
                                                progress (percent);
                                            }
                                        },
                                        ParallelResampler::Alignment::aligned);
}
