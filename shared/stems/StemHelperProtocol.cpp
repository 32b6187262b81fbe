/*
 * Copies a double's 64 bits into an integer and back through hexadecimal text, so the rate never
 * passes through decimal rounding.
 */
#include "StemHelperProtocol.h"

#include <cstring>

namespace StemSeparation
{
namespace StemHelperProtocol
{
juce::String sourceRateBitsText (double sampleRate)
{
    juce::uint64 bits = 0;
    std::memcpy (&bits, &sampleRate, sizeof (bits));
    return juce::String::toHexString (bits);
}

double sourceRateFromBitsText (const juce::String& text)
{
    const auto bits = (juce::uint64) text.getHexValue64();
    double sampleRate = 0.0;
    std::memcpy (&sampleRate, &bits, sizeof (sampleRate));
    return sampleRate;
}
}
}
