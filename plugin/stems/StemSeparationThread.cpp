#include "StemSeparationThread.h"

StemSeparationThread::StemSeparationThread (juce::AudioBuffer<float>&& s, double rate, Job j)
    : StemJobThread ("Stem Separation Thread", std::move (j)), source (std::move (s)), sourceRate (rate)
{
}

StemJobResult StemSeparationThread::makeResult()
{
    auto result = startResult();
    bool ok = false;

    if (isCurrent())
    {
        auto backend = job.backendFactory ? job.backendFactory() : nullptr;
        StemSeparation::StemSeparationResult stems;

        if (backend != nullptr)
        {
            result.identity = backend->getIdentity();

            // The helper reports its own 100 only after the stems were copied; the track shows 100
            // once they are installed, so a separation's progress stops at 98.
            const auto progress = [this] (int percent) { reportProgress (juce::jlimit (0, 98, percent)); };
            const auto cancelled = [this] { return ! isCurrent(); };
            ok = backend->separateConsumingSource (std::move (source), sourceRate, stems, progress, cancelled);
        }

        source = {};
        backend.reset();

        if (ok && isCurrent())
        {
            for (auto [from, to] : { std::pair { &stems.vocals, &result.vocals }, { &stems.drums, &result.drums },
                                     { &stems.bass, &result.bass }, { &stems.other, &result.other } })
            {
                convertStemToTrackFormat (std::move (*from), stems.sampleRate, job.format, *to);
            }

            completeStems (result);
        }
    }

    result.ok = ok && isCurrent();
    return result;
}
