#pragma once
// Serial line settings as the whole program passes them: four bit masks (the values of the
// platform's serial capability record, so the three highest baud masks are out of order of
// rate). Each translation answers nullopt for a mask that is not in its table.
#include <cstdint>
#include <optional>

enum class SerialParity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class SerialStopBits : uint8_t { One = 0, OneAndAHalf = 1, Two = 2 };

// 0x40 1200 ... 0x8000 56000, 0x10000 128000, 0x20000 115200, 0x40000 57600.
std::optional<uint32_t> BaudRateFromMask(uint32_t baudMask);
// 0x100 none, 0x200 odd, 0x400 even, 0x800 mark, 0x1000 space.
std::optional<SerialParity> ParityFromMask(uint32_t parityMask);
// 0x1 5, 0x2 6, 0x4 7, 0x8 8, 0x10 and 0x20 16.
std::optional<uint8_t> DataBitsFromMask(uint32_t dataBitsMask);
// 0x1 one, 0x2 one and a half, 0x4 two.
std::optional<SerialStopBits> StopBitsFromMask(uint32_t stopBitsMask);

// The reverse, for the rates and formats that have a mask (16 data bits gives 0x10).
std::optional<uint32_t> BaudMaskFromRate(uint32_t baudRate);
