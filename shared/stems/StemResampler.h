#pragma once

namespace StemDsp
{
// Resamples one channel with the framework's five-point Lagrange interpolator, from a fresh
// history of zeros. Equal rates (approximately) copy without interpolation and pad the rest with
// zeros. The helper makes its 44.1 kHz model mix with it and the plug-in brings stems to a track's
// rate with it, so both programs hear the same conversion.
//
// The interpolator's two-sample delay is taken out: the first two source samples enter its history
// before the first output, so output j stands for source position j * ratio (ratio = sourceRate /
// destinationRate) and a stem lines up with its track after both conversions. numDestination
// samples consume 2 + floor (1 + (numDestination - 1) * ratio) input samples; whatever a request
// reads past the source's end is zero.
void resampleChannelLagrange (const float* source, int numSource, double sourceRate,
                              float* destination, int numDestination, double destinationRate);
}
