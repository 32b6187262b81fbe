/*
 * Stores a JACK device setup in the settings when none is there and JACK lists outputs. The key is
 * checked before the scan, so a start with a stored setup never touches JACK.
 */
#include "FirstAudioSetup.h"

namespace FirstAudioSetup
{
namespace
{
    const char* const setupKey = "audioSetup";

    // What a JACK server that answers offers as outputs; empty without one (the framework's scan
    // opens its client with JackNoStartServer).
    juce::StringArray jackOutputs()
    {
        std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());

        // The framework gives null when it was built without JACK.
        if (jack == nullptr)
            return {};

        jack->scanForDevices();
        return jack->getDeviceNames (false);
    }
}

std::unique_ptr<juce::XmlElement> choose (bool setupStored, const juce::StringArray& outputs)
{
    if (setupStored || outputs.isEmpty())
        return nullptr;

    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    // "Synth" and "system" give "system"; "Synth" alone gives "Synth".
    setup->setAttribute ("audioOutputDeviceName", outputs.contains ("system") ? juce::String ("system") : outputs[0]);
    setup->setAttribute ("audioInputDeviceName", "");
    return setup;
}

void applyTo (juce::PropertySet& settings)
{
    if (settings.containsKey (setupKey))
        return;

    // Passes false because the key was found missing above; a null choice leaves the settings
    // unchanged.
    if (const auto setup = choose (false, jackOutputs()))
        settings.setValue (setupKey, setup.get());
}
}
