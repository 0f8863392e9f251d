#pragma once
// The Ozzel meter as a device: pure logic over bytes and time, no I/O. "TMR" makes it measure
// for its measuring time and then send a five-character reading in 1E-5 SI ("+0123"); at the
// 10 s switch position the reading carries one more digit (1E-6 SI per count). "ZR" zeroes it
// and is not answered. Faults make it misbehave the ways real meters and cables do.
#include "link/LineTiming.h"
#include "sim/ExchangeFaults.h"
#include "sim/Signal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

struct OzzelFaults {
    bool noAnswer = false;    // never answers "TMR"
    bool garbage = false;     // answers five bytes that are no reading
    bool letter = false;      // a letter among the first four characters ("+0a23")
    int64_t letterAt = -1;    // only answer number N (1 = the first since start) has the letter
    int64_t unplugAfter = -1; // unplugged once this many readings were sent; -1 never
    int64_t muteAfter = -1;   // silent, though still plugged in, once this many were sent
    int64_t slowLineMs = 0;   // pause between the bytes of an answer

    // Parses one fault of the --fault option: none, no-answer, garbage, letter, letter-at:N,
    // unplug:N, mute:N, slow:MS. Answers false with `error` set for anything else.
    bool Apply(const std::string& text, std::string& error);
};

struct OzzelDeviceConfig {
    int periodSeconds = 1;  // position of the period switch: 1 or 10
    int64_t measureMs = -1; // time from "TMR" to the answer; -1 = the period itself
    // Its serial interface: 1200 baud, 7 data bits, no parity, 2 stop bits.
    LineFormat line{1200, 7, SerialParity::None, SerialStopBits::Two};
    SignalSpec signal;
    OzzelFaults faults;
    StepFaults steps; // faults at the steps of its exchanges, with their counts
};

// Takes one option of this family with its value: 1 taken, 0 not an option of this family,
// -1 a bad value (`error` says why). Options: --fault F, --period 1|10, --measure-ms MS.
// --signal is shared with the other family and parsed by the caller.
int ParseOzzelSimOption(const std::string& option, const std::string& value, OzzelDeviceConfig& config,
                        std::string& error);

class OzzelDevice
{
public:
    using Clock = std::chrono::steady_clock;

    OzzelDevice(OzzelDeviceConfig config, Clock::time_point start);

    // Bytes the host wrote, at `now`.
    void Receive(const uint8_t* data, size_t count, Clock::time_point now);
    // The answer bytes due by `now`, in order (taken out of the device).
    std::string TakeOutput(Clock::time_point now);
    // When the next answer byte falls due; nothing while no answer is pending.
    std::optional<Clock::time_point> NextOutputTime() const;
    // True once the device has been unplugged (after its last answer byte went out).
    bool Unplugged() const;
    // True when a step fault unplugged it: it is plugged in again after a while.
    bool ComesBack() const { return goingAway_; }
    // Plugged in again: switched on afresh, nothing pending.
    void PlugBackIn(Clock::time_point now);

    uint64_t ReadingsSent() const { return readingsSent_; }
    uint64_t ZerosReceived() const { return zeros_; }
    const OzzelDeviceConfig& Config() const { return config_; }

    // The five characters for `si` at a period switch of 1 or 10 s (clamped to +-9999 counts).
    static std::string FormatReading(double si, int periodSeconds);

private:
    struct PendingByte {
        Clock::time_point due;
        char byte;
    };
    void OnMeasureCommand(Clock::time_point now);
    void StartMeasurement(Clock::time_point now, std::optional<StepFaultKind> fault, bool identifying);
    void OnZeroCommand();

    OzzelDeviceConfig config_;
    Signal signal_;
    Clock::time_point start_;
    std::string commandTail_; // last bytes received, to spot "TMR" and "ZR"
    std::deque<PendingByte> output_;
    Clock::time_point busyUntil_;
    uint64_t readingsSent_ = 0; // readings whose answer was scheduled
    uint64_t zeros_ = 0;
    bool identified_ = false; // the first TMR since power-on has come
    bool goingAway_ = false;  // a step fault disconnects it once its pending bytes are out
};
