/*
 * Holds the meter list, the listeners and the search settings, and hands each message that arrives
 * on the switchboard thread to its handler. The user interface calls in directly from its own
 * thread, so listMutex_ guards the list and the listeners, and optionsMutex_ guards the settings.
 * Lookups return shared pointers or copies, which stay usable after the lock is gone. Meters leave
 * the list under the lock but are shut down after it is released. Meter descriptions go out as a
 * shared list, with the owners refreshed at the moment of sending.
 */
#include "meters/SwitchBoard.h"

#include "link/Rs232.h"
#include "meters/MeasureRequest.h"
#include "meters/Meter.h"
#include "runtime/WindowRegistry.h"

#include <algorithm>
#include <chrono>
#include <thread>

CSwitchBoard::CSwitchBoard(WindowRegistry& windows)
    : windows_(windows), thread_("SwitchBoard"), meterInfos_(std::make_shared<const MeterInfoList>())
{
}

CSwitchBoard::~CSwitchBoard()
{
    ExitInstance();
}

void CSwitchBoard::SetUsbBackend(std::shared_ptr<UsbBackend> backend)
{
    std::lock_guard guard(optionsMutex_);
    usbBackend_ = std::move(backend);
}

std::shared_ptr<UsbBackend> CSwitchBoard::GetUsbBackend() const
{
    std::lock_guard guard(optionsMutex_);
    return usbBackend_;
}

void CSwitchBoard::SetWindowTitleHook(std::function<void(WindowHandle, const std::u16string&)> hook)
{
    std::lock_guard guard(optionsMutex_);
    titleHook_ = std::move(hook);
}

bool CSwitchBoard::Start()
{
    return thread_.Start([this](Message& message) { Handle(message); },
                         [this] { searchRunning_.store(false); }); // a search cut short by the end
}

bool CSwitchBoard::Post(Message message)
{
    return thread_.Post(std::move(message));
}

void CSwitchBoard::ExitInstance()
{
    // The order matters: once the thread has joined, no handler can add a meter or work on one, so
    // the list can be emptied, and the USB manager goes only after the meters.
    thread_.RequestStop();
    thread_.Join();
    ClearMeters();
    DestroyUsbManager();
}

void CSwitchBoard::SetSearchOptions(const SearchOptions& options)
{
    std::lock_guard guard(optionsMutex_);
    options_ = options;
}

SearchOptions CSwitchBoard::GetSearchOptions() const
{
    std::lock_guard guard(optionsMutex_);
    return options_;
}

void CSwitchBoard::SetSavedPortSettings(std::vector<structMeterInfo> settings)
{
    std::lock_guard guard(optionsMutex_);
    savedPortSettings_ = std::move(settings);
}

std::vector<structMeterInfo> CSwitchBoard::SavedPortSettings() const
{
    std::lock_guard guard(optionsMutex_);
    return savedPortSettings_;
}

std::optional<structMeterInfo> CSwitchBoard::FindSavedPortSettings(int64_t port) const
{
    std::lock_guard guard(optionsMutex_);
    // Only RS232 entries (link 0) count, and the first one for the port wins.
    for (const structMeterInfo& entry : savedPortSettings_)
        if (entry.link == 0 && entry.port == port)
            return entry;
    return std::nullopt;
}

std::optional<structMeterInfo> CSwitchBoard::FindMeterOnPort(int64_t port) const
{
    std::lock_guard guard(listMutex_);
    std::optional<structMeterInfo> found;
    // The loop runs to the end on purpose: with two RS232 meters on one port, the later one in the
    // list is returned.
    for (const auto& meter : meters_) {
        structMeterInfo info = meter->GetInfo();
        if (info.link == 0 && info.port == port)
            found = std::move(info);
    }
    return found;
}

void CSwitchBoard::ShutDownMeter(CMeter& meter)
{
    // A connected meter is disconnected first and given 20 ms before its shutdown; one that is not
    // connected goes straight to Shutdown.
    if (meter.IsConnected()) {
        meter.Disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    meter.Shutdown();
}

void CSwitchBoard::ClearMeters()
{
    // The list is swapped out under the lock and the meters are shut down outside it, so other
    // threads don't wait for the shutdowns. A handler that still holds a MeterPtr keeps its meter
    // object alive past this point.
    MeterList gone;
    {
        std::lock_guard guard(listMutex_);
        gone.swap(meters_);
        meterInfos_ = std::make_shared<const MeterInfoList>();
    }
    for (auto& meter : gone)
        ShutDownMeter(*meter);
}

void CSwitchBoard::DetachAll()
{
    std::lock_guard guard(listMutex_);
    for (const auto& meter : meters_) {
        // The owner is cleared here at once; the message, marked kOwnerAlreadySet, leaves the
        // meter's thread only the rest of the detaching.
        meter->SetOwner(0);
        meter->Post(Message(MeterMsg::WM_METER_ATTACH, CMeter::kOwnerAlreadySet, 0));
    }
}

// Polls the meter up to 20 times, 250 ms apart, so it can block its caller for about 5 s. Waiting
// goes on while bit 0x20 of the status is set, and the result is true only for status 0: 0x21
// waits for another round, while 0x01 ends the wait with false.
bool CSwitchBoard::WaitMeterSettled(int64_t index)
{
    if (boardState_.load() != kIdle)
        return false;
    int64_t status = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        {
            std::lock_guard guard(listMutex_);
            if (index < 0 || static_cast<size_t>(index) >= meters_.size())
                return false;
            CMeter& meter = *meters_[static_cast<size_t>(index)];
            meter.Post(Message(MeterMsg::WM_METER_POLL, 0, meter.MeterWindow().Word()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::lock_guard guard(listMutex_);
        // The lock was free during the sleep, so the list may have shrunk and the index has to be
        // checked again.
        if (static_cast<size_t>(index) >= meters_.size())
            return false;
        status = meters_[static_cast<size_t>(index)]->Status();
        if ((status & 0x20) == 0)
            break;
    }
    return status == 0;
}

BoardSnapshot CSwitchBoard::Snapshot() const
{
    BoardSnapshot snapshot;
    std::lock_guard guard(listMutex_);
    snapshot.boardState = boardState_.load();
    for (const auto& meter : meters_)
        snapshot.meters.push_back(meter->GetInfo());
    return snapshot;
}

bool CSwitchBoard::IsMeterUsable(int64_t index) const
{
    // The answer holds only for the moment of the snapshot; another window can reserve the meter
    // right after it.
    const BoardSnapshot snapshot = Snapshot();
    return snapshot.boardState == kIdle && index >= 0 &&
           static_cast<size_t>(index) < snapshot.meters.size() &&
           snapshot.meters[static_cast<size_t>(index)].owner == 0;
}

std::vector<WindowHandle> CSwitchBoard::Listeners() const
{
    std::lock_guard guard(listMutex_);
    return listeners_;
}

bool CSwitchBoard::PortExists(int64_t port)
{
    // The sign is tested before the cast, which would turn a negative port into a huge one.
    return port > 0 && RS232::PortExists(static_cast<unsigned>(port));
}

void CSwitchBoard::Handle(Message& message)
{
    switch (message.id.As<SwitchboardMsg>()) {
    case SwitchboardMsg::WM_SB_FIND_METERS: OnFindMeters(message); break;
    case SwitchboardMsg::WM_SB_MEASURE: OnMeasure(message, false); break;
    // A delay shares OnMeasure, but the flag makes it skip the owner check that a measurement goes
    // through.
    case SwitchboardMsg::WM_SB_DELAY: OnMeasure(message, true); break;
    case SwitchboardMsg::WM_SB_SHOW_METER_WINDOW:
    case SwitchboardMsg::WM_SB_METER_MENU: OnShowMeterWindow(message); break;
    case SwitchboardMsg::WM_SB_SET_PORT_SETTINGS: OnSetPortSettings(message); break;
    case SwitchboardMsg::WM_SB_TEST_CONNECTION: OnTestConnection(message); break;
    case SwitchboardMsg::WM_SB_GET_METER_LIST: OnRegisterListener(message, true); break;
    case SwitchboardMsg::WM_SB_REGISTER_VIEW: OnRegisterListener(message, false); break;
    case SwitchboardMsg::WM_SB_MEASURE_BY_ID: OnMeasureById(message); break;
    case SwitchboardMsg::WM_SB_WRITE_CONFIG: OnWriteConfig(message); break;
    case SwitchboardMsg::WM_SB_READ_UART: OnReadWriteUart(message, false); break;
    case SwitchboardMsg::WM_SB_WRITE_UART: OnReadWriteUart(message, true); break;
    case SwitchboardMsg::WM_SB_USB_DEVICE: OnUsbDevice(message); break;
    case SwitchboardMsg::WM_SB_METER_STARTED: OnMeterStarted(message); break;
    case SwitchboardMsg::WM_SB_METER_STATUS: OnMeterStatus(message); break;
    case SwitchboardMsg::WM_SB_CONFIG_RESULT: OnConfigResult(message); break;
    case SwitchboardMsg::WM_SB_RELEASE_BY_ID:
    case SwitchboardMsg::WM_SB_RELEASE_BY_ID_2: OnReleaseById(message); break;
    case SwitchboardMsg::WM_SB_METER_WINDOW: OnMeterWindow(message); break;
    case SwitchboardMsg::WM_SB_RESERVE_METER: OnReserve(message, true); break;
    case SwitchboardMsg::WM_SB_RELEASE_METER: OnReserve(message, false); break;
    case SwitchboardMsg::WM_SB_TICK: OnTick(); break;
    }
}

void CSwitchBoard::AddListener(WindowHandle window)
{
    if (!window)
        return;
    std::lock_guard guard(listMutex_);
    // A window that registers twice is kept once, so it gets each broadcast once.
    if (std::find(listeners_.begin(), listeners_.end(), window) == listeners_.end())
        listeners_.push_back(window);
}

void CSwitchBoard::Broadcast(Msg id, int64_t w, bool withList)
{
    if (id == Msg(ReportViewMsg::WM_METER_LIST))
        listBroadcastMade_ = true;
    // CurrentInfos locks listMutex_ itself, so it must run before the guard below; calling it
    // under that guard would deadlock.
    const MeterInfoSnapshot list = withList ? CurrentInfos() : nullptr;
    std::lock_guard guard(listMutex_);
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        // Every listener gets its own payload, but all of them share the one list.
        Payload payload = list ? Payload(list) : Payload();
        if (windows_.Post(*it, Message(id, w, 0, std::move(payload))))
            ++it;
        else
            it = listeners_.erase(it); // the window no longer exists
    }
}

void CSwitchBoard::PostToWindow(WindowHandle window, Message message)
{
    if (window)
        windows_.Post(window, std::move(message));
}

void CSwitchBoard::RebuildMeterInfos()
{
    // A fresh list replaces the old one instead of changing it, because messages already sent may
    // still share the old one.
    auto infos = std::make_shared<MeterInfoList>();
    std::lock_guard guard(listMutex_);
    for (const auto& meter : meters_)
        infos->push_back(meter->GetInfo());
    meterInfos_ = std::move(infos);
}

MeterInfoSnapshot CSwitchBoard::CurrentInfos() const
{
    // The entries are rebuilt only at searches and status changes, but reservations come and
    // go between them: a list sent now shows who holds each meter now, so a meter that a run
    // holds reads "(In use)" in another report's Meter Selection.
    std::lock_guard guard(listMutex_);
    if (!meterInfos_)
        return meterInfos_;
    // Works on a copy, since the stored list is shared and const. An entry whose meter has left
    // the list keeps its stored owner.
    auto infos = std::make_shared<MeterInfoList>(*meterInfos_);
    for (structMeterInfo& info : *infos)
        for (const auto& meter : meters_)
            if (meter->MeterId() == info.meterId) {
                info.owner = meter->Owner();
                break;
            }
    return infos;
}

CSwitchBoard::MeterPtr CSwitchBoard::MeterAt(int64_t index) const
{
    std::lock_guard guard(listMutex_);
    if (index < 0 || static_cast<size_t>(index) >= meters_.size())
        return nullptr;
    // The shared pointer keeps the meter alive even if the list is cleared while the caller uses
    // it; the index itself may by then mean another meter.
    return meters_[static_cast<size_t>(index)];
}

CSwitchBoard::MeterPtr CSwitchBoard::MeterById(int64_t id) const
{
    std::lock_guard guard(listMutex_);
    for (const auto& meter : meters_)
        if (meter->MeterId() == id)
            return meter;
    return nullptr;
}

void CSwitchBoard::AppendMeter(std::unique_ptr<CMeter> meter)
{
    // Only the list of meters changes here; meterInfos_ stays as it was until RebuildMeterInfos
    // runs.
    std::lock_guard guard(listMutex_);
    meters_.push_back(std::move(meter));
}

void CSwitchBoard::RemoveMeter(CMeter* meter)
{
    MeterPtr gone;
    {
        std::lock_guard guard(listMutex_);
        // The pointer is only compared, not followed, so a meter that ClearMeters has already
        // taken out is simply not found and isn't shut down a second time.
        auto it = std::find_if(meters_.begin(), meters_.end(),
                               [meter](const auto& m) { return m.get() == meter; });
        if (it == meters_.end())
            return;
        gone = std::move(*it);
        meters_.erase(it);
    }
    // Runs after the lock is released, as a shutdown may take a while; `gone` holds the meter
    // until it is done.
    ShutDownMeter(*gone);
}
