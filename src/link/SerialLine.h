#pragma once
// The termios side of RS232: line settings on an open serial device. Kept apart because it
// speaks the kernel's termios2 (any baud rate, mark and space parity), whose header cannot
// live beside <termios.h>.
#include "link/LineTiming.h"
#include "link/SerialMasks.h"

#include <cstdint>
#include <optional>

// Sets rate, data bits, parity and stop bits, raw byte transfer, no XON/XOFF, and switches DTR
// and RTS off; leaves hardware handshake as it was. Answers 0 or the system's error number
// (EINVAL for what termios cannot represent: 16 data bits, one and a half stop bits).
int ConfigureSerialLine(int fd, uint32_t baudRate, SerialParity parity, uint8_t dataBits, SerialStopBits stopBits);

// The rate the device reports, 0 when it cannot be read.
uint32_t SerialLineRate(int fd);

// The line as the device reports it (on a pty master: as the program set it on the slave),
// nothing when it cannot be read. A pty reports 8 data bits and no parity whatever was set.
std::optional<LineFormat> SerialLineFormat(int fd);
