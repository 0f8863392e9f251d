#include "link/LineTiming.h"

unsigned HalfBitsPerCharacter(const LineFormat& format)
{
    unsigned halves = 2 * (1u + format.dataBits); // start bit and data bits
    if (format.parity != SerialParity::None)
        halves += 2;
    switch (format.stopBits) {
    case SerialStopBits::One:
        halves += 2;
        break;
    case SerialStopBits::OneAndAHalf:
        halves += 3;
        break;
    case SerialStopBits::Two:
        halves += 4;
        break;
    }
    return halves;
}

std::chrono::microseconds WireTime(const LineFormat& format, size_t count)
{
    if (format.baudRate == 0)
        return std::chrono::microseconds(0);
    const uint64_t halfBits = static_cast<uint64_t>(HalfBitsPerCharacter(format)) * count;
    // Rounded up: a wait that ends early is the fault this guards against.
    const uint64_t micros = (halfBits * 1'000'000 + 2ull * format.baudRate - 1) / (2ull * format.baudRate);
    return std::chrono::microseconds(static_cast<int64_t>(micros));
}
