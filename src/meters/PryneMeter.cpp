/*
 * Runs one meter: connecting, measuring, polling its status, and writing its configuration and
 * RS232 setting. Each command goes through Exchange, which builds a transaction and submits it to
 * the connection. With no thread to notify, Exchange waits and decodes on the spot; a measurement
 * instead returns at once, and WM_TRANSACTION_DONE later brings it to OnTransactionDone while
 * pendingRequest_ owns the request. Decode spreads an answer over the meter's info, the job's
 * records and window messages. The connection, the running transaction and the RS232 record are
 * shared between threads under mutex_.
 */
#include "meters/PryneMeter.h"

#include "core/Measurement.h"
#include "link/Connection.h"
#include "link/Transaction.h"
#include "meters/MeasureRequest.h"
#include "meters/PryneCommands.h"
#include "runtime/StopWait.h"
#include "runtime/WindowRegistry.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr int kNotConnected = 3;   // the reply code of a measure on a closed connection
constexpr int kNotOpened = 15;     // what the meter window is told then
constexpr int kConfigWritten = 20;
constexpr int kConfigFailed = 21;

} // namespace

CPryneMeter::CPryneMeter(WindowRegistry& windows, std::unique_ptr<IConnection> connection)
    : CMeter(windows, "PryneMeter"), connection_(std::move(connection))
{
    // Link 1 is what UsesUsb tests for, so the meter counts as a USB one until SetInfo brings a
    // description with another link.
    UpdateInfo([](structMeterInfo& info) {
        info.family = 2;
        info.link = 1;
        info.status = structMeterInfo::kStatusNotIdentified;
        info.owner = 0;
    });
}

CPryneMeter::~CPryneMeter()
{
    // Stopped here because this class's members are destroyed before the base class's destructor
    // runs, and the thread uses them.
    StopThread();
    if (IsConnected())
        Disconnect();
}

// Hands out a shared copy, so a caller can go on using the connection without the lock even if
// Disconnect drops the member meanwhile.
std::shared_ptr<IConnection> CPryneMeter::GetConnection() const
{
    std::lock_guard lock(mutex_);
    return connection_;
}

bool CPryneMeter::UsesUsb() const
{
    return GetInfo().link == 1;
}

PryneUartSetting CPryneMeter::UartSetting() const
{
    std::lock_guard lock(mutex_);
    return uartSetting_;
}

int CPryneMeter::Shutdown()
{
    // The thread first (a stop ends its waits), then the connection it no longer uses.
    StopThread();
    if (IsConnected())
        Disconnect();
    return 1;
}

void CPryneMeter::SetInfo(const structMeterInfo& info)
{
    // The meter keeps its own id whatever the description says. The link is taken over, which also
    // changes the recovery waits in Exchange.
    const int64_t id = MeterId();
    UpdateInfo([&](structMeterInfo& own) {
        own = info;
        own.meterId = id;
    });
}

// Asks the connection itself rather than the flag set by SetConnected, so a link that has closed,
// or a dropped connection, counts as not connected.
bool CPryneMeter::IsConnected() const
{
    const auto connection = GetConnection();
    return connection && connection->IsOpen();
}

// Sends nothing and gives 0 when there is no connection or it is still busy. A 1 can still leave
// kDeviceStatusError in LastError, since Decode accepts that as an answer; OnPoll therefore looks
// at both.
int CPryneMeter::ReadStatus()
{
    const auto connection = GetConnection();
    if (!connection || connection->WaitIdle(false) != 0)
        return 0;
    return Exchange(PryneCode::kStatus, 0, Job{}) ? 1 : 0;
}

// With notify 0 the result tells whether the answer was decoded. With a thread id, true only means
// the command was submitted, and the records the job points to must stay alive until
// OnTransactionDone or DropOrphanedJob has ended the job.
bool CPryneMeter::Exchange(uint8_t code, ThreadId notify, const Job& job, char16_t uartSetting)
{
    const auto connection = GetConnection();
    if (!connection || !connection->IsOpen())
        return false;
    if (!connection->IsIdle()) {
        SetLastError(ConnectionError::kDeviceBusy);
        return false;
    }
    auto t = std::make_shared<Transaction>();
    if (!BuildPryneTransaction(*t, code, job.request, job.configuration, uartSetting))
        return false;
    t->notifyThread = notify;
    t->completion.Reset();
    t->cancel.Reset();
    {
        // Set before Submit, so that Disconnect on another thread can find the transaction and
        // cancel it from the moment it starts.
        std::lock_guard lock(mutex_);
        running_ = t;
    }
    // OnTransactionDone accepts only the transaction noted in jobExchange_, so the job is recorded
    // before the command goes out.
    if (notify != 0) {
        currentJob_ = job;
        jobPending_ = true;
        jobExchange_ = t;
    }
    // Compares first, because Disconnect may already have cleared running_, and a different
    // transaction must not be forgotten by mistake.
    auto forget = [&] {
        std::lock_guard lock(mutex_);
        if (running_ == t)
            running_.reset();
    };
    if (connection->Submit(t) != kConnectionOk) {
        if (connection->LastErrorCode() == ConnectionError::kDeviceBusy)
            SetLastError(ConnectionError::kDeviceBusy);
        jobPending_ = false;
        jobExchange_.reset();
        forget();
        return false;
    }
    if (notify != 0)
        return true;

    // Synchronous: the device's time plus 200 ms, then the recovery waits of the link. On a slow
    // line the command and the answer take their own time on the wire too (the device
    // information takes over 2 s at 1200 baud), which the first wait includes.
    const bool usb = UsesUsb();
    const std::stop_token stop = StopToken();
    bool decoded = false;
    // For the device information this is the line time of 3 + 240 = 243 bytes, added to 400 + 200
    // = 600 ms. Rounding up keeps a fraction of a millisecond from shortening the wait, and the
    // int64_t sum below cannot overflow with a long device delay.
    const auto onTheWire = std::chrono::ceil<std::chrono::milliseconds>(
        connection->LineTime(t->commandLength + t->dataLength));
    if (t->completion.Wait(std::chrono::milliseconds(int64_t{t->deviceDelayMs} + 200) + onTheWire, stop)) {
        connection->WaitIdle(true);
        decoded = Decode(*t, job);
    } else {
        // The first wait ran out. A link still busy gets one longer wait, then the transaction is
        // cancelled and given a short time to end. It is decoded only once the link is idle, so
        // that a transaction still in use is not read; decoding also carries its result code into
        // LastError.
        if (!connection->IsIdle())
            t->completion.Wait(usb ? 1000ms : 2000ms, stop);
        t->Cancel();
        t->completion.Wait(usb ? 50ms : 1000ms, stop);
        if (connection->IsIdle())
            decoded = Decode(*t, job);
    }
    forget();
    return decoded;
}

// Records the status byte and result code first, then handles the data by command. False means a
// failed exchange or damaged device information; a device status error alone passes, because the
// device did answer.
bool CPryneMeter::Decode(const Transaction& t, const Job& job)
{
    const uint8_t code = t.command[0];
    // A hello leaves status and last error as they were, since Connect goes on whether or not it
    // is answered.
    if (code != PryneCode::kHello) {
        UpdateInfo([&](structMeterInfo& info) { info.status = t.statusByte; });
        SetLastError(t.result);
    }
    const int error = LastError();
    if (error != ConnectionError::kNone && error != ConnectionError::kDeviceStatusError)
        return false;
    // A data block that failed its checksum was answered 0x82 and is not the device's: a text,
    // reading or setting made of its bytes would be a wrong one.
    const bool dataUsable = t.dataLength == 0 || t.dataIntact;
    switch (code) {
    case PryneCode::kDeviceInfo: {
        if (!dataUsable)
            return false;
        const PryneDeviceTexts texts = DecodePryneInformation(t.data.data(), t.dataLength);
        UpdateInfo([&](structMeterInfo& info) {
            info.serialNumber = texts.serialNumber;
            info.hardwareVersion = texts.hardwareVersion;
            info.loaderVersion = texts.loaderVersion;
            info.technician = texts.technician;
            info.model = texts.model;
            info.softwareVersion = texts.softwareVersion;
        });
        if (job.configuration) {
            job.configuration->serialNumber = texts.serialNumber;
            job.configuration->hardwareVersion = texts.hardwareVersion;
            job.configuration->loaderVersion = texts.loaderVersion;
            job.configuration->technician = texts.technician;
            job.configuration->model = texts.model;
            job.configuration->softwareVersion = texts.softwareVersion;
        }
        break;
    }
    case PryneCode::kMeasure: {
        if (!job.request)
            break;
        const CGreat value = dataUsable ? DecodePryneMeasure(t.data.data(), t.dataLength) : CGreat(0);
        // Damaged data became zero above, so it ends in the same branch as an invalid or zero
        // reading: no measurement is added and the error is set. The method still returns true,
        // and the caller finds the code in LastError.
        if (dataUsable && value.valid && value.IsNonZero()) {
            CMeasurement reading;
            reading.protocolCode = job.request->command;
            reading.SetRawValue(value, 1, 0, 0);
            job.request->measurements.push_back(std::move(reading));
        } else {
            SetLastError(ConnectionError::kDeviceStatusError);
        }
        break;
    }
    case PryneCode::kReadUart:
    case PryneCode::kWriteUart: {
        PryneUartSetting record;
        {
            std::lock_guard lock(mutex_);
            // A read stores what the device answered; after a write the record already holds the
            // setting OnUart put there. The copy lets the message be posted outside the lock.
            if (code == PryneCode::kReadUart)
                uartSetting_.setting = dataUsable ? DecodePryneUartSetting(t.data[0]) : u'0';
            record = uartSetting_;
        }
        const Msg id = code == PryneCode::kReadUart ? Msg(MainFrameMsg::WM_UART_SETTING_READ)
                                                    : Msg(MainFrameMsg::WM_UART_SETTING_WRITTEN);
        PostToWindow(record.window,
                     Message(id, MeterId(), 0, Payload(std::make_unique<PryneUartSetting>(record))));
        break;
    }
    default:
        break;
    }
    return true;
}

// Success depends on the device information: if that exchange fails the result is 0 and the meter
// is not ready, although the connection stays open.
int CPryneMeter::Connect()
{
    if (IsConnected())
        Disconnect();
    SetConnected(false);
    // Cleared before opening, so a device that fails to identify itself is not shown with the
    // texts of an earlier one.
    UpdateInfo([](structMeterInfo& info) {
        info.model.clear();
        info.serialNumber.clear();
        info.hardwareVersion.clear();
        info.softwareVersion.clear();
        info.loaderVersion.clear();
        info.technician.clear();
    });
    {
        std::lock_guard lock(mutex_);
        uartSetting_.setting = u'0';
    }
    const auto connection = GetConnection();
    if (!connection || connection->Open() != kConnectionOk)
        return 0;
    const std::stop_token stop = StopToken();
    Exchange(PryneCode::kHello, 0, Job{}); // some devices do not answer a hello: not checked
    SetConnected(true);
    SleepUnlessStopped(stop, 200ms);
    PryneConfiguration scratch;
    if (Exchange(PryneCode::kDeviceInfo, 0, Job{nullptr, &scratch})) {
        SleepUnlessStopped(stop, 200ms);
        SetReady(true);
        // The RS232 setting is optional: a device that does not answer it is still identified,
        // so a failed read leaves neither its code nor its status behind.
        const int error = LastError();
        const int64_t status = Status();
        if (!Exchange(PryneCode::kReadUart, 0, Job{})) {
            SetLastError(error);
            UpdateInfo([&](structMeterInfo& info) { info.status = status; });
        }
    } else {
        SetReady(false);
    }
    return IsConnected() && Ready() ? 1 : 0;
}

int CPryneMeter::Disconnect()
{
    // From another thread (the switchboard or the user interface clearing the meters) the
    // meter's own thread may be in the middle of an exchange: it ends first, as it would at a
    // shutdown, so the connection is closed under nobody's feet.
    if (MessageThread::CurrentId() != Thread())
        StopThread();
    // Copied under the lock but waited for without it, because Exchange needs the same mutex to
    // forget its transaction.
    std::shared_ptr<Transaction> running;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    if (running) {
        running->Cancel();
        if (!running->completion.Wait(50ms)) {
            std::lock_guard lock(mutex_);
            if (running_ == running)
                running_.reset();
        }
        if (!running->completion.IsSet())
            std::this_thread::sleep_for(50ms);
    }
    const auto connection = GetConnection();
    // Stop is tried only when Close fails, and the connection is kept only when both fail. The
    // result is 0 either way, so it does not tell a caller which case occurred.
    if (connection && connection->Close() != kConnectionOk && connection->Stop() != kConnectionOk) {
        SetConnected(false);
        SetReady(false);
        return 0; // the connection is kept
    }
    {
        std::lock_guard lock(mutex_);
        // Drops only the meter's own reference; a copy from GetConnection keeps the object alive
        // until its holder lets go. From here on Exchange returns false at its first check.
        connection_.reset();
    }
    SetConnected(false);
    SetReady(false);
    return 0;
}

void CPryneMeter::OnStart(const Message& message)
{
    SetBoardThread(static_cast<ThreadId>(message.w));
    UpdateInfo([&](structMeterInfo& info) { info.deviceKey = static_cast<uintptr_t>(message.l); });
    const int answer = Connect();
    // Reported on failure as well, so a start that could not connect does not go unanswered.
    ReportStarted(answer != 0);
}

// Starts a measurement and returns without waiting for the reading. A request that cannot be
// started goes back to its requester with an error code, so it is answered in each of the early
// exits too.
void CPryneMeter::RunJob(std::unique_ptr<MeasureRequest> request)
{
    request->result = -1;
    if (!IsConnected()) {
        // Read before the move, because the order in which a call's arguments are evaluated is not
        // fixed and the request could already be empty.
        const WindowHandle requester = request->requester;
        PostToWindow(requester, Message(ReportViewMsg::WM_METER_REPLY, kNotConnected, 0, Payload(std::move(request))));
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, kNotOpened);
        return;
    }
    if (jobPending_ && !DropOrphanedJob()) {
        // One job at a time: a running one that is still awaited keeps its request, this one is
        // refused as busy.
        request->result = ConnectionError::kDeviceBusy;
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, ConnectionError::kDeviceBusy);
        Reply(std::move(request), ConnectionError::kDeviceBusy);
        return;
    }
    // Posted before the command is submitted, so the window is told of the start ahead of any
    // WM_METER_DONE for this job.
    PostToMeterWindow(MeterWindowMsg::WM_METER_BUSY, 0, 0);
    MeasureRequest* raw = request.get();
    // The job holds only a raw pointer, so ownership moves to the member before Exchange; if the
    // start fails, it is taken back below.
    pendingRequest_ = std::move(request);
    if (Exchange(PryneCode::kMeasure, Thread(), Job{raw, nullptr}))
        return;
    request = std::move(pendingRequest_);
    const int error = LastError();
    request->result = error;
    PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, error);
    Reply(std::move(request), error);
    // Left until last because it waits on the connection, and the requester should have its reply
    // by then.
    if (error == ConnectionError::kDeviceBusy)
        ResetBusyConnection();
}

// True means the old job is gone and a new one may start. It is false when the requester still
// exists, when there is no request or requester, or when the cancelled transaction does not end
// within a second; the new request is then refused as busy.
bool CPryneMeter::DropOrphanedJob()
{
    // Only a measurement whose window is gone; any other job (a configuration write) runs on.
    if (!pendingRequest_ || !pendingRequest_->requester || windows_.Exists(pendingRequest_->requester))
        return false;
    // A closed report's reading may have seconds to run; the cancel ends its waits at once, so
    // the next request need not be refused as busy.
    const std::shared_ptr<Transaction> t = jobExchange_;
    if (t) {
        t->Cancel();
        if (!t->completion.Wait(std::chrono::milliseconds(1000), StopToken()))
            return false;
    }
    if (const auto connection = GetConnection())
        connection->WaitIdle(true);
    {
        std::lock_guard lock(mutex_);
        if (running_ == t)
            running_.reset();
    }
    // Its WM_TRANSACTION_DONE, still queued, no longer matches the job and is ignored.
    jobPending_ = false;
    jobExchange_.reset();
    // Cleared along with pendingRequest_, because the job points into the request that is freed
    // next.
    currentJob_ = Job{};
    pendingRequest_.reset();
    return true;
}

void CPryneMeter::ResetBusyConnection()
{
    if (const auto connection = GetConnection()) {
        // A nonzero answer says the link is still busy; that same value is handed to Reset.
        const int busy = connection->WaitIdle(true);
        if (busy != 0)
            connection->Reset(busy);
    }
}

void CPryneMeter::OnOtherMessage(Message& message)
{
    switch (message.id.As<MeterMsg>()) {
    case MeterMsg::WM_TRANSACTION_DONE: OnTransactionDone(message); break;
    case MeterMsg::WM_METER_POLL: OnPoll(message); break;
    case MeterMsg::WM_METER_WRITE_CONFIG: OnWriteConfig(message); break;
    case MeterMsg::WM_METER_READ_UART: OnUart(message, false); break;
    case MeterMsg::WM_METER_WRITE_UART: OnUart(message, true); break;
    default: break;
    }
}

// Completes the measurement begun in RunJob and decides who receives the request. A message from a
// dropped job differs in its transaction, so it changes neither the current job nor its request.
void CPryneMeter::OnTransactionDone(Message& message)
{
    if (const auto connection = GetConnection())
        connection->WaitIdle(true);
    const auto t = message.payload.Shared<Transaction>();
    {
        std::lock_guard lock(mutex_);
        if (t && running_.get() == t.get())
            running_.reset();
    }
    // Only the answer of the job this meter waits for counts.
    if (!jobPending_ || !t || t.get() != jobExchange_.get())
        return;
    // The job's state is cleared before decoding, so no path below leaves the meter marked as
    // busy. The request itself stays owned by pendingRequest_ while Decode writes through the
    // job's pointer.
    jobPending_ = false;
    jobExchange_.reset();
    const Job job = currentJob_;
    currentJob_ = Job{};
    const bool decoded = Decode(*t, job);
    std::unique_ptr<MeasureRequest> request = std::move(pendingRequest_);
    if (!request)
        return;
    const int error = LastError();
    request->result = error;
    const WindowHandle window = MeterWindow();
    // When the meter's window is itself the requester, a decoded result goes to it once, inside
    // WM_METER_DONE, with no separate reply. After a failure it gets just the reply, while a
    // window that did not ask gets the bare error code.
    const bool windowAsked = window && request->requester == window;
    if (!decoded) {
        if (!windowAsked)
            PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, error);
        Reply(std::move(request), error);
        return;
    }
    if (windowAsked) {
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0x10001, 0, Payload(std::move(request)));
        return;
    }
    if (window && windows_.Exists(window)) {
        // The meter's window shows the values before the requester gets them back.
        Message done(MeterWindowMsg::WM_METER_DONE, 1, 0, Payload(std::move(request)));
        // Sent rather than posted, because the request has to come back: it travels in the payload
        // and is taken out again afterwards. If the window kept it, nothing is left to reply with.
        SendToMeterWindow(done);
        request = done.payload.Take<MeasureRequest>();
        if (!request)
            return;
    }
    // The 0 says that an answer was decoded; a missing reading still shows in the request's
    // result, set above.
    Reply(std::move(request), 0);
}

// Answers either a thread (w) or a window (l). If both are given the thread wins, and if neither
// is, the poll is dropped.
void CPryneMeter::OnPoll(const Message& message)
{
    if (!IsConnected()) {
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, kNotOpened);
        return;
    }
    const auto thread = static_cast<ThreadId>(message.w);
    const WindowHandle window = WindowHandle::FromWord(message.l);
    if (thread == 0 && !window)
        return;
    // A reserved meter is not polled by the switchboard.
    if (thread != 0 && Owner() != 0)
        return;
    const bool toWindow = window && thread == 0;
    if (ReadStatus()) {
        const int error = LastError();
        // ReadStatus can succeed with an error in LastError. A status of 0 then takes that code,
        // so the copy sent below does not carry a plain 0; a nonzero status from the device is
        // kept.
        if (error != ConnectionError::kNone && error != ConnectionError::kDeviceBusy)
            UpdateInfo([&](structMeterInfo& info) {
                if (info.status == 0)
                    info.status = error;
            });
        auto copy = std::make_unique<structMeterInfo>(GetInfo());
        if (toWindow)
            PostToWindow(window, Message(MeterWindowMsg::WM_METER_STATUS, 1, 0, Payload(std::move(copy))));
        else
            PostThreadMessage(thread, Message(SwitchboardMsg::WM_SB_METER_STATUS, error, 0, Payload(std::move(copy))));
        return;
    }
    // Without a status a window receives only the meter's id and a code, while a thread still gets
    // the last known description.
    if (toWindow)
        PostToWindow(window, Message(MeterWindowMsg::WM_METER_STATUS, 0, MakeIdCodeWord(MeterId(), 24)));
    else
        PostThreadMessage(thread, Message(SwitchboardMsg::WM_SB_METER_STATUS, 24, 0,
                                          Payload(std::make_unique<structMeterInfo>(GetInfo()))));
}

void CPryneMeter::OnWriteConfig(Message& message)
{
    auto record = message.payload.Take<PryneConfiguration>();
    const auto board = static_cast<ThreadId>(message.w);
    // This code also covers a message without a record; the window then gets no payload. The board
    // is told the outcome in each case.
    int code = kNotConnected;
    // Waiting for the answer here lets the job borrow the record by raw pointer, and the record
    // can then be moved into the message.
    if (IsConnected() && record)
        code = Exchange(PryneCode::kWriteConfig, 0, Job{nullptr, record.get()}) ? kConfigWritten : kConfigFailed;
    if (code == kNotConnected)
        PostToMeterWindow(MeterWindowMsg::WM_CONFIG_WRITTEN, code, 0);
    else
        PostToMeterWindow(MeterWindowMsg::WM_CONFIG_WRITTEN, code, 0, Payload(std::move(record)));
    PostThreadMessage(board, Message(SwitchboardMsg::WM_SB_CONFIG_RESULT, MakeIdCodeWord(MeterId(), LastError()), code));
}

void CPryneMeter::OnUart(const Message& message, bool write)
{
    const WindowHandle window = WindowHandle::FromWord(message.l);
    const char16_t setting = write ? static_cast<char16_t>(message.w & 0xFFFF) : u'0';
    PryneUartSetting record;
    {
        // Stored before the exchange, because Decode takes the window and, for a write, the
        // setting from this record. A read starts from '0' until the device has answered.
        std::lock_guard lock(mutex_);
        uartSetting_ = PryneUartSetting{window, setting};
        record = uartSetting_;
    }
    if (Exchange(write ? PryneCode::kWriteUart : PryneCode::kReadUart, 0, Job{}, setting))
        return; // Decode has told the window
    const Msg id = write ? Msg(MainFrameMsg::WM_UART_SETTING_WRITTEN) : Msg(MainFrameMsg::WM_UART_SETTING_READ);
    // The failure message carries the copy made before the exchange: the requested setting for a
    // write, '0' for a read.
    PostToWindow(window, Message(id, MeterId(), 0, Payload(std::make_unique<PryneUartSetting>(record))));
}
