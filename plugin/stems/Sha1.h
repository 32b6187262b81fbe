#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace StemSeparation
{
// SHA-1 over data given in any number of pieces; the framework has SHA-256 but not this one. Used
// to tell installed model files apart, not for security.
class Sha1
{
public:
    Sha1();

    void update (const void* data, size_t size) noexcept;

    // The digest as 40 lowercase hexadecimal digits; ends the object's use.
    std::string finishAsHex();

private:
    void processBlock (const uint8_t* block) noexcept;

    std::array<uint32_t, 5> state;
    std::array<uint8_t, 64> pending {};
    size_t pendingSize = 0;
    uint64_t totalBytes = 0;
};
}
