#pragma once

#include "StemTable.h"

// The stem selection a stored code means (Model::StemMode): 0..4 stay; 16 + a mask of one stem
// gives that stem's code, of two or three stems stays; no stem, all four stems and every other code
// mean the full mix (0). The engine plays, and the exports take, the normalised selection.
inline int normaliseStemSelection (int code) noexcept
{
    if (code == 0 || isSingleStemCode (code))
        return code;

    if (code < stemCombinationBase || code > stemCombinationBase + allStemsMask)
        return 0;

    const auto mask = code - stemCombinationBase;
    const auto bits = countStemsInMask (mask);

    if (bits == 1)
        return lowestStemInMask (mask)->code;

    return bits == 2 || bits == 3 ? code : 0;
}
