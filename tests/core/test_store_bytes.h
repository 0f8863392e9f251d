#pragma once
// Builds little-endian byte fixtures by hand, field by field from the file layout, so that the
// tests do not depend on the code they check.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ByteFixture {
    std::vector<uint8_t> bytes;

    ByteFixture& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteFixture& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    ByteFixture& I32(int32_t v)
    {
        const auto u = static_cast<uint32_t>(v);
        return U16(u & 0xFFFF).U16(u >> 16);
    }
    ByteFixture& F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        for (int i = 0; i < 8; ++i)
            U8(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    // Wide text form with a short length (fixtures stay below 255 characters).
    ByteFixture& Text(const std::u16string& s)
    {
        U8(0xFF).U16(0xFFFE).U8(static_cast<uint8_t>(s.size()));
        for (char16_t c : s)
            U16(c);
        return *this;
    }
    // The 21-byte decimal form.
    ByteFixture& Great(double mantissa, int32_t exponent, bool valid = true, int32_t maxDigits = 8,
                       int32_t resolution = 0)
    {
        return F64(mantissa).I32(exponent).U8(valid ? 1 : 0).I32(maxDigits).I32(resolution);
    }
    ByteFixture& Append(const ByteFixture& other)
    {
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        return *this;
    }
};
