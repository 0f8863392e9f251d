#pragma once
// CRs232Connection: the multi-frequency meter over a serial port. One worker thread runs the
// exchange: command, acknowledge, optional data block with checksum and the host's answer.
//
// Open, Close, Stop, Reset and Submit are serialised: a meter's thread and the thread that
// disconnects it may call them at once. A transaction's cancel does not reach a serial
// exchange (the meter's recovery waits give it its time); only Close and Stop cut it short.
#include "link/Connection.h"
#include "link/Rs232.h"
#include "link/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class CRs232Connection final : public IConnection {
public:
    static constexpr unsigned kDefaultPort = 1;
    static constexpr uint32_t kDefaultBaudMask = 0x800;   // 9600
    static constexpr uint32_t kDefaultParityMask = 0x100; // none
    static constexpr uint32_t kDefaultDataBitsMask = 8;   // 8 bits
    static constexpr uint32_t kDefaultStopBitsMask = 4;   // two

    CRs232Connection();
    ~CRs232Connection() override; // ends the worker, closes the port

    void Configure(unsigned port, uint32_t baud, uint32_t parity, uint32_t data, uint32_t stop);

    int32_t Start() override;
    int32_t Stop() override;
    int32_t Open() override;
    int32_t Close() override;
    int LastErrorCode() const override;
    bool IsOpen() const override;
    int WaitIdle(bool wait) override;
    int Reset(int flags) override;
    bool IsIdle() const override;
    int32_t Submit(std::shared_ptr<Transaction> transaction) override;
    std::chrono::microseconds LineTime(size_t count) const override; // at the configured format

    // The serial port (its readTimeoutMs is the exchange's acknowledge time-out constant).
    RS232& Port() { return rs232_; }
    WorkerThread& Worker() { return worker_; }

    // The read time-out constant of a data block of `dataLength` bytes at `baudMask`.
    static unsigned DataReadTimeoutMs(size_t dataLength, uint32_t baudMask);
    // The wait before the data block for a device delay.
    static unsigned DataStageDelayMs(int deviceDelayMs);

    unsigned portNumber = kDefaultPort;
    uint32_t baudMask = kDefaultBaudMask;
    uint32_t parityMask = kDefaultParityMask;
    uint32_t dataBitsMask = kDefaultDataBitsMask;
    uint32_t stopBitsMask = kDefaultStopBitsMask;

private:
    void Exchange();
    void RunExchange(Transaction& t);
    int32_t CloseLocked();
    // An exchange is posted or running: it alone may use the port.
    bool ExchangeInFlight() const;
    bool AwaitExchangeEnd(std::chrono::milliseconds bound) const;

    std::mutex linkMutex_; // Open, Close, Stop, Reset, Submit
    RS232 rs232_;
    WorkerThread worker_;
    std::atomic<bool> isOpen_{false};
    std::atomic<int> lastErrorCode_{-1};
    std::atomic<bool> exchangeFinished_{false};
    std::atomic<bool> exchangePending_{false}; // set by Submit, cleared once the port is let go
    std::mutex currentMutex_;
    std::shared_ptr<Transaction> current_;
};
