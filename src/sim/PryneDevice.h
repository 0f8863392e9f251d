#pragma once
// The multi-frequency (Pryne) meter as a device: pure logic over bytes and time, no I/O, the
// same behind a pty (RS232) and behind the simulated USB backend.
//
// It takes command frames (code, 0, payload length, payload), answers each with a three-byte
// acknowledge (two's complement of the code, a reply byte, its status byte) and, for commands
// that return data, a data block after its processing time: header 0x5A and the data length
// (little-endian), the data, their sum modulo 256; then it takes the host's three-byte answer.
// Commands: hello 0x55, device information 0x01 (six 40-byte texts), status 0x02, measure 0x03
// (seven big-endian words), write configuration 0x05, read 0x06 and write 0x07 of its own RS232
// setting ('A', 'B' or 'C').
#include "link/LineTiming.h"
#include "sim/ExchangeFaults.h"
#include "sim/Signal.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

struct PryneFaults {
    bool noAnswer = false;    // answers nothing at all
    bool garbage = false;     // the acknowledge is three bytes of noise
    bool badChecksum = false; // data blocks carry a wrong checksum
    bool noData = false;      // acknowledges, but never sends a data block
    int64_t unplugAfter = -1; // unplugged in the middle of the exchange after this many; -1 never
    int64_t slowLineMs = 0;   // pause between the bytes of an answer

    // Parses one fault of the --fault option: none, no-answer, garbage, bad-checksum, no-data,
    // unplug:N, slow:MS, status:HEX (the status byte, e.g. status:21 for a sensor hardware
    // error). `status` receives the byte of status:HEX. False with `error` set otherwise.
    bool Apply(const std::string& text, uint8_t& status, std::string& error);
};

struct PryneDeviceConfig {
    // The six device texts; a serial number of "0000" is a factory-fresh device.
    std::string serialNumber = "1207";
    std::string hardwareVersion = "2.0";
    std::string loaderVersion = "1.1";
    std::string technician = "Simulator";
    std::string model = "MF-2 simulated";
    std::string softwareVersion = "3.1.0";
    uint8_t status = 0;      // the status byte of every acknowledge (faults and warnings)
    char rs232Setting = 'C'; // its own serial interface: A (1200,7,2), B (1200,8,2), C (9600,8,2)
    int64_t measureMs = -1;  // time from a measure command to its data; -1 = the requested period
    // Time from any other command to its data; -1 = what the command is specified to need
    // (device information 400 ms, RS232 setting 450 ms), as a real device takes.
    int64_t processingMs = -1;
    double airSi = 2e-7; // what a blank (zero) measurement sees
    SignalSpec signal;
    PryneFaults faults;
    StepFaults steps; // faults at the steps of its exchanges, with their counts
};

// The line format of the device's own serial interface for its setting 'A', 'B' or 'C' (C for
// anything else).
LineFormat PryneLineFormat(char rs232Setting);

class PryneDevice {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr uint8_t kHello = 0x55;
    static constexpr uint8_t kDeviceInfo = 0x01;
    static constexpr uint8_t kStatus = 0x02;
    static constexpr uint8_t kMeasure = 0x03;
    static constexpr uint8_t kWriteConfig = 0x05;
    static constexpr uint8_t kReadRs232 = 0x06;
    static constexpr uint8_t kWriteRs232 = 0x07;
    static constexpr uint8_t kDataHeader = 0x5A;
    static constexpr uint8_t kCommandRejected = 0x82; // status of a frame it could not take
    static constexpr size_t kTextBlock = 40;
    // A susceptibility reading is reported in the device's own unit, SI × this factor: the
    // report divides a multi-frequency meter's reading by it to record SI.
    static constexpr double kCountPerSi = 1.5121357037e-4;
    static constexpr double kBasePeriodMs = 0.1; // oscillator period with nothing near the sensor

    PryneDevice(PryneDeviceConfig config, Clock::time_point start);

    // Bytes the host wrote, at `now`.
    void Receive(const uint8_t* data, size_t count, Clock::time_point now);
    // The answer bytes due by `now`, in order (taken out of the device).
    std::string TakeOutput(Clock::time_point now);
    // What the command `code` needs before its data is ready, unless the configuration says.
    int64_t ProcessingMs(uint8_t code) const;
    // When the next answer byte falls due; nothing while no answer is pending.
    std::optional<Clock::time_point> NextOutputTime() const;
    // True once the device has been unplugged (after its last answer byte went out).
    bool Unplugged() const;
    // True when a step fault unplugged it: it is plugged in again after a while.
    bool ComesBack() const { return comesBack_; }
    // Plugged in again: nothing pending, no frame begun.
    void PlugBackIn();
    // The step name of exchange `code` ("pryne-info"), empty for a code of no exchange.
    static std::string ExchangeStep(uint8_t code);

    // Run-time changes (a test or the simulator's console).
    void SetStatus(uint8_t status) { config_.status = status; }
    void SetFaults(const PryneFaults& faults) { config_.faults = faults; }

    // What it has been through.
    const PryneDeviceConfig& Config() const { return config_; }
    uint64_t FramesReceived() const { return frames_; }
    uint64_t MeasurementsTaken() const { return measurements_; }
    uint64_t HostComplaints() const { return hostComplaints_; } // host answers with 0x82
    uint64_t HostAnswers() const { return hostAnswers_; }
    uint64_t DataBlocksSent() const { return dataBlocks_; } // each awaits a host answer
    // The five numbers of the last measure frame: command, period, readings, auxA, auxB.
    const std::array<int32_t, 5>& LastMeasureRequest() const { return lastMeasure_; }

    // w3..w6 of a measure answer for `value`: (w4 + w5 x 1E-7 + w6 x 1E-14) x 10^w3, with
    // 10 <= |w4 + w5 x 1E-7| < 100 (w4 rounded down, so w5 and w6 stay unsigned).
    static std::array<uint32_t, 4> EncodeValue(double value);
    // The six 40-byte blocks of the device information answer.
    static std::vector<uint8_t> InformationBlocks(const PryneDeviceConfig& config);

private:
    struct PendingByte {
        Clock::time_point due;
        uint8_t byte;
    };

    void TakeFrame(Clock::time_point now);
    // Returns the data to send, or nothing; `status` becomes the acknowledge's status byte.
    std::optional<std::vector<uint8_t>> Execute(const std::vector<uint8_t>& frame, uint8_t& status,
                                                int64_t& readyMs);
    std::vector<uint8_t> Measure(const std::vector<uint8_t>& frame, int64_t& readyMs);
    void Queue(const std::vector<uint8_t>& bytes, Clock::time_point due);
    // How long after the command its data block is past every time-out of the program.
    int64_t LateDataMs(uint8_t code, size_t dataLength) const;
    void TakeHostAnswer();

    PryneDeviceConfig config_;
    Signal signal_;
    Clock::time_point start_;
    Clock::time_point now_; // of the frame being executed
    std::vector<uint8_t> frame_;
    Clock::time_point lastFrameByte_;
    std::vector<uint8_t> hostAnswer_;
    bool awaitingAnswer_ = false;
    std::deque<PendingByte> output_;
    bool unplugging_ = false;
    bool comesBack_ = false;     // unplugging by a step fault
    std::string answerExchange_; // the exchange whose data block awaits the host's answer
    uint64_t exchanges_ = 0;
    uint64_t frames_ = 0;
    uint64_t measurements_ = 0;
    uint64_t hostComplaints_ = 0;
    uint64_t hostAnswers_ = 0;
    uint64_t dataBlocks_ = 0;
    std::array<int32_t, 5> lastMeasure_{};
};
