#include "SavedChops.h"

#include <cstring>

bool AutomationLane::isDefault() const noexcept
{
    const AutomationLane defaults;

    for (int i = 0; i < 2; ++i)
    {
        const auto& a = points[(std::size_t) i];
        const auto& b = defaults.points[(std::size_t) i];

        if (a.positionNormalized != b.positionNormalized || a.value != b.value || a.tension != b.tension)
            return false;
    }

    return count == defaults.count;
}

void SavedChop::setName (const char* utf8Text) noexcept
{
    std::memset (name, 0, sizeof (name));

    if (utf8Text == nullptr)
        return;

    auto length = std::strlen (utf8Text);

    if (length > (std::size_t) nameCapacity - 1)
    {
        length = (std::size_t) nameCapacity - 1;

        // Never end inside a multi-byte character: back up over continuation bytes.
        while (length > 0 && (static_cast<unsigned char> (utf8Text[length]) & 0xc0) == 0x80)
            --length;
    }

    std::memcpy (name, utf8Text, length);
}
