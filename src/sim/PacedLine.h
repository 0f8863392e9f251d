#pragma once
// The device's end of a pty run as a serial line: every byte takes its character time on the
// wire, in both directions, at the rate and stop bits the program set on its end (read from the
// pty master) and the device's own data bits and parity (a pty always reports 8 data bits and
// no parity). Bytes cross one at a time, so what the program has written but the line has not
// yet carried stays in the pty, where a purge of the program's output still discards it, as it
// would in a UART's queue.
//
// A device listens at its own rate and stop bits only: a byte the program sends in another
// format is garbage to it and is dropped, and so is what the device sends back then.
#include "link/LineTiming.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class PacedLine
{
public:
    using Clock = std::chrono::steady_clock;

    // Runs the line on `masterFd` (not owned; it must outlive this object).
    PacedLine(int masterFd, LineFormat deviceFormat);
    ~PacedLine(); // Stop
    // Ends the line's thread; bytes not yet carried are lost. Reads still answer (with what
    // had crossed), writes are dropped.
    void Stop();
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    // What has crossed from the program (up to `max` bytes), waiting until `deadline` for the
    // first; empty early on Interrupt.
    std::vector<uint8_t> ReadSome(size_t max, Clock::time_point deadline);
    // Queues bytes for the program; they cross one character time each.
    void Write(const uint8_t* bytes, size_t count);
    // Forgets what crossed from the program and was not read yet.
    void DiscardReceived();
    void Interrupt();
    void ClearInterrupt();

    // Nothing queued for the program and nothing on the wire towards it.
    bool TransmitIdle() const;
    // A device that changes its own interface (its RS232 setting) listens in the new format.
    void SetDeviceFormat(LineFormat format);
    LineFormat DeviceFormat() const;
    // Bytes dropped because the two ends' formats differ, each way.
    uint64_t DroppedFromProgram() const;
    uint64_t DroppedToProgram() const;

private:
    void Run(std::stop_token stop);
    // The program's side of the line now; the device's format when it cannot be read.
    LineFormat ProgramFormat() const;
    // One character's time at the program's rate and stop bits with the device's data bits.
    std::chrono::microseconds CharacterTime(const LineFormat& program) const;
    bool FormatsMatch(const LineFormat& program) const;
    void Wake() const;

    const int masterFd_;
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable received_;
    LineFormat deviceFormat_;
    std::deque<uint8_t> fromProgram_; // carried, waiting for the device to read them
    std::deque<uint8_t> toProgram_;   // waiting for the wire
    bool transmitting_ = false;       // a byte towards the program is on the wire
    bool interrupted_ = false;
    uint64_t droppedFromProgram_ = 0;
    uint64_t droppedToProgram_ = 0;

    std::jthread thread_; // last: ends before the rest goes
};
