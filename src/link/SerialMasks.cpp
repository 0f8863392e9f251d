/*
 * Translates setting masks into rates, parities, data bits and stop bits, and a rate back into its
 * mask. Matching is exact: zero or several bits combined give nullopt, so 0x800 answers 9600 but
 * 0xC00 answers nothing. The functions share only a constant table and may be called from several
 * threads at once.
 */
#include "link/SerialMasks.h"

#include <array>
#include <utility>

namespace {
// Baud masks in mask order; the three highest are not in order of rate.
constexpr std::array<std::pair<uint32_t, uint32_t>, 13> kBaudTable{{
    {0x40, 1200},
    {0x80, 1800},
    {0x100, 2400},
    {0x200, 4800},
    {0x400, 7200},
    {0x800, 9600},
    {0x1000, 14400},
    {0x2000, 19200},
    {0x4000, 38400},
    {0x8000, 56000},
    {0x10000, 128000},
    {0x20000, 115200},
    {0x40000, 57600},
}};
} // namespace

std::optional<uint32_t> BaudRateFromMask(uint32_t baudMask)
{
    for (const auto& [mask, rate] : kBaudTable)
        if (mask == baudMask)
            return rate;
    return std::nullopt;
}

// Each rate stands once in the table, so the reverse is unambiguous: 115200 gives 0x20000, 57600
// gives 0x40000, and an unlisted 110 gives nullopt.
std::optional<uint32_t> BaudMaskFromRate(uint32_t baudRate)
{
    for (const auto& [mask, rate] : kBaudTable)
        if (rate == baudRate)
            return mask;
    return std::nullopt;
}

std::optional<SerialParity> ParityFromMask(uint32_t parityMask)
{
    switch (parityMask) {
    case 0x100:
        return SerialParity::None;
    case 0x200:
        return SerialParity::Odd;
    case 0x400:
        return SerialParity::Even;
    case 0x800:
        return SerialParity::Mark;
    case 0x1000:
        return SerialParity::Space;
    default:
        return std::nullopt;
    }
}

std::optional<uint8_t> DataBitsFromMask(uint32_t dataBitsMask)
{
    switch (dataBitsMask) {
    case 0x1:
        return 5;
    case 0x2:
        return 6;
    case 0x4:
        return 7;
    case 0x8:
        return 8;
    // Both masks collapse to 16, so the original mask cannot be told from the result.
    // ConfigureSerialLine refuses this size with EINVAL.
    case 0x10:
    case 0x20:
        return 16;
    default:
        return std::nullopt;
    }
}

std::optional<SerialStopBits> StopBitsFromMask(uint32_t stopBitsMask)
{
    switch (stopBitsMask) {
    case 0x1:
        return SerialStopBits::One;
    // A valid mask, though ConfigureSerialLine later refuses it.
    case 0x2:
        return SerialStopBits::OneAndAHalf;
    case 0x4:
        return SerialStopBits::Two;
    default:
        return std::nullopt;
    }
}
