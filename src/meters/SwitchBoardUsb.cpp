// The switchboard's USB and multi-frequency branch: the USB manager of a search, USB arrival
// and removal, the Pryne port scan, identification by serial number, the connection test of
// the Pryne family, and the requests only that family serves.
#include "link/Rs232Connection.h"
#include "link/UsbManager.h"
#include "meters/Meter.h"
#include "meters/PryneMeter.h"
#include "meters/PryneRecords.h"
#include "meters/SwitchBoard.h"
#include "runtime/WindowRegistry.h"

#include <algorithm>
#include <cstdint>

namespace {

// The id of an identified Pryne meter: the leading decimal digits of its serial number, 9999
// when that is below 1 (a factory-fresh "0000", or no number at all).
int64_t IdFromSerialNumber(const std::u16string& serial)
{
    constexpr int64_t kUnknown = 9999;
    constexpr int64_t kLimit = int64_t{1} << 40; // far beyond any serial number; no overflow
    size_t i = 0;
    while (i < serial.size() && (serial[i] == u' ' || serial[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < serial.size() && (serial[i] == u'+' || serial[i] == u'-'))
        negative = serial[i++] == u'-';
    int64_t value = 0;
    for (; i < serial.size() && serial[i] >= u'0' && serial[i] <= u'9' && value < kLimit; ++i)
        value = value * 10 + (serial[i] - u'0');
    if (negative)
        value = -value;
    return value < 1 ? kUnknown : value;
}

// A Pryne meter on a COM port: family 2, RS232, standby, with the port's serial settings.
structMeterInfo Rs232Description(int64_t port, uint32_t baud, uint16_t dataBits, uint16_t parity, uint16_t stopBits)
{
    structMeterInfo info;
    info.family = 2;
    info.link = 0;
    info.status = 0;
    info.port = port;
    info.baudMask = baud;
    info.dataBitsMask = dataBits;
    info.parityMask = parity;
    info.stopBitsMask = stopBits;
    return info;
}

} // namespace

void CSwitchBoard::StartUsbSearch()
{
    // The old manager ends its watch first: one backend serves one manager at a time.
    DestroyUsbManager();
    std::shared_ptr<UsbBackend> backend = GetUsbBackend();
    if (!backend)
        return;
    auto manager = std::make_shared<CUsbManager>(backend);
    // A manager that could not start finds no USB meter; the search goes on without.
    if (manager->Init(Thread())) {
        // Their arrivals come later from the bus's thread; until they have come, the search
        // is not over merely because every meter counted so far has answered.
        const size_t present = backend->Enumerate(CUsbManager::kVendorId, CUsbManager::kProductId).size();
        usbAwaited_ = static_cast<uint16_t>(std::min<size_t>(present, UINT16_MAX));
    }
    usbManager_ = std::move(manager);
}

void CSwitchBoard::DestroyUsbManager()
{
    usbManager_.reset();
}

void CSwitchBoard::OnUsbDevice(Message& message)
{
    if (message.w == 1) {
        if (usbAwaited_ > 0)
            --usbAwaited_;
        auto connection = message.payload.Take<IConnection>();
        if (!connection)
            return;
        auto meter = CreatePryneMeter(std::move(connection), structMeterInfo{});
        if (!meter)
            return;
        meter->SetMeterId(++meterCount_);
        const bool started = meter->StartThread() &&
                             meter->Post(Message(MeterMsg::WM_METER_START, static_cast<int64_t>(Thread()), message.l));
        if (!started) {
            // Shutting the meter down closes and stops its connection.
            meter->Shutdown();
            return;
        }
        AppendMeter(std::move(meter));
        ++usbExpected_;
        return;
    }
    if (message.w != 2)
        return;
    CMeter* gone = nullptr;
    {
        std::lock_guard guard(listMutex_);
        for (const auto& meter : meters_)
            if (meter->DeviceKey() == static_cast<uintptr_t>(message.l) && meter->Family() == 2 &&
                meter->GetInfo().link == 1)
                gone = meter.get();
    }
    if (!gone)
        return;
    RemoveMeter(gone);
    RebuildMeterInfos();
    Broadcast(ReportViewMsg::WM_METER_LIST, boardState_.load(), true);
}

uint16_t CSwitchBoard::PrynePortScan()
{
    const SearchOptions options = GetSearchOptions();
    uint16_t count = 0;
    for (int64_t port = 1; port <= kMaxPort; ++port) {
        if (options.portLimit != 0 && port != options.portLimit)
            continue;
        if (!PortExists(port))
            continue;
        structMeterInfo info =
            Rs232Description(port, CRs232Connection::kDefaultBaudMask, CRs232Connection::kDefaultDataBitsMask,
                             CRs232Connection::kDefaultParityMask, CRs232Connection::kDefaultStopBitsMask);
        if (const auto saved = FindSavedPortSettings(port))
            info = Rs232Description(port, saved->baudMask, saved->dataBitsMask, saved->parityMask, saved->stopBitsMask);
        auto connection = std::make_unique<CRs232Connection>();
        connection->Configure(static_cast<unsigned>(port), info.baudMask, info.parityMask, info.dataBitsMask,
                              info.stopBitsMask);
        if (connection->Start() != kConnectionOk)
            continue;
        auto meter = CreatePryneMeter(std::move(connection), info);
        if (!meter)
            continue;
        meter->SetMeterId(++meterCount_);
        const bool started = meter->StartThread() &&
                             meter->Post(Message(MeterMsg::WM_METER_START, static_cast<int64_t>(Thread()), 0));
        if (started) {
            AppendMeter(std::move(meter));
            ++count;
        } else {
            meter->Shutdown();
        }
    }
    return count;
}

void CSwitchBoard::OnPryneStarted(CMeter* meter, bool found)
{
    const structMeterInfo info = meter->GetInfo();
    const bool usb = info.link == 1;
    const int error = meter->LastError();
    if (found && (error == -1 || error == 50)) {
        const int64_t id = IdFromSerialNumber(info.serialNumber);
        meter->SetMeterId(id);
        PostToWindow(MainWindow(), Message(MainFrameMsg::WM_METER_IDENTIFIED, id, 2));
        if (usb)
            ++usbReported_;
        else
            ++rs232Reported_;
        return;
    }
    uint16_t& expected = usb ? usbExpected_ : rs232Expected_;
    if (expected > 0)
        --expected;
    RemoveMeter(meter);
}

bool CSwitchBoard::TestPryneConnection(const structMeterInfo& settings)
{
    auto connection = std::make_unique<CRs232Connection>();
    connection->Configure(static_cast<unsigned>(std::max<int64_t>(settings.port, 0)), settings.baudMask,
                          settings.parityMask, settings.dataBitsMask, settings.stopBitsMask);
    if (connection->Start() != kConnectionOk)
        return false;
    auto meter = CreatePryneMeter(std::move(connection),
                                  Rs232Description(settings.port, settings.baudMask, settings.dataBitsMask,
                                                   settings.parityMask, settings.stopBitsMask));
    if (!meter)
        return false;
    const bool result = meter->Connect() != 0;
    meter->Disconnect();
    return result;
}

std::unique_ptr<CMeter> CSwitchBoard::CreatePryneMeter(std::unique_ptr<IConnection>&& connection,
                                                       const structMeterInfo& info)
{
    if (!connection)
        return nullptr;
    auto meter = std::make_unique<CPryneMeter>(windows_, std::move(connection));
    // A USB meter keeps the description it starts with; the RS232 search gives its own.
    if (info.family == 2)
        meter->SetInfo(info);
    return meter;
}

void CSwitchBoard::SendPryneUartSetting(CMeter* meter)
{
    auto* pryne = dynamic_cast<CPryneMeter*>(meter);
    if (!pryne)
        return;
    Message show(MainFrameMsg::WM_UART_SETTING_READ, meter->MeterId(), 0,
                 Payload(std::make_unique<PryneUartSetting>(pryne->UartSetting())));
    windows_.Send(MainWindow(), show);
}

void CSwitchBoard::OnWriteConfig(Message& message)
{
    auto record = message.payload.Take<PryneConfiguration>();
    if (!record)
        return;
    const int64_t id = message.w;
    const MeterPtr meter = MeterById(id);
    int64_t code = 0;
    if (boardState_.load() != kIdle) {
        code = MakeIdCodeWord(id, boardState_.load());
    } else if (!meter || !meter->MeterWindow()) {
        code = MakeIdCodeWord(id, 3);
    } else if (meter->Ready() && meter->Owner() == 0) {
        // A meter reserved by a window is busy for it, as one that is not ready.
        meter->Post(Message(MeterMsg::WM_METER_WRITE_CONFIG, static_cast<int64_t>(Thread()), 0,
                            Payload(std::move(record))));
        return;
    } else {
        code = MakeIdCodeWord(id, 6);
    }
    const WindowHandle window = record->window;
    PostToWindow(window, Message(MeterWindowMsg::WM_CONFIG_WRITTEN, code, 0, Payload(std::move(record))));
}
