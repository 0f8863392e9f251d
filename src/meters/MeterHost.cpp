/*
 * Connects the switchboard to the user interface's loop by registering one main frame window and
 * one window per identified meter, and handling what arrives there. A search runs from FindMeters
 * through scan state messages, which keep searching_, lastBoardState_ and meterList_ current, to
 * WM_METER_IDENTIFIED, which creates the meter's window and announces it to the switchboard.
 * Measuring and serial-setting requests go out as posted messages, and their answers come back to
 * these windows. The window maps are guarded by windowsMutex_ because titles arrive on the
 * switchboard's thread; observers are called without that lock.
 */
#include "meters/MeterHost.h"

#include "meters/MeasureRequest.h"
#include "meters/PryneRecords.h"
#include "meters/SwitchBoard.h"
#include "runtime/MessageThread.h"
#include "runtime/UiLoop.h"
#include "runtime/WindowRegistry.h"

MeterHost::MeterHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board)
    : loop_(loop), windows_(windows), board_(board)
{
}

MeterHost::~MeterHost()
{
    // The hook captures this object, so it is withdrawn before the host's members are destroyed.
    board_.SetWindowTitleHook(nullptr);
    Stop();
}

void MeterHost::SetObserver(Observer observer)
{
    observer_ = std::move(observer);
}

bool MeterHost::Start()
{
    // Each step checks whether it is already done, so Start can be repeated. If the switchboard
    // fails to start, the main window stays registered and a later call takes up from there.
    if (!mainWindow_) {
        mainWindow_ = windows_.Register([this](Message& message) { return OnMainFrameMessage(message); });
        board_.SetMainWindow(mainWindow_);
        board_.SetWindowTitleHook([this](WindowHandle window, const std::u16string& title) {
            // Called on the switchboard's thread; the title belongs to the loop's side.
            SetTitle(window, title);
        });
    }
    if (!board_.Running() && !board_.Start())
        return false;
    if (tickTimer_ == 0)
        tickTimer_ = loop_.StartTimer(kTickInterval, true,
                                      [this] { board_.Post(Message(SwitchboardMsg::WM_SB_TICK, 0, 0)); });
    return true;
}

void MeterHost::Stop()
{
    // Stopping twice does no harm, as happens when the destructor follows an explicit Stop: the
    // timer number and window handle are reset once released. The switchboard's thread is left
    // running.
    StopPortTestTimers();
    if (tickTimer_ != 0) {
        loop_.StopTimer(tickTimer_);
        tickTimer_ = 0;
    }
    CloseAllMeterWindows();
    if (mainWindow_) {
        windows_.Unregister(mainWindow_);
        mainWindow_ = WindowHandle();
    }
}

bool MeterHost::FindMeters()
{
    const SearchOptions options = board_.GetSearchOptions();
    if (!options.searchRs232 && !options.searchUsb)
        return false;
    // A running search holds the meter list: clearing it now would wait for the very ticks
    // that end the search.
    if (searching_ || board_.SearchRunning())
        return false;
    // Set before the switchboard has reported anything, so that a second call is refused and
    // SearchFinished cannot take the idle state of the previous search for the end of this one.
    searching_ = true;
    board_.ClearMeters();
    CloseAllMeterWindows();
    return board_.Post(Message(SwitchboardMsg::WM_SB_FIND_METERS, 0, mainWindow_.Word()));
}

bool MeterHost::SearchFinished() const
{
    // Both views must agree: the host's own, which lags until the message is handled, and the
    // switchboard's current one. If the board is already idle but its scan state is still queued,
    // searching_ holds the answer at false until the message has been processed.
    return !searching_ && lastBoardState_ == CSwitchBoard::kIdle && !board_.SearchRunning() &&
           board_.BoardState() == CSwitchBoard::kIdle;
}

WindowHandle MeterHost::MeterWindowOf(int64_t meterId) const
{
    std::lock_guard guard(windowsMutex_);
    const auto it = windowById_.find(meterId);
    return it == windowById_.end() ? WindowHandle() : it->second;
}

std::u16string MeterHost::WindowTitle(WindowHandle window) const
{
    std::lock_guard guard(windowsMutex_);
    const auto it = meterWindows_.find(window.Id());
    return it == meterWindows_.end() ? std::u16string() : it->second.title;
}

void MeterHost::SetTitle(WindowHandle window, const std::u16string& title)
{
    {
        // The lock covers only the map change and is released before the task is posted.
        std::lock_guard guard(windowsMutex_);
        const auto it = meterWindows_.find(window.Id());
        if (it == meterWindows_.end())
            return;
        it->second.title = title;
    }
    // The observer belongs to the loop's thread; the task is dropped if the host went first.
    loop_.Post([this, alive = std::weak_ptr<int>(alive_), window, title] {
        // The host must be known to exist before observer_ is read, since that is one of its
        // members.
        if (alive.lock() && observer_.windowTitle)
            observer_.windowTitle(window, title);
    });
}

int64_t MeterHost::OnMainFrameMessage(Message& message)
{
    switch (message.id.As<MainFrameMsg>()) {
    case MainFrameMsg::WM_SCAN_STATE: {
        lastBoardState_ = message.w;
        const MeterInfoSnapshot list = message.payload.Shared<MeterInfoList>();
        // Only these two states change searching_; any other value is just recorded in
        // lastBoardState_ and passed on.
        if (message.w == CSwitchBoard::kSearching) {
            searching_ = true;
        } else if (message.w == CSwitchBoard::kIdle) {
            searching_ = false;
            // An idle report without a list keeps the previous one, whereas WM_METER_LIST replaces
            // it even with null.
            if (list)
                meterList_ = list;
        }
        if (observer_.scanState)
            observer_.scanState(message.w, list);
        return 0;
    }
    case MainFrameMsg::WM_METER_LIST: {
        lastBoardState_ = message.w;
        meterList_ = message.payload.Shared<MeterInfoList>();
        if (meterList_)
            for (const structMeterInfo& info : *meterList_)
                ShowInfoInWindow(info);
        if (observer_.meterList)
            observer_.meterList(message.w, meterList_);
        return 0;
    }
    case MainFrameMsg::WM_METER_IDENTIFIED:
        OnMeterIdentified(message.w, message.l);
        return 0;
    case MainFrameMsg::WM_UART_SETTING_READ:
        OnUartSetting(message, false);
        return 0;
    case MainFrameMsg::WM_UART_SETTING_WRITTEN:
        OnUartSetting(message, true);
        return 0;
    case MainFrameMsg::WM_SHOW_METER_WINDOW:
        OnShowMeterWindow(message);
        if (observer_.mainFrameMessage)
            observer_.mainFrameMessage(message);
        return 0;
    case MainFrameMsg::WM_CONFIG_RESULT:
        if (observer_.mainFrameMessage)
            observer_.mainFrameMessage(message);
        OnConfigResult(message.l);
        return 0;
    case MainFrameMsg::WM_TEST_CONNECTION_RESULT:
        if (observer_.mainFrameMessage)
            observer_.mainFrameMessage(message);
        OnTestConnectionResult(message.w != 0);
        return 0;
    case MainFrameMsg::WM_SB_TEST_CONNECTION:
        // The description stays owned by the message; a payload of another type, or none, starts
        // no test.
        if (const auto* tested = message.payload.Get<structMeterInfo>())
            TestConnection(*tested);
        return 0;
    default:
        if (Relay(message))
            return 0;
        if (observer_.mainFrameMessage)
            observer_.mainFrameMessage(message);
        return 0;
    }
}

void MeterHost::OnMeterIdentified(int64_t meterId, int64_t family)
{
    // A meter identified again gets a fresh window, and the old one goes first so that its timer
    // and map entries go with it.
    if (const WindowHandle old = MeterWindowOf(meterId))
        CloseMeterWindow(old);
    // The handler needs its own window's handle, which exists only once Register has returned. The
    // shared holder is captured empty and filled right afterwards.
    auto holder = std::make_shared<WindowHandle>();
    const WindowHandle window =
        windows_.Register([this, holder](Message& message) { return OnMeterWindowMessage(*holder, message); });
    *holder = window;
    {
        std::lock_guard guard(windowsMutex_);
        meterWindows_[window.Id()] = MeterWindow{meterId, family == 2 ? u"Tessivar USB Meter: " + std::u16string() : u" RS232", 0};
        if (family == 2) {
            // Only family 2 shows its id in the title: id 1234 appends "1234". Decimal digits and
            // a minus sign are plain ASCII, so widening them one by one gives valid UTF-16.
            const std::string id = std::to_string(meterId);
            meterWindows_[window.Id()].title += std::u16string(id.begin(), id.end());
        }
        windowById_[meterId] = window;
    }
    if (observer_.meterWindowCreated)
        observer_.meterWindowCreated(meterId, family, window);
    // Announced last, when the map entry exists: OnMeterWindowMessage drops messages for a window
    // it cannot find there.
    board_.Post(Message(SwitchboardMsg::WM_SB_METER_WINDOW, window.Word(), meterId));
}

int64_t MeterHost::OnMeterWindowMessage(WindowHandle window, Message& message)
{
    int64_t meterId = -1;
    {
        // The id is copied out and the lock released before any observer runs. An observer may
        // call MeterWindowOf or WindowTitle, which take the same non-recursive mutex and would
        // deadlock.
        std::lock_guard guard(windowsMutex_);
        const auto it = meterWindows_.find(window.Id());
        if (it == meterWindows_.end())
            return 0;
        meterId = it->second.meterId;
    }
    switch (message.id.As<MeterWindowMsg>()) {
    case MeterWindowMsg::WM_METER_DELAY_START: {
        const auto meterThread = static_cast<ThreadId>(message.w);
        // A negative duration counts as 0, so -5 ends the delay at the loop's next chance, while
        // 1500 waits 1500 ms.
        const auto ms = std::chrono::milliseconds(message.l > 0 ? message.l : 0);
        // The callback captures only the thread's id, so it depends on neither the host nor the
        // meter object.
        const uint64_t timer = loop_.StartTimer(ms, false, [meterThread] {
            PostThreadMessage(meterThread, Message(MeterMsg::WM_METER_DELAY_END, 0, 0));
        });
        std::lock_guard guard(windowsMutex_);
        // Remembered so that CloseMeterWindow can stop a timer still running.
        meterWindows_[window.Id()].delayTimer = timer;
        break;
    }
    case MeterWindowMsg::WM_CLOSE_METER_WINDOW:
        if (observer_.meterWindowMessage)
            observer_.meterWindowMessage(meterId, message);
        // The observer has been told first, because closing removes the entry that ties this
        // window to its meter.
        CloseMeterWindow(window);
        return 0;
    default:
        break;
    }
    if (observer_.meterWindowMessage)
        observer_.meterWindowMessage(meterId, message);
    // A successful result sent (not posted) to this window goes back to the meter, which
    // still owes the requester its reply: leave that payload where it is.
    return 0;
}

void MeterHost::OnUartSetting(Message& message, bool written)
{
    const int64_t meterId = message.w;
    if (const auto* record = message.payload.Get<PryneUartSetting>()) {
        // The meter window shows the setting (a send: it has shown it when this returns).
        if (const WindowHandle window = MeterWindowOf(meterId)) {
            // The window gets a copy, as the original record must remain in the message for the
            // observer below.
            Message show(MeterWindowMsg::WM_SHOW_UART_SETTING, 0, 0,
                         Payload(std::make_unique<PryneUartSetting>(*record)));
            windows_.Send(window, show);
        }
    }
    if (observer_.mainFrameMessage)
        observer_.mainFrameMessage(message);
    board_.Post(Message(written ? SwitchboardMsg::WM_SB_RELEASE_BY_ID_2 : SwitchboardMsg::WM_SB_RELEASE_BY_ID,
                        meterId, 0));
    // Queued behind the release, so the meter is let go before it is asked again. The answer
    // arrives as a read, with written false, so the read-back happens once and does not repeat
    // itself.
    if (written)
        ReadUartSetting(meterId);
}

bool MeterHost::ReadUartSetting(int64_t meterId)
{
    return mainWindow_ && board_.Post(Message(SwitchboardMsg::WM_SB_READ_UART, meterId, mainWindow_.Word()));
}

bool MeterHost::WriteUartSetting(int64_t meterId, char16_t setting)
{
    // The setting fills the low 16 bits and the meter id the bits above: meter 5 with setting 0x41
    // gives 0x50041.
    return mainWindow_ && board_.Post(Message(SwitchboardMsg::WM_SB_WRITE_UART,
                                              MakeIdCodeWord(meterId, setting), mainWindow_.Word()));
}

void MeterHost::CloseMeterWindow(WindowHandle window)
{
    uint64_t timer = 0;
    {
        std::lock_guard guard(windowsMutex_);
        const auto it = meterWindows_.find(window.Id());
        if (it == meterWindows_.end())
            return;
        timer = it->second.delayTimer;
        const auto byId = windowById_.find(it->second.meterId);
        // The entry is removed only if it still names this window, so closing an older window
        // cannot hide a newer one of the same meter.
        if (byId != windowById_.end() && byId->second == window)
            windowById_.erase(byId);
        meterWindows_.erase(it);
    }
    // The entry is gone by now, so a second close of the same window returns early and neither the
    // timer nor the window is released twice.
    if (timer != 0)
        loop_.StopTimer(timer);
    windows_.Unregister(window);
}

void MeterHost::CloseAllMeterWindows()
{
    // Handles are collected first because CloseMeterWindow takes the mutex itself and erases from
    // the map this loop walks through.
    std::vector<WindowHandle> all;
    {
        std::lock_guard guard(windowsMutex_);
        for (const auto& [id, window] : windowById_)
            all.push_back(window);
    }
    for (const WindowHandle& window : all)
        CloseMeterWindow(window);
}

bool MeterHost::MeasureFromMeterWindow(int64_t meterId, int64_t command, bool longPeriod)
{
    return MeasureFromMeterWindow(meterId, command, longPeriod ? 14500 : 1500, 0);
}

bool MeterHost::MeasureFromMeterWindow(int64_t meterId, int64_t command, int64_t durationMs, int64_t auxB)
{
    const WindowHandle window = MeterWindowOf(meterId);
    if (!window)
        return false;
    auto request = std::make_unique<MeasureRequest>();
    // The meter's own window is the requester, so the reply comes back to it; without a window
    // there is nobody to answer and the call is refused above.
    request->requester = window;
    request->command = command;
    request->durationMs = durationMs;
    request->repeatCount = 1;
    request->auxA = -1;
    request->auxB = auxB;
    request->result = -1;
    return board_.Post(Message(SwitchboardMsg::WM_SB_MEASURE_BY_ID, meterId, 0, Payload(std::move(request))));
}
