#pragma once
// A simulated multi-frequency meter on a pseudo-terminal: its RS232 interface. A thread feeds
// what the program writes into the device model and writes the answers back when they fall
// due. When the model is unplugged the line hangs up and the port directory entry goes; after a
// step fault's disconnect it comes back on a new pty under the same COM entry.
#include "sim/PryneDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class PtyTransport;

class PrynePtyDevice {
public:
    // A running device, or null with `error` set. On a paced line its bytes take their time on
    // the wire and it hears only a program at the rate and stop bits of its RS232 setting (which
    // it takes up once the acknowledge of a setting change has gone out).
    static std::unique_ptr<PrynePtyDevice> Create(PryneDeviceConfig config, std::string* error = nullptr,
                                                  bool paced = false);
    ~PrynePtyDevice();
    PrynePtyDevice(const PrynePtyDevice&) = delete;
    PrynePtyDevice& operator=(const PrynePtyDevice&) = delete;

    const std::string& DevicePath() const;
    // Writes <directory>/COM<n> pointing at the device.
    bool LinkAs(const std::string& directory, unsigned comNumber, std::string* error = nullptr);
    // Runs `visit` on the device model under its lock.
    void WithDevice(const std::function<void(PryneDevice&)>& visit);
    bool Unplugged() const { return unplugged_.load(); }
    uint64_t Replugs() const { return replugs_.load(); }
    PtyTransport& Transport();

private:
    PrynePtyDevice(std::unique_ptr<PtyTransport> pty, PryneDeviceConfig config, bool paced);
    void Run(std::stop_token stop);
    void PlugBackIn();

    mutable std::mutex ptyMutex_; // pty_ as other threads see it (the device thread replaces it)
    std::unique_ptr<PtyTransport> pty_;
    std::vector<std::unique_ptr<PtyTransport>> retired_; // earlier ptys: paths handed out stay valid
    bool paced_ = false;
    std::string linkDirectory_;
    unsigned linkNumber_ = 0;
    std::atomic<uint64_t> replugs_{0};
    std::optional<std::chrono::steady_clock::time_point> replugAt_; // device thread only
    std::mutex mutex_; // device_
    PryneDevice device_;
    std::atomic<bool> unplugged_{false};
    std::jthread thread_; // last: ends before the rest goes
};
