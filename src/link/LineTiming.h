#pragma once
// How long bytes take on a serial line: one start bit, the data bits, a parity bit unless there
// is none, and the stop bits, for every character, at the line's rate. A tty write returns as
// soon as the bytes are buffered, so whatever must count from the moment the last byte has left
// adds this time (the host side), and a simulated line paces its bytes by it (the device side).
#include "link/SerialMasks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

struct LineFormat {
    uint32_t baudRate = 9600;
    uint8_t dataBits = 8;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::Two;

    friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

// Bits per character in halves (one and a half stop bits make the count odd).
unsigned HalfBitsPerCharacter(const LineFormat& format);

// The time `count` characters take on the line; zero for a rate of 0 (unknown).
std::chrono::microseconds WireTime(const LineFormat& format, size_t count);
