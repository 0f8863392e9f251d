/*
 * Gives a pty the timing of a serial line: a byte passes only after its character time, and is
 * dropped if program and device differ in baud rate or stop bits. The device side uses ReadSome
 * and Write, which work on queues under mutex_, while Run's thread does the pty I/O. An eventfd
 * wakes that thread for new output or a stop; a condition variable wakes a waiting reader.
 * masterFd_ is not closed here and must stay open until Stop has joined the thread.
 */
#include "sim/PacedLine.h"

#include "link/SerialLine.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// gcc 12 with -fsanitize=thread reports the engaged value of an empty std::optional<time_point>
// as "maybe uninitialized" in Run(); every read below is behind a has-value check.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace
{

using namespace std::chrono_literals;

// How long the line's thread sleeps at most with nothing due (it is woken for new work).
constexpr auto kIdleWait = 20ms;

bool Readable(int fd)
{
    // The zero time-out makes this a pure check. A hang-up without waiting data counts as not
    // readable.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

PacedLine::PacedLine(int masterFd, LineFormat deviceFormat)
    : masterFd_(masterFd), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), deviceFormat_(deviceFormat)
{
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

PacedLine::~PacedLine()
{
    // The thread has to be joined before the eventfd is closed, as it polls and reads that
    // descriptor.
    Stop();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void PacedLine::Stop()
{
    // The stop request alone does not end a ppoll in progress, so Wake follows it. The joinable
    // test lets the destructor call Stop again after an explicit one.
    thread_.request_stop();
    Wake();
    if (thread_.joinable())
        thread_.join();
}

std::vector<uint8_t> PacedLine::ReadSome(size_t max, Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // An interrupt is remembered: one that comes before this call makes it return at once. Each
    // call uses it up, so it ends one wait. The result is empty after a time-out or an interrupt
    // with nothing received.
    received_.wait_until(lock, deadline, [this] { return !fromProgram_.empty() || interrupted_; });
    interrupted_ = false;
    std::vector<uint8_t> bytes;
    while (!fromProgram_.empty() && bytes.size() < max) {
        bytes.push_back(fromProgram_.front());
        fromProgram_.pop_front();
    }
    return bytes;
}

void PacedLine::Write(const uint8_t* bytes, size_t count)
{
    {
        std::lock_guard lock(mutex_);
        toProgram_.insert(toProgram_.end(), bytes, bytes + count);
    }
    Wake();
}

void PacedLine::DiscardReceived()
{
    std::lock_guard lock(mutex_);
    fromProgram_.clear();
}

void PacedLine::Interrupt()
{
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    received_.notify_all();
}

void PacedLine::ClearInterrupt()
{
    std::lock_guard lock(mutex_);
    interrupted_ = false;
}

bool PacedLine::TransmitIdle() const
{
    std::lock_guard lock(mutex_);
    // transmitting_ covers the moment when Run has taken the last byte off the queue but not yet
    // written it to the pty. The empty queue alone would report idle too early.
    return toProgram_.empty() && !transmitting_;
}

void PacedLine::SetDeviceFormat(LineFormat format)
{
    std::lock_guard lock(mutex_);
    deviceFormat_ = format;
}

LineFormat PacedLine::DeviceFormat() const
{
    std::lock_guard lock(mutex_);
    return deviceFormat_;
}

uint64_t PacedLine::DroppedFromProgram() const
{
    std::lock_guard lock(mutex_);
    return droppedFromProgram_;
}

uint64_t PacedLine::DroppedToProgram() const
{
    std::lock_guard lock(mutex_);
    return droppedToProgram_;
}

LineFormat PacedLine::ProgramFormat() const
{
    // If the pty's settings cannot be read, the device's own format stands in, so the two match
    // and nothing is dropped.
    if (const auto format = SerialLineFormat(masterFd_))
        return *format;
    return DeviceFormat();
}

std::chrono::microseconds PacedLine::CharacterTime(const LineFormat& program) const
{
    // Rate and stop bits follow the program, data bits and parity the device. A rate of 0 would
    // give no usable time, so the device's rate is kept. At 1200 baud a character of 1 start, 7
    // data and 2 stop bits takes 10 / 1200 s, about 8.3 ms.
    LineFormat format = DeviceFormat();
    if (program.baudRate != 0)
        format.baudRate = program.baudRate;
    format.stopBits = program.stopBits;
    return WireTime(format, 1);
}

bool PacedLine::FormatsMatch(const LineFormat& program) const
{
    const LineFormat device = DeviceFormat();
    // Data bits and parity are not compared, so a difference there does not drop bytes.
    return program.baudRate == device.baudRate && program.stopBits == device.stopBits;
}

void PacedLine::Wake() const
{
    // Without an eventfd the thread still finds new work when its wait ends, after 20 ms at most.
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
}

void PacedLine::Run(std::stop_token stop)
{
    // When the byte now on the wire (each way) has fully crossed, and when the wire was last
    // free: a byte already waiting behind another starts the moment the one before it ends.
    std::optional<Clock::time_point> inbound;
    std::optional<Clock::time_point> outbound;
    Clock::time_point inboundFree{};
    Clock::time_point outboundFree{};
    while (!stop.stop_requested()) {
        auto now = Clock::now();
        if (inbound && now >= *inbound) {
            // The byte is taken off the pty only now: until then a purge could still take it back.
            uint8_t byte = 0;
            const bool got = ::read(masterFd_, &byte, 1) == 1;
            // The planned end is used, not the time it was noticed, so late wake-ups do not add
            // up. If a byte due at 8.3 ms is handled at 9 ms, the one waiting behind it is still
            // due at 16.6 ms.
            inboundFree = *inbound;
            inbound.reset();
            if (got) {
                const bool match = FormatsMatch(ProgramFormat());
                {
                    std::lock_guard lock(mutex_);
                    if (match)
                        fromProgram_.push_back(byte);
                    else
                        ++droppedFromProgram_;
                }
                if (match)
                    received_.notify_all();
            }
            if (Readable(masterFd_))
                inbound = inboundFree + CharacterTime(ProgramFormat());
            continue;
        }
        if (outbound && now >= *outbound) {
            // The formats are compared when the byte has crossed, so a change of rate during the
            // crossing decides its fate.
            const bool match = FormatsMatch(ProgramFormat());
            std::optional<uint8_t> byte;
            bool more = false;
            {
                std::lock_guard lock(mutex_);
                if (!toProgram_.empty()) {
                    byte = toProgram_.front();
                    toProgram_.pop_front();
                }
                // A mismatched byte has still left the queue and used its time on the wire; it is
                // only counted, not written.
                if (byte && !match)
                    ++droppedToProgram_;
                more = !toProgram_.empty();
            }
            if (byte && match) {
                // Only an interrupted write is repeated. After another error the byte is given up,
                // so that the loop goes on.
                while (::write(masterFd_, &*byte, 1) < 0 && errno == EINTR) {
                }
            }
            outboundFree = *outbound;
            outbound.reset();
            if (more)
                outbound = outboundFree + CharacterTime(ProgramFormat());
            continue;
        }
        // Worked out before the lock is taken, because CharacterTime locks mutex_ itself through
        // DeviceFormat.
        const auto characterTime = CharacterTime(ProgramFormat());
        {
            std::lock_guard lock(mutex_);
            // After a pause the byte starts now; otherwise it starts no earlier than the end of
            // the one before.
            if (!outbound && !toProgram_.empty())
                outbound = std::max(now, outboundFree) + characterTime;
            transmitting_ = outbound.has_value();
        }
        if (outbound && *outbound <= now)
            continue;

        Clock::time_point until = now + kIdleWait;
        if (inbound)
            until = std::min(until, *inbound);
        if (outbound)
            until = std::min(until, *outbound);
        // Positive at this point, since crossings already due were handled above. ppoll is used
        // for its nanosecond time-out: at 115200 baud ten bits take about 87 µs, too short for
        // poll's milliseconds.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now);
        timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                         static_cast<long>(left.count() % 1'000'000'000)};
        // ppoll skips a negative descriptor. While a byte is crossing it is still unread in the
        // pty, so polling the master would return at once and spin the loop.
        pollfd fds[2] = {{inbound ? -1 : masterFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int r = ::ppoll(fds, 2, &timeout, nullptr);
        if (r <= 0)
            continue;
        if (fds[1].revents) {
            uint64_t count;
            // Reading resets the eventfd's counter; otherwise each later ppoll would return
            // immediately.
            [[maybe_unused]] auto drained = ::read(wakeFd_, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN) {
            now = Clock::now();
            inbound = std::max(now, inboundFree) + CharacterTime(ProgramFormat());
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // A hang-up is reported whatever events were asked for, so without this sleep the loop
            // would run at full speed until the program opens its end again.
            std::this_thread::sleep_for(5ms); // the program's end is closed: look again soon
        }
    }
}
