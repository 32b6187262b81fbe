/*
 * Filters a sample through both chains and pairs chain B's fresh output with chain A's output from
 * the call before, so process must see every sample in order.
 */
#include "HilbertState.h"

#include "NonFiniteGuard.h"

namespace
{
float runChain (std::array<HilbertState::Section, HilbertState::numSections>& chain,
                const std::array<float, HilbertState::numSections>& coefficients, float x) noexcept
{
    for (int k = 0; k < HilbertState::numSections; ++k)
    {
        auto& s = chain[(std::size_t) k];
        const float y = coefficients[(std::size_t) k] * (x + s.y2) - s.x2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        x = y;
    }
    return x;
}
}

void HilbertState::process (float x, float& i, float& q) noexcept
{
    const float a = runChain (chainA, chainACoefficients, x);
    q = runChain (chainB, chainBCoefficients, x);
    i = previousA;
    previousA = a;
}

bool HilbertState::isFinite() const noexcept
{
    // The check below reads the object as a flat run of floats: 2 * 4 * 4 + 1 = 33. A new member
    // or padding would change the size and stop the build.
    static_assert (sizeof (HilbertState) == sizeof (float) * (2 * numSections * 4 + 1));
    return NonFiniteGuard::allFinite (reinterpret_cast<const float*> (this), (int) (sizeof (HilbertState) / sizeof (float)));
}
