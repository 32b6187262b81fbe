#pragma once

namespace StemDsp
{
// Resamples one channel with a band-limited, linear-phase converter (the SoX resampler at its high
// quality: flat to 91 % of the lower rate's Nyquist frequency, images and aliases rejected by more
// than 100 dB from that Nyquist frequency on). The helper makes its 44.1 kHz model mix with it and
// the plug-in brings stems to a track's rate with it, so both programs hear the same conversion.
// Equal rates (approximately) copy without conversion and pad the rest with zeros.
//
// The converter's delay is taken out: output j stands for source position j * sourceRate /
// destinationRate, so a stem lines up with its track after both conversions. The source is taken as
// silent before its start and after its end; outputs past what the source covers are zero.
//
// Rates must be positive and finite (the callers check them; a rate outside that gives silence).
// Off the audio thread only: the converter allocates its tables for every call. Throws
// std::bad_alloc when it cannot.
void resampleChannel (const float* source, int numSource, double sourceRate,
                      float* destination, int numDestination, double destinationRate);
}
