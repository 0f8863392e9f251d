/*
 * Applies the program's line settings to an open serial descriptor through the kernel's termios2,
 * and reads them back. Setting is read, modify, write: the current state is fetched, only the bits
 * decided here change, and the whole goes back in one call, so hardware handshake survives. The
 * readers ask the device afresh each time and keep nothing. The descriptor stays the caller's
 * throughout.
 */
#include "link/SerialLine.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

int ConfigureSerialLine(int fd, uint32_t baudRate, SerialParity parity, uint8_t dataBits, SerialStopBits stopBits)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;

    tcflag_t size = 0;
    // An unsupported size or stop setting returns before TCSETS2, so the device keeps its former
    // line.
    switch (dataBits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return EINVAL; // 16 data bits have no termios form
    }
    if (stopBits == SerialStopBits::OneAndAHalf)
        return EINVAL;

    // CBAUD and CSIZE are multi-bit fields, so they are emptied before the OR below; leftover bits
    // would blend into a different rate or size.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    // BOTHER makes the kernel take the plain numbers in c_ospeed and c_ispeed instead of a fixed
    // rate code; shifted by IBSHIFT it does so for input. CLOCAL ignores the carrier line, CREAD
    // enables receiving.
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | size | CREAD | CLOCAL;
    tio.c_ospeed = baudRate;
    tio.c_ispeed = baudRate;
    switch (parity) {
    case SerialParity::None:
        break;
    case SerialParity::Odd:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case SerialParity::Even:
        tio.c_cflag |= PARENB;
        break;
    case SerialParity::Mark:
        // With CMSPAR the parity bit is constant, and PARODD picks its value: set gives 1 (mark),
        // clear gives 0 (space).
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SerialParity::Space:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    }
    if (stopBits == SerialStopBits::Two)
        tio.c_cflag |= CSTOPB;

    // Meters speak bytes, not lines: no translation, no echo, no software flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A blocking read returns once one byte is there and has no timer, so any time-out must come
    // from the caller.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;

    // TCSETS2 takes effect at once; it neither waits for queued output nor discards input.
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;

    // TIOCMBIC clears just the lines named here. The settings above are already in force if this
    // step fails.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return errno; // a device without modem lines (a pty) has nothing to switch off
    return 0;
}

uint32_t SerialLineRate(int fd)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return tio.c_ospeed;
}

std::optional<LineFormat> SerialLineFormat(int fd)
{
    struct termios2 tio {
    };
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return std::nullopt;
    LineFormat format;
    format.baudRate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        format.dataBits = 5;
        break;
    case CS6:
        format.dataBits = 6;
        break;
    case CS7:
        format.dataBits = 7;
        break;
    // CSIZE holds four values, so only CS8 is left for this branch.
    default:
        format.dataBits = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB))
        format.parity = SerialParity::None;
    else if (tio.c_cflag & CMSPAR)
        format.parity = (tio.c_cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
    else
        format.parity = (tio.c_cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
    // One and a half stop bits has no flag, so it is never reported.
    format.stopBits = (tio.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    return format;
}
