#include "CaptureRandom.h"

#include "platform/linux/SecureRandom.h"

namespace TavikCaptureIpc
{
juce::String makeRandomUuidString()
{
    juce::uint8 bytes[16];

    if (! SecureRandom::fill (bytes, sizeof (bytes)))
        return {};

    // The version and variant bits of a random UUID, as juce::Uuid sets them.
    bytes[6] = (juce::uint8) ((bytes[6] & 0x0f) | 0x40);
    bytes[8] = (juce::uint8) ((bytes[8] & 0x3f) | 0x80);
    return juce::Uuid (bytes).toString();
}

juce::String makePcmRingName()
{
    const auto digits = SecureRandom::hexDigits (12);
    return digits.empty() ? juce::String() : "/qcb." + juce::String (digits);
}
}
