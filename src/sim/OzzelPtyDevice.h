#pragma once
// A simulated Ozzel meter on a pseudo-terminal: a thread that feeds what the program writes
// into the device model and writes its answers back when they fall due. When the model is
// unplugged the line hangs up and the port directory entry goes, as with a pulled cable; after
// a step fault's disconnect it comes back on a new pty under the same COM entry.
#include "sim/OzzelDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PtyTransport;

class OzzelPtyDevice {
public:
    // A running device, or null with `error` set. On a paced line its bytes take their time on
    // the wire and it hears only a program at its own rate and stop bits (config.line).
    static std::unique_ptr<OzzelPtyDevice> Create(OzzelDeviceConfig config, std::string* error = nullptr,
                                                  bool paced = false);
    ~OzzelPtyDevice();
    OzzelPtyDevice(const OzzelPtyDevice&) = delete;
    // Only Create makes devices (the key is private).
    struct Key {
    private:
        Key() = default;
        friend class OzzelPtyDevice;
    };
    OzzelPtyDevice(Key, std::unique_ptr<PtyTransport> pty, OzzelDeviceConfig config, bool paced);
    OzzelPtyDevice& operator=(const OzzelPtyDevice&) = delete;

    const std::string& DevicePath() const;
    // Writes <directory>/COM<n> pointing at the device.
    bool LinkAs(const std::string& directory, unsigned comNumber, std::string* error = nullptr);
    uint64_t ReadingsSent() const { return readings_.load(); }
    uint64_t ZerosReceived() const { return zeros_.load(); }
    bool Unplugged() const { return unplugged_.load(); }
    // Times it was plugged in again after a step fault's disconnect.
    uint64_t Replugs() const { return replugs_.load(); }
    PtyTransport& Transport();

private:
    void Run(std::stop_token stop);
    void PlugBackIn();

    mutable std::mutex ptyMutex_; // pty_ as other threads see it (the device thread replaces it)
    std::unique_ptr<PtyTransport> pty_;
    std::vector<std::unique_ptr<PtyTransport>> retired_; // earlier ptys: paths handed out stay valid
    bool paced_ = false;
    std::string linkDirectory_;
    unsigned linkNumber_ = 0;
    std::atomic<uint64_t> replugs_{0};
    std::optional<OzzelDevice::Clock::time_point> replugAt_; // device thread only
    OzzelDevice device_;
    std::atomic<uint64_t> readings_{0};
    std::atomic<uint64_t> zeros_{0};
    std::atomic<bool> unplugged_{false};
    std::optional<OzzelDevice::Clock::time_point> unplugAt_; // device thread only
    std::jthread thread_; // last: ends before the rest goes
};
