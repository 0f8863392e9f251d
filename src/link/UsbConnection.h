#pragma once
// CUsbConnection: the multi-frequency meter over USB. A worker thread drives the exchange
// (acknowledge, optional data block with checksum, the host's answer) over the device's first
// bulk OUT and IN pipes; a reader thread performs the reads, so that the worker can give up
// waiting (time-out, cancel) while a read is still outstanding. Every read can be cut short:
// a cancel of the transaction or a stop of the reader ends it at once.
//
// The transaction lock is held from Submit until the exchange has ended. It is taken on the
// submitting thread and released on the worker, hence a binary semaphore.
#include "link/Connection.h"
#include "link/UsbBackend.h"
#include "link/WorkerThread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>

class CUsbConnection final : public IConnection {
public:
    // Connection error codes of the USB exchange (besides those of Connection.h).
    static constexpr int kDescriptorsUnreadable = 21;
    static constexpr int kPipesUnavailable = 22;
    static constexpr int kReaderUnavailable = 23;

    static constexpr unsigned kAcknowledgeTimeoutMs = 250;
    static constexpr unsigned kWriteTimeoutMs = 100;
    static constexpr unsigned kReaderGraceMs = 1000;
    static constexpr uint8_t kSilentCommand = 6; // a device may leave it unanswered
    static constexpr size_t kReadBufferSize = 512;

    explicit CUsbConnection(std::shared_ptr<UsbBackend> backend);
    ~CUsbConnection() override; // ends both threads
    CUsbConnection(const CUsbConnection&) = delete;
    CUsbConnection& operator=(const CUsbConnection&) = delete;

    // Stores the device and the number of known devices; checks that its pipes can be read
    // (else `lastErrorCode` 21 and failure), then starts the worker and the reader.
    int32_t Start(UsbDeviceKey deviceHandle, int deviceCount);

    int32_t Start() override; // Start with the stored device
    int32_t Stop() override;
    int32_t Open() override;
    int32_t Close() override;
    int LastErrorCode() const override;
    bool IsOpen() const override;
    int WaitIdle(bool wait) override;
    int Reset(int flags) override;
    bool IsIdle() const override;
    int32_t Submit(std::shared_ptr<Transaction> transaction) override;

    UsbDeviceKey DeviceHandle() const { return deviceHandle_.load(); }
    int DeviceCount() const { return deviceCount_; }

    // The data-stage time-out for a device delay: integer part of 1.5 x delay, plus 200 ms.
    static unsigned DataStageTimeoutMs(int deviceDelayMs);

private:
    // One read handed to the reader.
    struct ReadRequest {
        std::array<uint8_t, kReadBufferSize> buffer{};
        size_t size = 0;
        size_t transferred = 0;
        unsigned timeoutMs = 0;
        bool done = false; // all `size` bytes came
    };

    enum class ReadOutcome { Finished, Cancelled, TimedOut };

    void RunExchange(Transaction& t);
    void Exchange();
    void ReadJob();
    // Hands a read to the reader; false when it is busy or refuses the job.
    bool StartRead(size_t size, unsigned timeoutMs);
    // Waits for the reader, a cancel of the exchange or the worker's stop.
    ReadOutcome WaitForRead(unsigned timeoutMs);
    // Waits (without reacting to a cancel) for a read still running, cutting it short first.
    void SettleReader();
    size_t Write(const uint8_t* data, size_t size);
    void OnCancel();

    std::shared_ptr<UsbBackend> backend_;
    std::atomic<UsbDeviceKey> deviceHandle_{0};
    int deviceCount_ = 0;
    std::atomic<bool> isOpen_{false};
    std::atomic<int> lastErrorCode_{-1};
    UsbPipe inPipe_;
    UsbPipe outPipe_;

    std::binary_semaphore transactionLock_{1};
    std::mutex currentMutex_;
    std::shared_ptr<Transaction> current_;

    // Hand-over between worker and reader, and the cancel of the running exchange.
    std::mutex waitMutex_;
    std::condition_variable_any waitChanged_;
    bool readFinished_ = true;
    bool cancelled_ = false;
    ReadRequest read_;
    UsbCancellation readCancel_;

    WorkerThread worker_{"WorkerThread"};
    WorkerThread reader_{"ReaderThread"};
};
