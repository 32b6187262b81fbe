#pragma once

// The stem selection a stored code means (Model::StemMode): 0..4 stay; 16 + a mask of one stem
// gives that stem's code, of two or three stems stays; no stem, all four stems and every other code
// mean the full mix (0). The engine plays, and the exports take, the normalised selection.
inline int normaliseStemSelection (int code) noexcept
{
    if (code >= 0 && code <= 4)
        return code;

    if (code < 16 || code > 31)
        return 0;

    const auto mask = code - 16;
    int bits = 0, single = 0;

    for (int b = 0; b < 4; ++b)
        if ((mask & (1 << b)) != 0)
        {
            ++bits;
            single = b + 1;
        }

    if (bits == 1)
        return single;

    return bits == 2 || bits == 3 ? code : 0;
}
