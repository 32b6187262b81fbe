#pragma once

#include <juce_core/juce_core.h>

// The window scale's state: what the user chose for this computer (kept in the settings store, so
// every instance shares it) and what the window uses now. Message thread only.
class ScalingManager
{
public:
    // Reads the stored choice.
    ScalingManager();

    // Stores a chosen scale, rounded to a step (so 0 and below store 50).
    void storeChoice (int percent);

    // Stores Auto.
    void storeAuto();

    int storedScalePercent = 0;   // 0 = Auto, else a multiple of 10 in 50..400
    int scalePercent = 100;       // the scale in use, a multiple of 10 in 50..400

private:
    JUCE_DECLARE_NON_COPYABLE (ScalingManager)
};
