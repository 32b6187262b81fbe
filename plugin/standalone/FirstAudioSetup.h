#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The audio device the Standalone opens on its first start, before the producer chose one in
// Options, Audio/MIDI Settings: a JACK server that answers (PipeWire's JACK too) holds the sound
// card, so its system ports are taken; without one the framework's own first choice stands, ALSA's
// default device. A choice already stored is never touched.
//
// Threads: the message thread, before the window reads its settings.
namespace FirstAudioSetup
{
    // The device setup to store: JACK's "system" ports (else its first) when JACK lists outputs;
    // nothing when a setup is stored already or no JACK server answered.
    std::unique_ptr<juce::XmlElement> choose (bool setupStored, const juce::StringArray& jackOutputs);

    // Stores that choice under the framework's "audioSetup" key; asks JACK for its ports without
    // ever starting a server.
    void applyTo (juce::PropertySet& settings);
}
