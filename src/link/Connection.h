#pragma once
// IConnection: how a multi-frequency meter reaches its device, over RS232 or USB. The meter
// hands it one Transaction at a time; the exchange runs on the connection's worker thread and
// ends with WM_TRANSACTION_DONE to the transaction's notifyThread (wParam 1 when `result` is
// -1, else 0; the payload shares the Transaction) and its completion event.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

struct Transaction;

// Status answers of the connection operations.
inline constexpr int32_t kConnectionOk = 0;
inline constexpr int32_t kConnectionFailed = static_cast<int32_t>(0x80004005u);

// Connection error codes that the link itself sets (the texts: ConnectionErrorText in core).
namespace ConnectionError {
inline constexpr int kNone = -1;
inline constexpr int kParametersNotSet = 1;
inline constexpr int kPortNumberInvalid = 2;
inline constexpr int kParityInvalid = 3;
inline constexpr int kBaudRateInvalid = 4;
inline constexpr int kDataBitsInvalid = 5;
inline constexpr int kStopBitsInvalid = 6;
inline constexpr int kOpenFailed = 11;
inline constexpr int kEventCreation = 12;
inline constexpr int kTransmissionFailed = 13;
inline constexpr int kReceivedBufferInvalid = 14;
inline constexpr int kNotOpened = 15;
inline constexpr int kDeviceNotResponding = 17;
// What a transaction reads until an exchange has run it: never success, and to the user no
// answer from the device.
inline constexpr int kNotRun = kDeviceNotResponding;
inline constexpr int kDeviceBusy = 24;
inline constexpr int kDeviceStatusError = 50;
} // namespace ConnectionError

class IConnection {
public:
    virtual ~IConnection() = default;

    // Slots in the order the meters know them.
    virtual int32_t Start() = 0;                  // 0: create and start the worker thread(s)
    virtual int32_t Stop() = 0;                   // 1: end the thread(s), Close if open
    virtual int32_t Open() = 0;                   // 2
    virtual int32_t Close() = 0;                  // 3: failure if still open afterwards
    virtual int LastErrorCode() const = 0;        // 4: -1 = none
    virtual bool IsOpen() const = 0;              // 5
    virtual bool Reserved1() { return false; }    // 6
    virtual bool Reserved2() { return false; }    // 7
    virtual int WaitIdle(bool wait) = 0;          // 8: 0 when idle
    virtual int Reset(int flags) = 0;             // 9: bit 1 worker, bit 0 reader; 1 on success
    virtual bool IsIdle() const = 0;              // 10
    virtual int Reserved3() { return 0; }         // 11
    virtual int Reserved4() { return 0; }         // 12
    // 13: runs one exchange on the worker. A refused submit leaves the transaction untouched
    // and posts nothing.
    virtual int32_t Submit(std::shared_ptr<Transaction> transaction) = 0;
    virtual void Reserved5() {}                                    // 14
    virtual int Reserved6() { return 0; }                          // 15
    virtual int32_t Reserved7() { return kConnectionFailed; }      // 16
    virtual int32_t Reserved8() { return kConnectionFailed; }      // 17

    // Not a slot: how long `count` bytes take on the connection's line (nothing on USB), so that
    // a meter waiting for an exchange gives a slow line the time its bytes need.
    virtual std::chrono::microseconds LineTime(size_t /*count*/) const { return {}; }
};
