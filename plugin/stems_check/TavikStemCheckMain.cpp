// tavik-stem-check: separates one second of generated audio the way the plug-in separates a track,
// through its stem client, the installed stem helper and the model in the product folder
// ($TAVIK_PRODUCT_FOLDER, else /opt/tavik-sampler). scripts/make-stem-model.sh runs it on a model
// before it installs it. Exits with 0 when four stems of one second with only finite samples came
// back, else with 1 and the reason.

#include "stems/StemHelperBackend.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 44100.0;

// A second of three tones, left and right at different levels.
juce::AudioBuffer<float> tones()
{
    juce::AudioBuffer<float> source (2, (int) sampleRate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            double sample = 0.0;

            for (const auto frequency : { 110.0, 880.0, 5000.0 })
                sample += 0.1 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

            source.setSample (c, i, (float) (sample * (c == 0 ? 1.0 : 0.6)));
        }

    return source;
}

bool isWholeSecond (const juce::AudioBuffer<float>& stem)
{
    if (stem.getNumChannels() != 2 || stem.getNumSamples() != (int) sampleRate)
        return false;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < stem.getNumSamples(); ++i)
            if (! std::isfinite (stem.getSample (c, i)))
                return false;

    return true;
}

int fail (const juce::String& text)
{
    std::cerr << "tavik-stem-check: " << text << std::endl;
    return 1;
}
}

int main()
{
    using namespace StemSeparation;

    const auto backend = makeStemHelperBackend();
    juce::String reason;

    if (! backend->isAvailable (reason))
        return fail (reason);

    StemSeparationResult stems;

    if (! backend->separate (tones(), sampleRate, stems, [] (int) {}, [] { return false; }))
        return fail ("the separation failed: " + static_cast<const StemHelperBackend&> (*backend).getLastError());

    const std::pair<const char*, const juce::AudioBuffer<float>*> named[] = {
        { "vocals", &stems.vocals }, { "drums", &stems.drums }, { "bass", &stems.bass }, { "other", &stems.other }
    };
    juce::StringArray peaks;

    for (const auto& [name, stem] : named)
    {
        if (! isWholeSecond (*stem))
            return fail (juce::String ("the ") + name + " stem is not one second of two channels with finite samples");

        peaks.add (juce::String (name) + " " + juce::String (stem->getMagnitude (0, stem->getNumSamples()), 3));
    }

    std::cout << "tavik-stem-check: the stem helper separated a second of audio with the model (peaks: "
              << peaks.joinIntoString (", ") << ")" << std::endl;
    return 0;
}
