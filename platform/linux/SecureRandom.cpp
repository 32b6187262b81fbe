/*
 * Draws random bytes from the kernel with getrandom, looping until the whole request is met, and
 * can render them as lower-case hex.
 */
#include "SecureRandom.h"

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace SecureRandom
{
bool fill (void* destination, size_t size) noexcept
{
    auto* next = static_cast<unsigned char*> (destination);

    // getrandom may return fewer bytes than asked, or be interrupted by a signal.
    while (size > 0)
    {
        const auto got = ::getrandom (next, size, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            // The buffer may be partly filled by now, so its contents must not be used after
            // false.
            return false;
        }

        next += got;
        size -= (size_t) got;
    }

    return true;
}

std::string hexDigits (size_t byteCount)
{
    std::vector<unsigned char> bytes (byteCount);

    // Empty text signals failure, but a byteCount of 0 gives it too.
    if (! fill (bytes.data(), bytes.size()))
        return {};

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (byteCount * 2);

    for (auto b : bytes)
    {
        // High half first: 0xa7 becomes "a7".
        text.push_back (digits[b >> 4]);
        text.push_back (digits[b & 0x0f]);
    }

    return text;
}
}
