#pragma once

// The two lattice filters of linear prediction over reflection coefficients k[0..order-1]. The
// analysis lattice whitens a signal (FIR); the synthesis lattice colours a residual (all-pole).
// With the same coefficients they are exact inverses. Each keeps `order` floats of state per
// channel, owned by the caller.
struct LpcLattice
{
    // s[m] holds the backward value that entered stage m + 1 on the previous sample.
    static float analyse (const float* k, float* s, int order, float x) noexcept
    {
        float f = x, b = x;
        for (int m = 0; m < order; ++m)
        {
            const float stored = s[m];
            const float nextF = f + k[m] * stored;
            const float nextB = stored + k[m] * f;
            s[m] = b;
            f = nextF;
            b = nextB;
        }
        return f;
    }

    // t[m] holds the backward value of stage m from the previous sample. The caller stores the
    // (limited) result in t[0].
    static float synthesise (const float* k, float* t, int order, float residual) noexcept
    {
        float f = residual;
        for (int m = order; m >= 1; --m)
        {
            f -= k[m - 1] * t[m - 1];
            if (m < order)
                t[m] = k[m - 1] * f + t[m - 1];
        }
        return f;
    }
};
