// The switchboard's routing: measuring jobs and delays, jobs from meter windows, RS232
// settings, configuration results, meter windows, reservations and listeners, status polls.
#include "core/MeterTexts.h"
#include "meters/MeasureRequest.h"
#include "meters/Meter.h"
#include "meters/SwitchBoard.h"
#include "runtime/WindowRegistry.h"

#include <chrono>
#include <thread>

void CSwitchBoard::OnMeasure(Message& message, bool delay)
{
    auto request = message.payload.Take<MeasureRequest>();
    if (!request || message.w < 0)
        return;
    const WindowHandle requester = request->requester;
    CMeter* meter = MeterAt(message.w);
    if (boardState_.load() != kIdle || !meter) {
        // Busy board or bad index: the requester learns the board state; the request ends here.
        PostToWindow(requester, Message(ReportViewMsg::WM_METER_REPLY, boardState_.load(), 0));
        return;
    }
    if (delay) {
        meter->Post(Message(MeterMsg::WM_METER_DELAY, 0, 0, Payload(std::move(request))));
        return;
    }
    const int64_t owner = meter->Owner();
    if (owner != 0 && owner != requester.Word())
        PostToWindow(requester, Message(ReportViewMsg::WM_METER_REPLY, 5, 0, Payload(std::move(request))));
    else
        meter->Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::move(request))));
    if (owner != requester.Word())
        PostToWindow(requester, Message(ReportViewMsg::WM_METER_INFO, 0, 0,
                                        Payload(std::make_unique<structMeterInfo>(meter->GetInfo()))));
}

void CSwitchBoard::OnMeasureById(Message& message)
{
    auto request = message.payload.Take<MeasureRequest>();
    if (!request)
        return;
    const int64_t id = message.w;
    int64_t code = 0;
    CMeter* meter = MeterById(id);
    if (boardState_.load() != kIdle) {
        code = MakeIdCodeWord(id, boardState_.load());
    } else if (!meter || !meter->MeterWindow()) {
        code = MakeIdCodeWord(id, 3);
    } else if (meter->Ready() && meter->Status() == 0) {
        meter->Post(Message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::move(request))));
        return;
    } else {
        code = !meter->Ready() ? 24 : 50 + meter->Status();
    }
    PostToWindow(request->requester, Message(MeterWindowMsg::WM_METER_DONE, code, 0));
}

void CSwitchBoard::OnReadWriteUart(const Message& message, bool write)
{
    const int64_t id = write ? HighWord(message.w) : message.w;
    const WindowHandle window = WindowHandle::FromWord(message.l);
    CMeter* meter = MeterById(id);
    if (boardState_.load() != kIdle) {
        PostToWindow(window, Message(MeterWindowMsg::WM_METER_BUSY, MakeIdCodeWord(id, boardState_.load()), 0));
        return;
    }
    if (!meter || !meter->Ready()) {
        PostToWindow(window, Message(MeterWindowMsg::WM_METER_BUSY, MakeIdCodeWord(id, 1), 0));
        return;
    }
    meter->Post(Message(MeterMsg::WM_METER_ATTACH, 0, message.l));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (write)
        meter->Post(Message(MeterMsg::WM_METER_WRITE_UART, LowWord(message.w), message.l));
    else
        meter->Post(Message(MeterMsg::WM_METER_READ_UART, static_cast<int64_t>(Thread()), message.l));
}

void CSwitchBoard::OnConfigResult(const Message& message)
{
    PostToWindow(MainWindow(), Message(MainFrameMsg::WM_CONFIG_RESULT, HighWord(message.w), message.l));
}

void CSwitchBoard::OnShowMeterWindow(const Message& message)
{
    structMeterInfo info;
    {
        std::lock_guard search(lock_);
        CMeter* meter = MeterAt(message.w);
        if (boardState_.load() != kIdle || !meter)
            return;
        info = meter->GetInfo();
    }
    Message show(MainFrameMsg::WM_SHOW_METER_WINDOW, info.meterId, 0,
                 Payload(std::make_unique<structMeterInfo>(info)));
    windows_.Send(MainWindow(), show);
    if (info.family == 2) {
        std::lock_guard search(lock_);
        if (CMeter* meter = MeterById(info.meterId))
            SendPryneUartSetting(meter);
    }
}

void CSwitchBoard::OnReserve(const Message& message, bool reserve)
{
    CMeter* meter = MeterAt(message.w);
    if (!meter)
        return;
    const int64_t owner = meter->Owner();
    if (reserve && owner == 0)
        meter->Post(Message(MeterMsg::WM_METER_ATTACH, 0, message.l));
    else if (!reserve && owner == message.l)
        meter->Post(Message(MeterMsg::WM_METER_DETACH, 0, 0));
}

void CSwitchBoard::OnReleaseById(const Message& message)
{
    if (CMeter* meter = MeterById(message.w))
        meter->Post(Message(MeterMsg::WM_METER_DETACH, 0, 0));
}

void CSwitchBoard::OnMeterWindow(const Message& message)
{
    CMeter* meter = MeterById(message.l);
    if (!meter)
        return;
    const WindowHandle window = WindowHandle::FromWord(message.w);
    meter->SetMeterWindow(window);
    meter->Post(Message(MeterMsg::WM_METER_DETACH, 0, 0));
    const structMeterInfo info = meter->GetInfo();
    std::function<void(WindowHandle, const std::u16string&)> hook;
    {
        std::lock_guard guard(optionsMutex_);
        hook = titleHook_;
    }
    if (info.link == 0 && hook)
        hook(window, MeterLabel(info.family, info.link, info.port, info.meterId));
}

void CSwitchBoard::OnRegisterListener(const Message& message, bool sendList)
{
    const WindowHandle window = WindowHandle::FromWord(message.l);
    if (!window)
        return;
    bool known = false;
    {
        std::lock_guard guard(listMutex_);
        for (const WindowHandle& listener : listeners_)
            known = known || listener == window;
    }
    if (sendList) {
        AddListener(window);
        PostToWindow(window, Message(ReportViewMsg::WM_METER_LIST, boardState_.load(), 0, Payload(CurrentInfos())));
    } else if (!known) {
        AddListener(window);
        PostToWindow(window, Message(ReportViewMsg::WM_SCAN_STATE, boardState_.load(), 0, Payload(CurrentInfos())));
    }
}

void CSwitchBoard::PollReadyMeters()
{
    std::lock_guard guard(listMutex_);
    for (const auto& meter : meters_)
        if (meter->Ready())
            meter->Post(Message(MeterMsg::WM_METER_POLL, static_cast<int64_t>(Thread()), 0));
}
