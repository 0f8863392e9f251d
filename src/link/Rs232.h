#pragma once
// RS232: the program's only access to a serial port. Opens COM n (through PortMap) exclusively,
// applies line settings given as masks, writes, reads an exact number of bytes within a
// time-out, purges and closes. Keeps its own last error code (connection error codes). One
// thread uses an object at a time; only Interrupt may be called from another thread.
//
// Every wait ends early when the calling MessageThread is asked to stop, or on Interrupt: the
// port is polled together with a wake-up descriptor.
//
// Write returns once the last byte has left, not when the system has buffered it: it waits for
// the output queue to drain and for the bytes' time on the wire at the line's rate and format
// (ptys and many USB adapters report "drained" at once), so every wait that follows a write
// counts from the end of the frame on the line.
#include "link/LineTiming.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class RS232 {
public:
    // portState values and bit.
    static constexpr uint8_t kClosed = 0;
    static constexpr uint8_t kOpen = 2;
    static constexpr uint8_t kOpenFailed = 0x40;
    static constexpr uint8_t kBusyBit = 0x04;

    RS232();
    ~RS232();
    RS232(const RS232&) = delete;
    RS232& operator=(const RS232&) = delete;

    // Opens COM n without applying settings; does nothing unless portState is 0. The serial
    // I/O is the same either way on this platform; `overlapped` is kept for the callers' sake.
    void OpenPort(unsigned n, bool overlapped);
    // OpenPort, ApplySettings, and back to closed (lastError 1) if anything failed.
    bool Open(unsigned n, uint32_t baudMask, uint32_t parityMask, uint32_t dataBitsMask, uint32_t stopBitsMask);
    void ApplySettings(uint32_t baudMask, uint32_t parityMask, uint32_t dataBitsMask, uint32_t stopBitsMask);
    void Close();
    // True once every byte has left; false when the write failed, was interrupted or stopped,
    // or the output queue stopped moving.
    bool Write(const uint8_t* bytes, size_t count);
    // Waits until what earlier writes queued has left the port (at once when nothing is
    // pending); false when interrupted, stopped, or the queue stopped moving.
    bool AwaitSent();
    // The number of bytes the last attempt delivered.
    size_t Read(uint8_t* buffer, size_t count);
    void Purge(bool receive, bool transmit);
    bool IsOpen() const;

    // Wakes a wait in Read, Write or Pause from any thread and keeps waking them until
    // ClearInterrupt (a cancelled exchange stays cancelled).
    void Interrupt();
    void ClearInterrupt();
    // Sleeps, but ends at once on Interrupt or a stop of the calling thread; true when it
    // slept in full.
    bool Pause(std::chrono::milliseconds duration);

    // Whether COM n exists: opens it, purges and closes it again (never waits a fixed time).
    static bool PortExists(unsigned n);

    // The line format last applied (rate 0 before).
    LineFormat Format() const;

    // The device path last opened (empty before).
    const std::string& DevicePath() const { return devicePath_; }

    // Readable state, named as the rest of the program knows it.
    unsigned portNumber = 0;
    int lastError = 1;           // -1 none; else a connection error code or errno
    unsigned readTimeoutMs = 0;  // constant part of the read time-out; owners set it
    // Atomic: a connection opens or closes the port from its caller's thread while its worker
    // may still be leaving an interrupted exchange.
    std::atomic<uint8_t> portState{kClosed}; // 0 closed, 2 open, 0x40 open failed; 0x04 busy
    int settingsError = 1;       // -1 accepted, 1 not set, 3 to 6 invalid argument
    // Line settings last translated by ApplySettings.
    uint32_t baudRate = 0;
    uint8_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t dataBits = 0; // 5, 6, 7, 8 or 16
    uint8_t stopBits = 0; // 0 one, 1 one and a half, 2 two

private:
    enum class WaitResult { Ready, TimedOut, Interrupted, Failed };
    WaitResult WaitFor(short events, std::chrono::steady_clock::time_point deadline, bool bounded);
    // One read attempt of `count` bytes until `deadline`; answers the bytes read, and false in
    // `failed` when the port reported an error other than a time-out.
    size_t ReadAttempt(uint8_t* buffer, size_t count, std::chrono::steady_clock::time_point deadline,
                       bool& failed);
    // Waits until `leftBy` and until the output queue is empty.
    bool AwaitSentBy(std::chrono::steady_clock::time_point leftBy);
    void ClosePortHandle();
    // Makes a wait look at its flags again (a stop of the calling thread, or Interrupt).
    void Wake() noexcept;

    // Atomic: IsOpen is asked from other threads (a meter being shut down) while the owner
    // opens or closes the port.
    std::atomic<int> fd_{-1};
    int wakeFd_ = -1;
    std::atomic<bool> interrupted_{false};
    bool readEvent_ = false; // the read event exists (Open creates it, Close forgets it)
    // When the last byte written so far has left the line (by the line's rate and format).
    std::chrono::steady_clock::time_point sentBy_{};
    std::string devicePath_;
};
