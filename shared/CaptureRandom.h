#pragma once

#include <juce_core/juce_core.h>

// The capture connection's secrets and names, from the kernel's random source: the rendezvous
// token, each session's id and the PCM ring's region name. Each is empty when the kernel gave no
// random bytes; the caller then fails rather than use a guessable value.
namespace TavikCaptureIpc
{
    // A version-4 UUID as 32 lowercase hexadecimal digits (juce::Uuid's text form).
    juce::String makeRandomUuidString();

    // "/qcb." followed by 24 lowercase hexadecimal digits: 29 characters.
    juce::String makePcmRingName();
}
