#pragma once

// The Levinson-Durbin recursion for linear prediction: from the autocorrelation r[0..order] it
// finds the predictor a[0..order] (a[0] = 1) and the reflection coefficients k[0..order-1], and
// returns the final prediction error. Every reflection coefficient is limited to +-0.995 and the
// error never falls below 1e-12, so a lattice built from the result is always stable and
// degenerate (silent) input never divides by zero.
float levinsonDurbin (const float* r, int order, float* a, float* k) noexcept;
