#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Builds expected wire bytes by hand, in the framework's binary tree format, so that tests compare
// what the code writes with the format itself rather than with the framework's writer.
class CaptureWireBytes
{
public:
    CaptureWireBytes& bytes (std::initializer_list<int> values)
    {
        for (auto v : values)
            data.push_back ((std::uint8_t) v);

        return *this;
    }

    CaptureWireBytes& u32 (std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back ((std::uint8_t) (value >> (8 * i)));

        return *this;
    }

    CaptureWireBytes& text (const std::string& s)   // zero-terminated
    {
        data.insert (data.end(), s.begin(), s.end());
        data.push_back (0);
        return *this;
    }

    CaptureWireBytes& count (int n)                  // a small compressed int
    {
        return n == 0 ? bytes ({ 0 }) : n < 256 ? bytes ({ 1, n }) : bytes ({ 2, n & 0xff, n >> 8 });
    }

    CaptureWireBytes& intProperty (const std::string& name, std::uint32_t value)
    {
        return text (name).bytes ({ 1, 5, 1 }).u32 (value);
    }

    CaptureWireBytes& stringProperty (const std::string& name, const std::string& value)
    {
        return text (name).count ((int) value.size() + 2).bytes ({ 5 }).text (value);
    }

    // The header of a frame around what was built so far.
    std::vector<std::uint8_t> framed (std::uint32_t magic = 0xf2b49e2cu) const
    {
        CaptureWireBytes frame;
        frame.u32 (magic).u32 ((std::uint32_t) data.size());
        frame.data.insert (frame.data.end(), data.begin(), data.end());
        return frame.data;
    }

    std::vector<std::uint8_t> data;
};
