// The switchboard's routing: measuring jobs and delays, jobs from meter windows, RS232
// settings, configuration results, meter windows, reservations and listeners, status polls.
#include "core/MeterTexts.h"
#include "meters/MeasureRequest.h"
#include "meters/Meter.h"
#include "meters/SwitchBoard.h"
#include "runtime/StopWait.h"
#include "runtime/WindowRegistry.h"

#include <chrono>

void CSwitchBoard::OnMeasure(Message& message, bool delay)
{
    auto request = message.payload.Take<MeasureRequest>();
    if (!request || message.w < 0)
        return;
    const WindowHandle requester = request->requester;
    const MeterPtr meter = MeterAt(message.w);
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
    const MeterPtr meter = MeterById(id);
    if (boardState_.load() != kIdle) {
        code = MakeIdCodeWord(id, boardState_.load());
    } else if (!meter || !meter->MeterWindow()) {
        code = MakeIdCodeWord(id, 3);
    } else if (meter->Family() == 2 && meter->Owner() != 0 &&
               meter->Owner() != static_cast<int64_t>(request->requester.Word())) {
        // A reserved multi-frequency meter works for its holder alone, as one that is not ready.
        code = 24;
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
    const MeterPtr meter = MeterById(id);
    if (boardState_.load() != kIdle) {
        PostToWindow(window, Message(MeterWindowMsg::WM_METER_BUSY, MakeIdCodeWord(id, boardState_.load()), 0));
        return;
    }
    // Reserving the meter for the window is part of the check: a meter held by someone else
    // (a report view, another window) is refused as one that is not ready.
    if (!meter || !meter->Ready() ||
        !(meter->Owner() == window.Word() || meter->ChangeOwnerIf(0, window.Word()))) {
        PostToWindow(window, Message(MeterWindowMsg::WM_METER_BUSY, MakeIdCodeWord(id, 1), 0));
        return;
    }
    meter->Post(Message(MeterMsg::WM_METER_ATTACH, CMeter::kOwnerAlreadySet, message.l));
    if (!SleepUnlessStopped(thread_.StopToken(), std::chrono::milliseconds(100)))
        return; // the switchboard is ending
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
    const MeterPtr meter = MeterAt(message.w);
    if (boardState_.load() != kIdle || !meter)
        return;
    const structMeterInfo info = meter->GetInfo();
    Message show(MainFrameMsg::WM_SHOW_METER_WINDOW, info.meterId, 0,
                 Payload(std::make_unique<structMeterInfo>(info)));
    windows_.Send(MainWindow(), show);
    if (info.family == 2)
        SendPryneUartSetting(meter.get());
}

void CSwitchBoard::OnReserve(const Message& message, bool reserve)
{
    const MeterPtr meter = MeterAt(message.w);
    if (!meter || message.l == 0)
        return;
    // The owner changes here, in one step with its check, so two reservations cannot both
    // succeed; the meter's thread then tells its window.
    const int64_t window = message.l;
    if (reserve && meter->ChangeOwnerIf(0, window))
        meter->Post(Message(MeterMsg::WM_METER_ATTACH, CMeter::kOwnerAlreadySet, message.l));
    else if (!reserve && meter->ChangeOwnerIf(window, 0))
        meter->Post(Message(MeterMsg::WM_METER_DETACH, CMeter::kOwnerAlreadySet, 0));
}

void CSwitchBoard::OnReleaseById(const Message& message)
{
    // Releases what an RS232-setting request reserved (for the main frame, or a meter window
    // that asked itself); a meter that a report view holds stays with it, even when showing
    // the meter's window passes its RS232 setting through the main frame.
    const MeterPtr meter = MeterById(message.w);
    if (!meter)
        return;
    const int64_t owner = meter->Owner();
    if (owner != 0 && (owner == MainWindow().Word() || owner == meter->MeterWindow().Word()) &&
        meter->ChangeOwnerIf(owner, 0))
        meter->Post(Message(MeterMsg::WM_METER_DETACH, CMeter::kOwnerAlreadySet, 0));
}

void CSwitchBoard::OnMeterWindow(const Message& message)
{
    const MeterPtr meter = MeterById(message.l);
    if (!meter)
        return;
    const WindowHandle window = WindowHandle::FromWord(message.w);
    meter->SetMeterWindow(window);
    meter->SetOwner(0); // the new meter is free now
    meter->Post(Message(MeterMsg::WM_METER_DETACH, CMeter::kOwnerAlreadySet, 0));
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
        if (meter->Ready() && meter->QueueBoardPoll() &&
            !meter->Post(Message(MeterMsg::WM_METER_POLL, static_cast<int64_t>(Thread()), 0)))
            meter->BoardPollNotQueued();
}
