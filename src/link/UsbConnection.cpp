#include "link/UsbConnection.h"

#include "link/Transaction.h"
#include "runtime/Message.h"
#include "runtime/MessageThread.h"

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

bool Running(const WorkerThread& thread)
{
    return thread.state() == WorkerThread::kRunning;
}

// Running a job, or ended: a thread that ended cannot take the next job, so to the meter it
// stays busy until a Reset restarts it.
bool Busy(const WorkerThread& thread)
{
    const WorkerThread::State state = thread.state();
    return state == WorkerThread::kRunning || state == WorkerThread::kEnded;
}

// Polls a running thread up to 40 times, 5 ms apart; true when it is not busy then.
bool AwaitNotBusy(const WorkerThread& thread)
{
    for (int i = 0; i < 40 && Running(thread); ++i)
        std::this_thread::sleep_for(5ms);
    return !Busy(thread);
}

} // namespace

CUsbConnection::CUsbConnection(std::shared_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

CUsbConnection::~CUsbConnection()
{
    // The worker first: a stop ends its waits, and it cuts the reader's read short.
    worker_.DestroyThread();
    readCancel_.Cancel();
    reader_.DestroyThread();
}

unsigned CUsbConnection::DataStageTimeoutMs(int deviceDelayMs)
{
    const auto part = static_cast<int64_t>(deviceDelayMs * 1.5); // integer part
    return static_cast<unsigned>(std::max<int64_t>(0, part + 200));
}

int32_t CUsbConnection::Start(UsbDeviceKey deviceHandle, int deviceCount)
{
    deviceHandle_ = deviceHandle;
    deviceCount_ = deviceCount;
    UsbPipe in, out;
    if (!backend_ || deviceHandle == 0 || backend_->FindBulkPipes(deviceHandle, in, out) != UsbStatus::Ok) {
        lastErrorCode_ = kDescriptorsUnreadable;
        return kConnectionFailed;
    }
    // A thread that ended (a Stop) is started afresh; one that runs is left alone.
    for (WorkerThread* thread : {&worker_, &reader_}) {
        const bool ended = thread->HasThread() && thread->state() == WorkerThread::kEnded;
        if ((ended || !thread->HasThread()) && (ended ? thread->RestartThread() : thread->StartThread()) != 1)
            return kConnectionFailed;
    }
    return kConnectionOk;
}

int32_t CUsbConnection::Start()
{
    return Start(deviceHandle_, deviceCount_);
}

int32_t CUsbConnection::Stop()
{
    if (worker_.HasThread() && !worker_.StopThread(200ms))
        worker_.DestroyThread();
    if (reader_.HasThread()) {
        // A read in progress ends at once; the reader is then free to quit.
        readCancel_.Cancel();
        reader_.StopThread(200ms);
    }
    // Both threads have ended, so no exchange can hold the link any more (Close would see
    // them busy).
    isOpen_ = false;
    deviceHandle_ = 0;
    std::this_thread::sleep_for(20ms);
    return kConnectionOk;
}

int32_t CUsbConnection::Open()
{
    if (deviceHandle_ == 0) {
        lastErrorCode_ = kPipesUnavailable;
        return kConnectionFailed;
    }
    isOpen_ = true;
    return kConnectionOk;
}

int32_t CUsbConnection::Close()
{
    if (Busy(worker_) || Busy(reader_))
        return kConnectionFailed; // an exchange runs: the link stays open
    isOpen_ = false;
    return kConnectionOk;
}

int CUsbConnection::LastErrorCode() const { return lastErrorCode_; }
bool CUsbConnection::IsOpen() const { return isOpen_; }

int CUsbConnection::WaitIdle(bool wait)
{
    int answer = 0;
    if (Busy(reader_) && !(wait && AwaitNotBusy(reader_)))
        answer |= 1;
    if (Busy(worker_) && !(wait && AwaitNotBusy(worker_)))
        answer |= 2;
    return answer;
}

int CUsbConnection::Reset(int flags)
{
    bool ok = true;
    if (flags & 1) {
        readCancel_.Cancel();
        ok = reader_.RestartThread() == 1 && ok;
    }
    if (flags & 2)
        ok = worker_.RestartThread() == 1 && ok;
    return ok ? 1 : 0;
}

bool CUsbConnection::IsIdle() const
{
    return worker_.state() == WorkerThread::kIdle && reader_.state() == WorkerThread::kIdle;
}

int32_t CUsbConnection::Submit(std::shared_ptr<Transaction> transaction)
{
    if (worker_.state() != WorkerThread::kIdle) {
        lastErrorCode_ = ConnectionError::kDeviceBusy;
        return kConnectionFailed;
    }
    if (!transaction)
        return kConnectionFailed;
    // Free whenever the worker is idle; the bound only keeps a caller from hanging on a fault.
    if (!transactionLock_.try_acquire_for(1s)) {
        lastErrorCode_ = ConnectionError::kDeviceBusy;
        return kConnectionFailed;
    }
    {
        std::lock_guard lock(currentMutex_);
        current_ = std::move(transaction);
    }
    worker_.SetJob([this](int64_t) { Exchange(); });
    if (worker_.PostJob(0) != 1) {
        std::lock_guard lock(currentMutex_);
        current_.reset();
        transactionLock_.release();
        return kConnectionFailed;
    }
    return kConnectionOk;
}

void CUsbConnection::Exchange()
{
    std::shared_ptr<Transaction> t;
    {
        std::lock_guard lock(currentMutex_);
        t = current_;
    }
    if (!t) {
        transactionLock_.release();
        return;
    }
    RunExchange(*t);
    if (t->notifyThread != 0) {
        const int64_t success = t->result == -1 ? 1 : 0;
        PostThreadMessage(t->notifyThread, Message(MeterMsg::WM_TRANSACTION_DONE, success, 0, Payload(t)));
    }
    {
        std::lock_guard lock(currentMutex_);
        current_.reset();
    }
    transactionLock_.release();
    t->completion.Set();
}

void CUsbConnection::RunExchange(Transaction& t)
{
    {
        std::lock_guard lock(waitMutex_);
        cancelled_ = false;
    }
    t.SetCanceller([this] { OnCancel(); });
    if (t.cancel.IsSet()) // cancelled before we listened
        OnCancel();
    const bool silentCommand = t.command[0] == kSilentCommand;
    const int unanswered = silentCommand ? ConnectionError::kNone : ConnectionError::kDeviceNotResponding;
    bool acknowledged = false;

    if (!backend_ || backend_->FindBulkPipes(deviceHandle_, inPipe_, outPipe_) != UsbStatus::Ok) {
        t.result = kDescriptorsUnreadable;
        t.SetCanceller(nullptr);
        return;
    }
    // The read is posted before the write so that no byte of the acknowledge is missed.
    if (!StartRead(3, kAcknowledgeTimeoutMs)) {
        t.result = kReaderUnavailable;
        t.SetCanceller(nullptr);
        return;
    }
    const size_t commandLength = std::min(t.commandLength, t.command.size());
    if (Write(t.command.data(), commandLength) < commandLength) {
        t.result = ConnectionError::kTransmissionFailed;
    } else {
        t.result = ConnectionError::kNone;
        // A read that ended with nothing (its own time-out, a cancel) is no answer at all.
        if (WaitForRead(kAcknowledgeTimeoutMs) == ReadOutcome::Finished && read_.transferred > 0) {
            if (read_.transferred < 3 || static_cast<uint8_t>(read_.buffer[0] + t.command[0]) != 0) {
                t.result = ConnectionError::kReceivedBufferInvalid;
            } else {
                t.replyByte = read_.buffer[1];
                t.statusByte = read_.buffer[2];
                if (t.statusByte & 0x03)
                    t.result = ConnectionError::kDeviceStatusError;
                acknowledged = true;
            }
        } else {
            t.result = unanswered;
        }
    }
    SettleReader();

    const size_t n = t.dataLength;
    if (acknowledged && n != 0) {
        const unsigned timeoutMs = DataStageTimeoutMs(t.deviceDelayMs);
        if (n + 4 > read_.buffer.size() || n > t.data.size()) {
            t.result = ConnectionError::kReceivedBufferInvalid;
        } else if (!StartRead(n + 4, timeoutMs)) {
            t.result = kReaderUnavailable;
        } else {
            const ReadOutcome outcome = WaitForRead(timeoutMs);
            if (outcome != ReadOutcome::Finished || read_.transferred == 0) {
                t.result = unanswered;
            } else if (!read_.done) {
                t.result = ConnectionError::kReceivedBufferInvalid;
            } else {
                // Header D0..D2, the n data bytes, then their sum modulo 256.
                std::copy_n(read_.buffer.begin() + 3, n, t.data.begin());
                uint8_t sum = 0;
                for (size_t i = 0; i < n; ++i)
                    sum = static_cast<uint8_t>(sum + t.data[i]);
                const bool match = sum == read_.buffer[n + 3];
                t.dataIntact = match;
                const uint8_t answer[3] = {static_cast<uint8_t>(-read_.buffer[0]), 0,
                                           static_cast<uint8_t>(match ? 0 : 0x82)};
                if (!match) {
                    t.statusByte = 0x82;
                    t.result = ConnectionError::kDeviceStatusError;
                }
                if (Write(answer, 3) < 3)
                    t.result = ConnectionError::kTransmissionFailed;
            }
            SettleReader();
        }
    }
    t.SetCanceller(nullptr);
}

bool CUsbConnection::StartRead(size_t size, unsigned timeoutMs)
{
    if (reader_.state() != WorkerThread::kIdle)
        return false;
    {
        std::lock_guard lock(waitMutex_);
        read_.buffer.fill(0);
        read_.size = size;
        read_.transferred = 0;
        read_.timeoutMs = timeoutMs;
        read_.done = false;
        readFinished_ = false;
    }
    readCancel_.Reset();
    reader_.SetJob([this](int64_t) { ReadJob(); });
    if (reader_.PostJob(0) != 1) {
        std::lock_guard lock(waitMutex_);
        readFinished_ = true;
        return false;
    }
    return true;
}

void CUsbConnection::ReadJob()
{
    size_t size = 0;
    unsigned timeoutMs = 0;
    {
        std::lock_guard lock(waitMutex_);
        size = read_.size;
        timeoutMs = read_.timeoutMs;
    }
    size_t moved = 0;
    {
        // A stop of the reader ends the read at once.
        std::stop_callback onStop(MessageThread::CurrentStopToken(), [this] { readCancel_.Cancel(); });
        backend_->BulkTransfer(deviceHandle_, inPipe_, read_.buffer.data(), size, moved, timeoutMs, &readCancel_);
    }
    {
        std::lock_guard lock(waitMutex_);
        read_.transferred = moved;
        read_.done = moved == size;
        readFinished_ = true;
    }
    waitChanged_.notify_all();
}

CUsbConnection::ReadOutcome CUsbConnection::WaitForRead(unsigned timeoutMs)
{
    std::unique_lock lock(waitMutex_);
    waitChanged_.wait_for(lock, MessageThread::CurrentStopToken(), std::chrono::milliseconds(timeoutMs),
                          [this] { return readFinished_ || cancelled_; });
    if (readFinished_)
        return ReadOutcome::Finished;
    return cancelled_ ? ReadOutcome::Cancelled : ReadOutcome::TimedOut;
}

void CUsbConnection::SettleReader()
{
    bool finished = false;
    {
        std::lock_guard lock(waitMutex_);
        finished = readFinished_;
    }
    if (!finished) {
        // Nobody waits for this read any more: end it rather than leave the reader blocked.
        readCancel_.Cancel();
        std::unique_lock lock(waitMutex_);
        waitChanged_.wait_for(lock, std::chrono::milliseconds(kReaderGraceMs), [this] { return readFinished_; });
    }
    // The reader turns idle just after its job has handed over the bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReaderGraceMs);
    while (Running(reader_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

size_t CUsbConnection::Write(const uint8_t* data, size_t size)
{
    std::array<uint8_t, Transaction::kBufferSize> copy{};
    size = std::min(size, copy.size());
    std::copy_n(data, size, copy.begin());
    size_t moved = 0;
    const UsbStatus status =
        backend_->BulkTransfer(deviceHandle_, outPipe_, copy.data(), size, moved, kWriteTimeoutMs, nullptr);
    return status == UsbStatus::Ok ? moved : 0;
}

void CUsbConnection::OnCancel()
{
    {
        std::lock_guard lock(waitMutex_);
        cancelled_ = true;
    }
    waitChanged_.notify_all();
    readCancel_.Cancel();
}
