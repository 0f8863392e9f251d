#include "link/Rs232Connection.h"

#include "link/Transaction.h"
#include "runtime/Message.h"
#include "runtime/MessageThread.h"
#include "runtime/StopWait.h"

#include <array>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kAfterCommand{100};
constexpr size_t kAcknowledgeLength = 3;
constexpr size_t kBlockOverhead = 4; // three header bytes and the checksum
constexpr uint8_t kChecksumMismatch = 0x82;
constexpr int kIdlePolls = 40;
constexpr std::chrono::milliseconds kIdlePollInterval{5};
// How long Submit waits for a worker that has finished its exchange but not yet gone idle.
constexpr std::chrono::milliseconds kSettleBound{200};
// How long Close waits for an interrupted exchange to let go of the port.
constexpr std::chrono::milliseconds kCloseBound{1000};

uint8_t TwosComplement(uint8_t byte)
{
    return static_cast<uint8_t>(0x100 - byte);
}
} // namespace

CRs232Connection::CRs232Connection() : worker_("WorkerThread") {}

CRs232Connection::~CRs232Connection()
{
    worker_.DestroyThread();
    if (rs232_.IsOpen())
        rs232_.Close();
}

void CRs232Connection::Configure(unsigned port, uint32_t baud, uint32_t parity, uint32_t data, uint32_t stop)
{
    portNumber = port;
    baudMask = baud;
    parityMask = parity;
    dataBitsMask = data;
    stopBitsMask = stop;
}

std::chrono::microseconds CRs232Connection::LineTime(size_t count) const
{
    const auto baud = BaudRateFromMask(baudMask);
    const auto parity = ParityFromMask(parityMask);
    const auto data = DataBitsFromMask(dataBitsMask);
    const auto stop = StopBitsFromMask(stopBitsMask);
    if (!baud || !parity || !data || !stop)
        return {};
    return WireTime(LineFormat{*baud, *data, *parity, *stop}, count);
}

int32_t CRs232Connection::Start()
{
    std::lock_guard link(linkMutex_);
    if (worker_.HasThread() && worker_.state() != WorkerThread::kEnded)
        return kConnectionOk;
    if (worker_.HasThread())
        worker_.DestroyThread();
    return worker_.StartThread() == 1 ? kConnectionOk : kConnectionFailed;
}

int32_t CRs232Connection::Stop()
{
    std::lock_guard link(linkMutex_);
    if (worker_.HasThread())
        worker_.DestroyThread(); // stop and join: a running exchange ends at its next wait
    exchangePending_ = false; // a posted exchange that never ran is dropped with the thread
    if (isOpen_)
        CloseLocked();
    return kConnectionOk;
}

int32_t CRs232Connection::Open()
{
    std::lock_guard link(linkMutex_);
    if (ExchangeInFlight()) {
        // The line settings belong to the exchange until it ends. An open port is left as it
        // is; a closed one can only mean the exchange is failing at once, so let it finish.
        if (rs232_.IsOpen())
            return kConnectionOk;
        if (!AwaitExchangeEnd(kCloseBound))
            return kConnectionFailed;
    }
    isOpen_ = rs232_.Open(portNumber, baudMask, parityMask, dataBitsMask, stopBitsMask);
    if (!isOpen_)
        lastErrorCode_ = rs232_.lastError;
    return rs232_.IsOpen() ? kConnectionOk : kConnectionFailed;
}

int32_t CRs232Connection::Close()
{
    std::lock_guard link(linkMutex_);
    return CloseLocked();
}

int32_t CRs232Connection::CloseLocked()
{
    if (ExchangeInFlight() && worker_.HasThread() && worker_.state() != WorkerThread::kEnded) {
        // The port belongs to the exchange until it ends; every wait of it ends on Interrupt
        // (also one posted but not yet started: Submit cleared the mark before posting).
        rs232_.Interrupt();
        if (!AwaitExchangeEnd(kCloseBound))
            return kConnectionFailed;
    }
    if (rs232_.IsOpen())
        rs232_.Close();
    isOpen_ = false;
    return rs232_.IsOpen() ? kConnectionFailed : kConnectionOk;
}

bool CRs232Connection::ExchangeInFlight() const
{
    // A worker that has ended runs nothing more: a job posted to it never touches the port.
    if (!worker_.HasThread() || worker_.state() == WorkerThread::kEnded)
        return false;
    // Between Submit and the worker picking the job up the worker still reports idle.
    return exchangePending_.load(std::memory_order_acquire) || !IsIdle();
}

bool CRs232Connection::AwaitExchangeEnd(std::chrono::milliseconds bound) const
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (ExchangeInFlight() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !ExchangeInFlight();
}

int CRs232Connection::LastErrorCode() const
{
    return lastErrorCode_;
}

bool CRs232Connection::IsOpen() const
{
    return isOpen_;
}

int CRs232Connection::WaitIdle(bool wait)
{
    if (IsIdle())
        return 0;
    if (wait) {
        for (int i = 0; i < kIdlePolls; ++i) {
            if (!SleepUnlessStopped(MessageThread::CurrentStopToken(), kIdlePollInterval))
                break;
            if (IsIdle())
                return 0;
        }
    }
    return 2;
}

int CRs232Connection::Reset(int flags)
{
    std::lock_guard link(linkMutex_);
    if (flags & 2) {
        const int restarted = worker_.RestartThread();
        exchangePending_ = false; // a posted exchange that never ran went with the old thread
        return restarted == 1 ? 1 : 0;
    }
    return 1;
}

bool CRs232Connection::IsIdle() const
{
    return worker_.state() == WorkerThread::kIdle;
}

int32_t CRs232Connection::Submit(std::shared_ptr<Transaction> transaction)
{
    if (!transaction)
        return kConnectionFailed;
    std::lock_guard link(linkMutex_);
    if (!IsIdle() && exchangeFinished_) {
        // The last exchange has already told its meter; the worker is only tidying up. A meter
        // that submits its next exchange straight from the completion must not see "busy".
        const auto deadline = std::chrono::steady_clock::now() + kSettleBound;
        while (!IsIdle() && std::chrono::steady_clock::now() < deadline)
            if (!SleepUnlessStopped(MessageThread::CurrentStopToken(), std::chrono::milliseconds(1)))
                break;
    }
    if (!IsIdle()) {
        lastErrorCode_ = ConnectionError::kDeviceBusy;
        return kConnectionFailed;
    }
    rs232_.Purge(true, false);
    // Only what is still queued after the last exchange's answer has left is stale.
    rs232_.AwaitSent();
    rs232_.Purge(false, true);
    // A Close from here on must find the exchange listening.
    rs232_.ClearInterrupt();
    {
        std::lock_guard lock(currentMutex_);
        current_ = std::move(transaction);
    }
    exchangeFinished_ = false;
    exchangePending_.store(true, std::memory_order_release);
    worker_.SetJob([this](int64_t) { Exchange(); });
    if (worker_.PostJob(0) != 1) {
        exchangePending_ = false;
        std::lock_guard lock(currentMutex_);
        current_.reset();
        return kConnectionFailed;
    }
    return kConnectionOk;
}

unsigned CRs232Connection::DataReadTimeoutMs(size_t dataLength, uint32_t baudMask)
{
    const unsigned perByte = baudMask >= 0x800 ? 10 : 20;
    return static_cast<unsigned>(perByte * (dataLength + kBlockOverhead) + 100);
}

unsigned CRs232Connection::DataStageDelayMs(int deviceDelayMs)
{
    const int extra = deviceDelayMs < 300 ? 70 : 400;
    const int total = deviceDelayMs + extra;
    return total > 0 ? static_cast<unsigned>(total) : 0u;
}

void CRs232Connection::Exchange()
{
    std::shared_ptr<Transaction> t;
    {
        std::lock_guard lock(currentMutex_);
        t = current_; // held until the end: the meter may let go of its own share meanwhile
    }
    if (!t) {
        exchangePending_.store(false, std::memory_order_release);
        return;
    }
    RunExchange(*t);
    // Done with the port: Open and Close may touch its settings and descriptor again.
    exchangePending_.store(false, std::memory_order_release);

    exchangeFinished_ = true;
    if (t->notifyThread != 0)
        PostThreadMessage(t->notifyThread,
                          Message(MeterMsg::WM_TRANSACTION_DONE, t->result == -1 ? 1 : 0, 0, Payload(t)));
    t->completion.Set();
}

void CRs232Connection::RunExchange(Transaction& t)
{
    if (t.commandLength > Transaction::kBufferSize || t.dataLength + kBlockOverhead > Transaction::kBufferSize) {
        // Nothing to send or to receive that fits the buffers: a caller's mistake, not a
        // line failure, but the meter learns of it the same way.
        t.result = ConnectionError::kTransmissionFailed;
        return;
    }
    if (!rs232_.Write(t.command.data(), t.commandLength)) {
        t.result = ConnectionError::kTransmissionFailed;
        return;
    }
    rs232_.Pause(kAfterCommand);

    std::array<uint8_t, kAcknowledgeLength> ack{};
    if (rs232_.Read(ack.data(), ack.size()) < ack.size()) {
        t.result = ConnectionError::kReceivedBufferInvalid;
        return;
    }
    t.result = -1;
    const uint8_t first = t.commandLength > 0 ? t.command[0] : 0;
    if (static_cast<uint8_t>(ack[0] + first) != 0) {
        t.result = ConnectionError::kReceivedBufferInvalid;
        return;
    }
    t.replyByte = ack[1];
    t.statusByte = ack[2];
    if (ack[2] & 0x03)
        t.result = ConnectionError::kDeviceStatusError; // the data still follows

    if (t.dataLength == 0)
        return;
    std::array<uint8_t, Transaction::kBufferSize> block{};
    rs232_.Pause(std::chrono::milliseconds(DataStageDelayMs(t.deviceDelayMs)));
    const size_t blockLength = t.dataLength + kBlockOverhead;
    const unsigned savedTimeout = rs232_.readTimeoutMs;
    rs232_.readTimeoutMs = DataReadTimeoutMs(t.dataLength, baudMask);
    const size_t got = rs232_.Read(block.data(), blockLength);
    rs232_.readTimeoutMs = savedTimeout;
    if (got < blockLength) {
        t.result = ConnectionError::kReceivedBufferInvalid;
        return;
    }

    uint8_t sum = 0;
    for (size_t i = 0; i < t.dataLength; ++i) {
        t.data[i] = block[3 + i];
        sum = static_cast<uint8_t>(sum + block[3 + i]);
    }
    const bool checksumOk = sum == block[3 + t.dataLength];
    t.dataIntact = checksumOk;
    const std::array<uint8_t, 3> answer{TwosComplement(block[0]), 0, checksumOk ? uint8_t{0} : kChecksumMismatch};
    if (!checksumOk) {
        t.statusByte = kChecksumMismatch;
        t.result = ConnectionError::kDeviceStatusError;
    }
    if (!rs232_.Write(answer.data(), answer.size()))
        t.result = ConnectionError::kTransmissionFailed;
}
