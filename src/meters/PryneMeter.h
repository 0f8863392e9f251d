#pragma once
// CPryneMeter: the multi-frequency meter, reached over USB or RS232 through the IConnection it
// owns. Every command goes through Exchange, synchronously (the meter thread waits, with the
// recovery waits of its link) or in the background (the answer comes as WM_TRANSACTION_DONE);
// Decode turns the answer into the meter's description, a reading, or its RS232 setting.
#include "meters/Meter.h"
#include "meters/PryneRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>

class IConnection;
struct Transaction;

class CPryneMeter : public CMeter {
public:
    // Takes the connection (already started by whoever created it).
    CPryneMeter(WindowRegistry& windows, std::unique_ptr<IConnection> connection);
    ~CPryneMeter() override;

    int Shutdown() override;
    void SetInfo(const structMeterInfo& info) override;
    bool IsConnected() const override;
    int ReadStatus() override;
    // Opens the link, greets the device, reads its information and RS232 setting; 1 when the
    // meter is connected and ready. Runs on the meter's thread, or on the switchboard's for a
    // connection test.
    int Connect() override;
    int Disconnect() override;

    // A copy of the meter's RS232 setting record.
    PryneUartSetting UartSetting() const;

    // What an exchange's answer is decoded into.
    struct Job {
        MeasureRequest* request = nullptr;             // measure
        PryneConfiguration* configuration = nullptr;   // device information, configuration write
    };
    // Sends one command. `notify` 0 runs it synchronously and answers whether its answer
    // decoded; otherwise it answers whether it was handed over (the end comes to `notify` as
    // WM_TRANSACTION_DONE). `lastError` tells why an exchange failed.
    bool Exchange(uint8_t code, ThreadId notify, const Job& job, char16_t uartSetting = u'0');

protected:
    void OnStart(const Message& message) override;
    void RunJob(std::unique_ptr<MeasureRequest> request) override;
    void OnOtherMessage(Message& message) override;

private:
    bool Decode(const Transaction& t, const Job& job);
    void OnTransactionDone(Message& message);
    void OnPoll(const Message& message);
    void OnWriteConfig(Message& message);
    void OnUart(const Message& message, bool write);
    // Ends the running job when nobody waits for its answer any more (its requester's window
    // is gone, as when a report closes mid-reading); true when the meter is free for another.
    bool DropOrphanedJob();
    // Resets the connection threads that are still busy after a refused measure.
    void ResetBusyConnection();
    std::shared_ptr<IConnection> GetConnection() const;
    bool UsesUsb() const;

    mutable std::mutex mutex_; // connection_, running_, uartSetting_
    std::shared_ptr<IConnection> connection_;
    std::shared_ptr<Transaction> running_;
    PryneUartSetting uartSetting_;

    // The background job in progress (meter thread only).
    bool jobPending_ = false;
    std::shared_ptr<Transaction> jobExchange_; // the exchange of that job
    Job currentJob_;
    std::unique_ptr<MeasureRequest> pendingRequest_;
};
