#pragma once
// A pseudo-terminal that gives a simulated device a real serial device path: the program opens
// DevicePath() (or COMn in a port directory) with its ordinary serial code, and the device reads
// and writes the other end here.
//
// The slave end is kept open by the transport, so the line keeps its settings and the device
// side sees no hang-up while the program closes and reopens the port. Some machines show no
// /dev/pts/N for a pty made through /dev/ptmx; the transport then tries /dev/pts/ptmx, and as a
// last resort names the slave it holds through /proc/<pid>/fd/<n>. Whatever the path, it is
// checked to open before it is handed out.
//
// By default bytes cross at once. StartPacing makes the pty behave like a serial line (see
// PacedLine): each byte takes its time on the wire, and a program at another rate or stop bits
// than the device's is not heard.
#include "link/LineTiming.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PacedLine;

class PtyTransport {
public:
    using Clock = std::chrono::steady_clock;

    // A new pty, or null with `error` set.
    static std::unique_ptr<PtyTransport> Create(std::string* error = nullptr);
    ~PtyTransport();
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // A path the serial port code can open.
    const std::string& DevicePath() const { return devicePath_; }

    // Writes (or replaces) the symlink <directory>/COM<n> to DevicePath(); removed again by
    // Unlink or the destructor. False with `error` set on failure.
    bool LinkAs(const std::string& directory, unsigned comNumber, std::string* error = nullptr);
    void Unlink();

    // Device side. Reads take what has arrived (up to `max` bytes), waiting until `deadline`
    // for the first; they answer early on Interrupt. An empty answer with HungUp() false means
    // the time ran out.
    std::vector<uint8_t> ReadSome(size_t max, Clock::time_point deadline);
    // Exactly `count` bytes unless the deadline passes first (then what came).
    std::vector<uint8_t> ReadExactly(size_t count, Clock::time_point deadline);
    bool Write(const uint8_t* bytes, size_t count);
    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    // Writes the bytes paced as a line at `baudRate` would carry them (10 bits a byte); 0 uses
    // the rate the program set on the line. On a paced line the line itself paces them.
    bool WritePaced(const std::vector<uint8_t>& bytes, uint32_t baudRate);
    // Discards what the program wrote and the device has not read.
    void DiscardInput();

    // From now on the line carries bytes at its rate, and the device listens in `deviceFormat`
    // (call once, before the device starts reading).
    void StartPacing(LineFormat deviceFormat);
    bool Paced() const { return paced_ != nullptr; }
    // The paced line (null unless StartPacing was called).
    PacedLine* Line() const { return paced_.get(); }
    // Nothing the device wrote is still on its way to the program (always true unpaced).
    bool TransmitIdle() const;

    // Wakes a waiting read from any thread (it answers at once; later reads wait normally).
    // When no read waits, the next one answers at once, unless ClearInterrupt comes first.
    void Interrupt();
    void ClearInterrupt();
    // The device goes away: the program's reads and writes fail from now on.
    void HangUp();
    bool HungUp() const { return masterFd_ < 0; }

    // The line as the program set it (rate 0 when unknown).
    uint32_t LineBaudRate() const;
    int MasterFd() const { return masterFd_; }

    struct Key; // only Create makes transports
    explicit PtyTransport(const Key&);

private:

    std::atomic<int> masterFd_{-1}; // -1 once hung up (other threads look)
    int slaveFd_ = -1;
    int wakeFd_ = -1;
    std::unique_ptr<PacedLine> paced_; // uses masterFd_: goes before it closes
    std::string devicePath_;
    std::string linkPath_;
};
