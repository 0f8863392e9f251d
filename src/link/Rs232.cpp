#include "link/Rs232.h"

#include "link/PortMap.h"
#include "link/SerialLine.h"
#include "link/SerialMasks.h"
#include "runtime/MessageThread.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stop_token>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryPause{50};
constexpr std::chrono::milliseconds kCloseDrainBound{1000};
constexpr std::chrono::milliseconds kDrainPollInterval{5};
// An output queue that has not moved for this long is stuck (a peer holding the line).
constexpr std::chrono::milliseconds kStalledQueueBound{1000};
constexpr int kCodeOpenFailed = 11;
constexpr int kCodeEventCreation = 12;
constexpr int kCodeShortRead = 14;
constexpr int kCodeNotOpened = 15;

void DrainEventFd(int fd)
{
    uint64_t count;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}
} // namespace

RS232::RS232() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

RS232::~RS232()
{
    if (fd_ >= 0)
        Close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void RS232::OpenPort(unsigned n, bool /*overlapped*/)
{
    if (portState != kClosed)
        return; // a failed open must be closed before the object opens again
    portState = kBusyBit;
    if (fd_ >= 0)
        Close();

    int fd = -1;
    if (const auto path = PortMap::Process().PathFor(n)) {
        fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // Exclusive like the platform's serial ports: TIOCEXCL keeps other users out, and the
        // advisory lock also keeps out root (which TIOCEXCL lets through) and other instances.
        if (fd >= 0 && (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0)
            devicePath_ = *path;
    }
    if (fd >= 0) {
        fd_ = fd;
        portNumber = n;
        lastError = -1;
        portState = kOpen;
    } else {
        lastError = kCodeOpenFailed;
        portState = kOpenFailed;
    }
}

bool RS232::Open(unsigned n, uint32_t baudMask, uint32_t parityMask, uint32_t dataBitsMask, uint32_t stopBitsMask)
{
    portNumber = n;
    OpenPort(n, true);
    if (fd_ < 0) {
        lastError = kCodeOpenFailed;
        return false;
    }
    ApplySettings(baudMask, parityMask, dataBitsMask, stopBitsMask);
    if (!readEvent_) {
        // The wake-up descriptor is what completes our waits; without it reads cannot be run.
        if (wakeFd_ < 0)
            wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd_ >= 0)
            readEvent_ = true;
        else
            lastError = kCodeEventCreation;
    }
    if (lastError != -1)
        Close();
    return fd_ >= 0;
}

void RS232::ApplySettings(uint32_t baudMask, uint32_t parityMask, uint32_t dataBitsMask, uint32_t stopBitsMask)
{
    if (fd_ < 0)
        return;
    settingsError = -1;
    // Checked in this order; when several are invalid the last one checked decides the code.
    const auto parityValue = ParityFromMask(parityMask);
    if (!parityValue)
        settingsError = 3;
    const auto rate = BaudRateFromMask(baudMask);
    if (!rate)
        settingsError = 4;
    const auto bits = DataBitsFromMask(dataBitsMask);
    if (!bits)
        settingsError = 5;
    const auto stops = StopBitsFromMask(stopBitsMask);
    if (!stops)
        settingsError = 6;
    if (settingsError != -1) {
        lastError = settingsError;
        return;
    }
    baudRate = *rate;
    parity = static_cast<uint8_t>(*parityValue);
    dataBits = *bits;
    stopBits = static_cast<uint8_t>(*stops);
    const int error = ConfigureSerialLine(fd_, baudRate, *parityValue, dataBits, *stops);
    lastError = error == 0 ? -1 : error;
}

void RS232::Close()
{
    if (fd_ >= 0) {
        ::tcflush(fd_, TCIOFLUSH);
        // Let the line settle, but never longer than a second and never past a stop.
        const auto deadline = Clock::now() + kCloseDrainBound;
        int pending = 0;
        while (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0 && Clock::now() < deadline)
            if (!Pause(std::chrono::milliseconds(5)))
                break;
        ClosePortHandle();
    }
    settingsError = 1;
    lastError = 1;
    readEvent_ = false;
    sentBy_ = {}; // whatever was still queued went with the purge
    portState = kClosed;
}

void RS232::ClosePortHandle()
{
    // The exclusive flag belongs to the tty, not to our descriptor: clear it, or the device
    // stays locked for others while anybody else (a simulator) holds it open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

bool RS232::Write(const uint8_t* bytes, size_t count)
{
    portState |= kBusyBit;
    if (fd_ < 0) {
        portState &= static_cast<uint8_t>(~kBusyBit);
        return false;
    }
    std::stop_callback wake(MessageThread::CurrentStopToken(), [this] { Wake(); });
    const auto started = Clock::now();
    bool ok = true;
    size_t written = 0;
    while (written < count) {
        const ssize_t n = ::write(fd_, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(POLLOUT, Clock::time_point::max(), false) == WaitResult::Ready)
                continue;
        }
        ok = false;
        break;
    }
    // The line carries the frame from the moment the system took its first byte.
    if (ok)
        ok = AwaitSentBy(started + WireTime(Format(), count));
    portState &= static_cast<uint8_t>(~kBusyBit);
    return ok;
}

bool RS232::AwaitSent()
{
    if (fd_ < 0)
        return true;
    std::stop_callback wake(MessageThread::CurrentStopToken(), [this] { Wake(); });
    return AwaitSentBy(sentBy_);
}

bool RS232::AwaitSentBy(Clock::time_point leftBy)
{
    sentBy_ = std::max(sentBy_, leftBy);
    if (Clock::now() < sentBy_ && WaitFor(0, sentBy_, true) != WaitResult::TimedOut)
        return false;
    // The queue may run behind the line's nominal rate (flow control, a slow adapter): wait
    // while it still moves. Once it empties, the last byte is in the transmitter: one more
    // character's time puts it on the line.
    int pending = 0;
    int lastPending = -1;
    auto lastMove = Clock::now();
    bool waited = false;
    while (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) {
        const auto now = Clock::now();
        if (pending != lastPending) {
            lastPending = pending;
            lastMove = now;
        } else if (now - lastMove > kStalledQueueBound) {
            return false;
        }
        waited = true;
        const auto step = std::clamp<Clock::duration>(WireTime(Format(), static_cast<size_t>(pending)),
                                                      std::chrono::milliseconds(1), kDrainPollInterval);
        if (WaitFor(0, now + step, true) != WaitResult::TimedOut)
            return false;
    }
    if (waited) {
        sentBy_ = Clock::now() + WireTime(Format(), 1);
        if (WaitFor(0, sentBy_, true) != WaitResult::TimedOut)
            return false;
    }
    return true;
}

LineFormat RS232::Format() const
{
    LineFormat format;
    format.baudRate = baudRate;
    format.dataBits = dataBits;
    format.parity = static_cast<SerialParity>(parity);
    format.stopBits = static_cast<SerialStopBits>(stopBits);
    return format;
}

size_t RS232::Read(uint8_t* buffer, size_t count)
{
    portState |= kBusyBit;
    if (fd_ < 0) {
        lastError = kCodeNotOpened;
        portState &= static_cast<uint8_t>(~kBusyBit);
        return 0;
    }
    std::stop_callback wake(MessageThread::CurrentStopToken(), [this] { Wake(); });
    // The whole read has one time-out: the constant plus 100 ms for every byte asked for.
    const auto total = std::chrono::milliseconds(readTimeoutMs) + std::chrono::milliseconds(100) * count;
    bool failed = false;
    size_t got = ReadAttempt(buffer, count, Clock::now() + total, failed);
    if (got != count) {
        if (!failed)
            lastError = kCodeShortRead;
        if (got >= 1) {
            // The rest may be on its way: once more, from the start of the buffer.
            Pause(kRetryPause);
            got = ReadAttempt(buffer, count, Clock::now() + total, failed);
            if (got != count)
                lastError = kCodeShortRead;
        }
    }
    portState &= static_cast<uint8_t>(~kBusyBit);
    return got;
}

size_t RS232::ReadAttempt(uint8_t* buffer, size_t count, Clock::time_point deadline, bool& failed)
{
    failed = false;
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const WaitResult wait = WaitFor(POLLIN, deadline, true);
            if (wait == WaitResult::Ready)
                continue;
            failed = wait == WaitResult::Failed;
            return got;
        }
        failed = true; // end of file or an I/O error: the device went away
        return got;
    }
    return got;
}

void RS232::Purge(bool receive, bool transmit)
{
    if (fd_ < 0 || (!receive && !transmit))
        return;
    ::tcflush(fd_, receive && transmit ? TCIOFLUSH : (receive ? TCIFLUSH : TCOFLUSH));
}

bool RS232::IsOpen() const
{
    return fd_ >= 0;
}

void RS232::Interrupt()
{
    interrupted_.store(true);
    Wake();
}

void RS232::Wake() noexcept
{
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
}

void RS232::ClearInterrupt()
{
    interrupted_.store(false);
    if (wakeFd_ >= 0)
        DrainEventFd(wakeFd_);
}

bool RS232::Pause(std::chrono::milliseconds duration)
{
    std::stop_callback wake(MessageThread::CurrentStopToken(), [this] { Wake(); });
    return WaitFor(0, Clock::now() + duration, true) == WaitResult::TimedOut;
}

RS232::WaitResult RS232::WaitFor(short events, Clock::time_point deadline, bool bounded)
{
    const std::stop_token stop = MessageThread::CurrentStopToken();
    for (;;) {
        if (interrupted_.load() || stop.stop_requested())
            return WaitResult::Interrupted;
        int timeoutMs = -1;
        if (bounded) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return WaitResult::TimedOut;
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        if (wakeFd_ < 0 && (timeoutMs < 0 || timeoutMs > 50))
            timeoutMs = 50; // nothing can wake us: look at the flags often enough instead
        pollfd fds[2] = {{events != 0 ? fd_.load() : -1, events, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return WaitResult::Failed;
        }
        if (r == 0)
            continue;
        if (fds[1].revents != 0) {
            DrainEventFd(wakeFd_); // the flags above say whether this wake-up was meant for us
            continue;
        }
        if (fds[0].revents & events)
            return WaitResult::Ready;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return WaitResult::Failed;
    }
}

bool RS232::PortExists(unsigned n)
{
    RS232 probe;
    probe.OpenPort(n, false);
    if (!probe.IsOpen())
        return false;
    probe.Purge(true, true);
    probe.Close();
    return true;
}
