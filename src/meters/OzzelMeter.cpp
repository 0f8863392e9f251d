#include "meters/OzzelMeter.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "link/Connection.h"
#include "link/Rs232.h"
#include "meters/MeasureRequest.h"
#include "meters/OzzelReading.h"
#include "runtime/WindowRegistry.h"

#include <chrono>

namespace {
const uint8_t kMeasureCommand[] = {'T', 'M', 'R'};
const uint8_t kZeroCommand[] = {'Z', 'R'};
} // namespace

COzzelMeter::COzzelMeter(WindowRegistry& windows)
    : CMeter(windows, "OzzelMeter"), port_(std::make_unique<RS232>())
{
    UpdateInfo([](structMeterInfo& info) {
        info.family = 1;
        info.link = 0;
        info.status = structMeterInfo::kStatusNotIdentified;
    });
}

COzzelMeter::~COzzelMeter()
{
    // The thread must end before the port (and this object's part of the meter) goes.
    port_->Interrupt();
    StopThread();
}

int COzzelMeter::Shutdown()
{
    // Wake a read in progress, end the thread, then close the port it no longer uses.
    port_->Interrupt();
    StopThread();
    std::lock_guard guard(portMutex_);
    port_->Close();
    port_->ClearInterrupt();
    SetConnected(false);
    return 1;
}

bool COzzelMeter::IsConnected() const
{
    return port_->IsOpen();
}

int COzzelMeter::Disconnect()
{
    // From another thread (a search clearing the meters) a job in progress is cut short
    // rather than waited for: it then fails and says so to its requester.
    const bool otherThread = MessageThread::CurrentId() != Thread();
    if (otherThread)
        port_->Interrupt();
    std::lock_guard guard(portMutex_);
    port_->Close();
    if (otherThread)
        port_->ClearInterrupt();
    SetConnected(false);
    return 0;
}

void COzzelMeter::OnStart(const Message& message)
{
    SetBoardThread(static_cast<ThreadId>(message.w));
    if (message.l > kMaxPort)
        return;
    ReportStarted(Identify(message.l));
}

int COzzelMeter::WriteErrorCode() const
{
    // A write can fail while the port still reports no error (the device went away between
    // two successful operations); that must never read as success.
    return port_->lastError == -1 ? ConnectionError::kTransmissionFailed : port_->lastError;
}

bool COzzelMeter::Identify(int64_t port)
{
    std::unique_lock guard(portMutex_);
    const structMeterInfo masks = GetInfo();
    port_->Open(static_cast<unsigned>(port > 0 ? port : 0), masks.baudMask, masks.parityMask,
                masks.dataBitsMask, masks.stopBitsMask);
    std::optional<std::u16string> reading;
    if (port_->IsOpen()) {
        port_->readTimeoutMs = kIdentifyTimeoutMs;
        if (!port_->Write(kMeasureCommand, sizeof kMeasureCommand))
            SetLastError(WriteErrorCode());
        else
            reading = ReadReading();
    }
    if (reading) {
        SetReady(true);
        SetConnected(true);
        UpdateInfo([port](structMeterInfo& info) {
            info.family = 1;
            info.link = 0;
            info.status = 0;
            info.port = port;
            info.serialNumber = u"2001.1.1";
            info.model = u"Old Ozzel Sensors to PC Interface";
            info.hardwareVersion = u"1.0.0.0";
            info.softwareVersion = u"1.0.0.0";
        });
    } else {
        SetReady(false);
        port_->Close();
        SetConnected(false);
        UpdateInfo([port](structMeterInfo& info) {
            info.status = structMeterInfo::kStatusNotIdentified;
            info.port = port;
            info.model.clear();
        });
    }
    return port_->IsOpen();
}

std::optional<std::u16string> COzzelMeter::ReadReading()
{
    char buffer[ozzel::kReadingLength + 1] = {};
    const size_t got = port_->Read(reinterpret_cast<uint8_t*>(buffer), ozzel::kReadingLength);
    if (got < ozzel::kReadingLength) {
        SetLastError(port_->lastError);
        return std::nullopt;
    }
    return ozzel::ReadingText(buffer, got, port_->readTimeoutMs > ozzel::kLongPeriodTimeoutMs);
}

bool COzzelMeter::MeasureOne(CGreat& value)
{
    if (!port_->IsOpen()) {
        SetLastError(ConnectionError::kNotOpened);
        return false;
    }
    port_->Purge(true, false);
    if (!port_->Write(kMeasureCommand, sizeof kMeasureCommand)) {
        SetLastError(WriteErrorCode());
        SetConnected(false);
        return false;
    }
    const std::optional<std::u16string> reading = ReadReading();
    if (!reading) {
        SetLastError(ConnectionError::kReceivedBufferInvalid);
        return false;
    }
    value = ozzel::ReadingValue(*reading);
    return value.valid;
}

bool COzzelMeter::Zero()
{
    if (!port_->IsOpen()) {
        SetLastError(ConnectionError::kNotOpened);
        return false;
    }
    // The meter does not answer a zero; it needs its measuring time to settle.
    port_->Write(kZeroCommand, sizeof kZeroCommand);
    port_->Pause(std::chrono::milliseconds(port_->readTimeoutMs));
    port_->Purge(true, false);
    return true;
}

void COzzelMeter::RunJob(std::unique_ptr<MeasureRequest> request)
{
    std::unique_lock guard(portMutex_);
    request->result = -1;
    PostToMeterWindow(MeterWindowMsg::WM_METER_BUSY, 0, 0);
    port_->readTimeoutMs = static_cast<unsigned>(static_cast<int64_t>(static_cast<double>(request->durationMs) * 1.2) + 500);

    bool failed = false;
    for (int64_t i = 0; i < request->repeatCount; ++i) {
        if (StopToken().stop_requested()) {
            failed = true; // a meter being shut down never reports a cut-short job as done
            break;
        }
        CGreat value(0);
        const bool ok = request->command == MeasureRequest::kBlank ? Zero() : MeasureOne(value);
        if (!ok) {
            failed = true;
            continue;
        }
        CMeasurement reading;
        reading.protocolCode = request->command;
        reading.SetRawValue(value, 1, 0, 0);
        request->measurements.push_back(std::move(reading));
    }
    guard.unlock();

    const int code = LastError();
    if (failed) {
        request->result = code;
        Reply(std::move(request), code);
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0, code);
        return;
    }
    const WindowHandle window = MeterWindow();
    if (window && request->requester == window) {
        PostToMeterWindow(MeterWindowMsg::WM_METER_DONE, 0x10001, 0, Payload(std::move(request)));
        return;
    }
    if (window) {
        // The meter's window shows the values before the requester gets them back.
        Message done(MeterWindowMsg::WM_METER_DONE, 1, 0, Payload(std::move(request)));
        SendToMeterWindow(done);
        request = done.payload.Take<MeasureRequest>();
        if (!request)
            return;
    }
    Reply(std::move(request), 0);
}
