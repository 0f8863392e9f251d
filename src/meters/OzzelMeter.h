#pragma once
// COzzelMeter: the older RS232 meter with its short ASCII protocol. "TMR" asks for a reading
// of five characters in 1E-5 SI, "ZR" zeroes the meter; period and unit are set by switches
// on the meter itself.
#include "meters/Meter.h"

#include <memory>
#include <optional>
#include <string>

class CGreat;
class RS232;

class COzzelMeter : public CMeter {
public:
    explicit COzzelMeter(WindowRegistry& windows);
    ~COzzelMeter() override;

    int Shutdown() override;
    bool IsConnected() const override;
    int Disconnect() override;

    // Opens the port and asks for a reading; fills the description when the meter answered.
    // Answers whether the port is open afterwards (the meter is then identified). Runs on the
    // meter's thread, or on the switchboard's for a connection test or new port settings.
    bool Identify(int64_t port);

    // The highest COM number a meter is started on.
    static constexpr int64_t kMaxPort = 15;
    static constexpr unsigned kIdentifyTimeoutMs = 1500;

protected:
    void OnStart(const Message& message) override;
    void RunJob(std::unique_ptr<MeasureRequest> request) override;

private:
    // One reading: the text, or nothing (lastError tells why when the port said so).
    std::optional<std::u16string> ReadReading();
    bool MeasureOne(CGreat& value);
    bool Zero();
    // The port's last error, or "Transmission failed" when a write failed without one.
    int WriteErrorCode() const;

    std::unique_ptr<RS232> port_;
    std::mutex portMutex_; // the port is used by the meter thread, and by the switchboard only
                           // while the meter is idle (test, new settings); this keeps them apart
};
