#include "StemJobsTestKit.h"

#include <cmath>

PrivateTestFolder::PrivateTestFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("tavik-stem-jobs-" + juce::Uuid().toString().substring (0, 12), {}, false))
{
    folder.createDirectory();
}

PrivateTestFolder::~PrivateTestFolder()
{
    // False keeps the deletion from following symbolic links, so the files they point to survive.
    folder.deleteRecursively (false);
}

juce::AudioBuffer<float> makeStemBuffer (int channels, int frames, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, value (c, i));

    return buffer;
}

juce::AudioBuffer<float> makeSine (int channels, int frames, double rate, double frequency, float amplitude)
{
    return makeStemBuffer (channels, frames, [=] (int, int i)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
    });
}

StemSeparation::StemProcessingIdentity makeTestIdentity (const juce::String& digest1)
{
    return StemSeparation::makeDemucsOpenVinoIdentity (digest1, juce::String::repeatedString ("ab", 32));
}

bool FakeStemBackend::separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                StemSeparation::StemSeparationResult& result, const ProgressCallback& progress,
                                const CancelCallback& cancelled)
{
    // Counted before any exit, so failed and cancelled runs count too.
    ++script.separations;

    if (script.queued && turnHandler)
    {
        // The wait begins and ends within this call, before any progress is reported.
        turnHandler (true);
        turnHandler (false);
    }

    for (auto p : script.progress)
        progress (p);

    if (script.duringSeparation)
        script.duringSeparation();

    // With fail set, the cancel callback is not asked at all.
    if (script.fail || cancelled())
        return false;

    if (script.noStems)
        return true;

    const auto frames = (int) StemSeparation::stemFramesFor (source.getNumSamples(), sourceSampleRate);
    const float gains[] = { 0.1f, 0.2f, 0.3f, 0.4f };
    juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };

    for (int s = 0; s < 4; ++s)
        *stems[s] = makeStemBuffer (2, frames, [&] (int c, int i)
        {
            // A mono source feeds both stem channels: c = 1 is clamped to channel 0. Nothing is
            // resampled; frames past the source's end repeat its last sample.
            const auto from = juce::jmin (c, source.getNumChannels() - 1);
            return gains[s] * source.getSample (from, juce::jmin (i, source.getNumSamples() - 1));
        });

    result.sampleRate = 44100.0;
    return true;
}

bool FakeStemBackend::separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                               StemSeparation::StemSeparationResult& result,
                                               const ProgressCallback& progress, const CancelCallback& cancelled)
{
    // The caller's buffer is already empty while the script's callbacks run.
    auto taken = std::move (source);
    source = {};
    return separate (taken, sourceSampleRate, result, progress, cancelled);
}
