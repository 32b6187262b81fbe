#pragma once

#include <cstddef>
#include <string>

// Unpredictable bytes from the kernel's random source (getrandom), for what a peer must not be
// able to guess: tokens, session ids, names of shared regions.
namespace SecureRandom
{
    // Fills the bytes; false when the kernel could not give them (nothing weaker is used instead).
    bool fill (void* destination, size_t size) noexcept;

    // byteCount random bytes as 2 * byteCount lowercase hexadecimal digits; empty on failure.
    std::string hexDigits (size_t byteCount);
}
