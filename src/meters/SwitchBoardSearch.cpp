// The switchboard's search: start, Ozzel port scan, identification answers, the tick, the end
// of a search, status updates, new port settings and the connection test.
#include "meters/Meter.h"
#include "meters/OzzelMeter.h"
#include "meters/SwitchBoard.h"
#include "runtime/WindowRegistry.h"

#include <algorithm>

// Runs a meter search from start to end, together with the requests that disturb it. StartSearch
// empties the list, lets the scans start meters and sets a countdown. The meters answer later
// through OnMeterStarted, which raises the reported counts or lowers the expected ones. OnTick
// compares the two and calls FinishSearch, which drops unidentified meters and announces the list.
// New port settings can end in a fresh search, and a connection test clears the meters first.
void CSwitchBoard::OnFindMeters(const Message& message)
{
    AddListener(WindowHandle::FromWord(message.l));
    StartSearch();
}

void CSwitchBoard::StartSearch()
{
    DetachAll();
    boardState_.store(kSearching);
    Broadcast(ReportViewMsg::WM_SCAN_STATE, kSearching, false);
    ClearMeters();
    searchRunning_.store(true); // until FinishSearch
    // Ids and counts restart before the scans below, which add to them; the first meter created
    // gets id 1.
    meterCount_ = 0;
    usbExpected_ = usbReported_ = rs232Expected_ = rs232Reported_ = usbAwaited_ = 0;
    searchCountdown_ = 0;

    const SearchOptions options = GetSearchOptions();
    if (options.searchRs232 && options.rs232Kind == 0)
        rs232Expected_ = OzzelPortScan();
    if (options.searchUsb)
        StartUsbSearch();
    // rs232Kind holds one value, so at most one of the two port scans runs and the sum never mixes
    // them.
    if (options.rs232Kind == 1)
        rs232Expected_ = static_cast<uint16_t>(rs232Expected_ + PrynePortScan());
    // The countdown is the longest wait, in ticks: OnTick takes one off each time and ends it
    // early once the counts match.
    searchCountdown_ = rs232Expected_ != 0 ? kRs232Countdown : kShortCountdown;
    if (rs232Expected_ == 0 && usbExpected_ == 0 && usbAwaited_ == 0) {
        // Nothing to wait for: the list (empty so far) is usable at once, while the countdown
        // still gives USB devices time to arrive.
        boardState_.store(kIdle);
        Broadcast(ReportViewMsg::WM_SCAN_STATE, kIdle, true);
    }
}

uint16_t CSwitchBoard::OzzelPortScan()
{
    const SearchOptions options = GetSearchOptions();
    uint16_t count = 0;
    for (int64_t port = 1; port <= kMaxPort; ++port) {
        // A portLimit of 0 tries every port from 1 to kMaxPort; a limit of 5 tries port 5 alone.
        if (options.portLimit != 0 && port != options.portLimit)
            continue;
        if (!PortExists(port))
            continue;
        auto meter = std::make_unique<COzzelMeter>(windows_);
        if (const auto saved = FindSavedPortSettings(port))
            meter->SetSerialMasks(saved->baudMask, saved->dataBitsMask, saved->parityMask, saved->stopBitsMask);
        // A meter that fails to start still uses up its id. With ports 1 and 3 present and port 1
        // failing, port 3 gets id 2 while the returned count is 1.
        meter->SetMeterId(++meterCount_);
        // The start message is posted only if the thread runs. It carries this switchboard's
        // thread, for the answer, and the port to try.
        const bool started = meter->StartThread() &&
                             meter->Post(Message(MeterMsg::WM_METER_START, static_cast<int64_t>(Thread()), port));
        if (started) {
            AppendMeter(std::move(meter));
            ++count;
        } else {
            meter->Shutdown();
        }
    }
    return count;
}

void CSwitchBoard::OnMeterStarted(const Message& message)
{
    // The shared pointer keeps the meter alive to the end of this method, even after RemoveMeter
    // has taken it off the list.
    const MeterPtr meter = MeterById(HighWord(message.w));
    if (!meter)
        return;
    switch (meter->Family()) {
    case 1:
        if (meter->Status() == 0) {
            PostToWindow(MainWindow(), Message(MainFrameMsg::WM_METER_IDENTIFIED, meter->MeterId(), 1));
            ++rs232Reported_;
        } else {
            // A port without a meter is no longer waited for: of three expected, one failure
            // leaves two, and two good answers then end the wait.
            if (rs232Expected_ > 0)
                --rs232Expected_;
            RemoveMeter(meter.get());
        }
        break;
    case 2:
        OnPryneStarted(meter.get(), message.l != 0);
        // OnPryneStarted has either given the meter its serial number id or removed it, so the
        // descriptions are rebuilt. During a countdown the broadcast is left to FinishSearch; a
        // USB meter plugged in later needs its own.
        RebuildMeterInfos();
        if (searchCountdown_ == 0)
            Broadcast(ReportViewMsg::WM_METER_LIST, kIdle, true);
        break;
    default:
        RemoveMeter(meter.get());
        break;
    }
}

void CSwitchBoard::OnTick()
{
    // Keeping the system awake while the program runs is left to the desktop session here:
    // a headless or GUI process on Linux has no portable request for it.
    if (searchCountdown_ != 0) {
        // An announced USB device that has not arrived yet holds the search open: with 2 of 2
        // RS232 answers in and usbAwaited_ at 1, the countdown goes on.
        if (rs232Reported_ == rs232Expected_ && usbReported_ == usbExpected_ && usbAwaited_ == 0)
            searchCountdown_ = 0;
        else
            --searchCountdown_;
        if (searchCountdown_ == 0)
            FinishSearch();
        return;
    }
    PollReadyMeters();
}

void CSwitchBoard::FinishSearch()
{
    // Each removal starts over with a fresh copy of the list, until a pass removes nothing. The
    // lock covers only the copy, so RemoveMeter is called without it.
    for (bool removed = true; removed;) {
        removed = false;
        MeterList list;
        {
            std::lock_guard guard(listMutex_);
            list = meters_;
        }
        for (const MeterPtr& meter : list) {
            const int64_t family = meter->Family();
            const int error = meter->LastError();
            // For family 2 these are the same two error values that OnPryneStarted accepts.
            const bool keep = (family == 1 && meter->Status() == 0) ||
                              (family == 2 && (error == -1 || error == 50));
            if (!keep) {
                RemoveMeter(meter.get());
                removed = true;
                break;
            }
        }
    }
    searchRunning_.store(false);
    // Rebuilt after the removals and before the broadcasts, so that listeners who then read the
    // list find the final one.
    RebuildMeterInfos();
    boardState_.store(kIdle);
    Broadcast(ReportViewMsg::WM_SCAN_STATE, kIdle, true);
    Broadcast(ReportViewMsg::WM_METER_LIST, kIdle, true);
}

void CSwitchBoard::OnMeterStatus(Message& message)
{
    auto copy = message.payload.Take<structMeterInfo>();
    if (!copy)
        return;
    const int64_t code = message.w;
    // The code counts only if the record has no status of its own: status 0 with code 10 becomes
    // 10, status 5 stays 5.
    if (copy->status == 0 && code != -1 && code != 24)
        copy->status = code;

    bool changed = false;
    {
        std::lock_guard guard(listMutex_);
        // The change is made on a copy that replaces the shared list, so a reader still holding
        // the old pointer sees it unchanged.
        auto infos = std::make_shared<MeterInfoList>(*meterInfos_);
        auto it = std::find_if(infos->begin(), infos->end(),
                               [&](const structMeterInfo& e) { return e.meterId == copy->meterId; });
        if (it == infos->end()) {
            infos->push_back(*copy);
        } else if (it->status == copy->status) {
            // A repeated status removes the entry if the meter's last error is one of these three.
            // A meter no longer listed leaves error at -1, and its entry stays.
            int error = -1;
            for (const auto& meter : meters_)
                if (meter->MeterId() == copy->meterId)
                    error = meter->LastError();
            if (error == 10 || error == 13 || error == 14) {
                infos->erase(it);
                changed = true;
            }
        } else {
            it->status = copy->status;
            changed = true;
        }
        meterInfos_ = std::move(infos);
    }
    switch (boardState_.load()) {
    case kIdle:
        if (changed || !listBroadcastMade_)
            Broadcast(ReportViewMsg::WM_METER_LIST, kIdle, true);
        break;
    case kBeforeFirstSearch:
        if (searchCountdown_ == 0)
            boardState_.store(kIdle);
        Broadcast(ReportViewMsg::WM_SCAN_STATE, kIdle, true);
        break;
    default:
        break;
    }
}

void CSwitchBoard::OnSetPortSettings(Message& message)
{
    auto request = message.payload.Take<structMeterInfo>();
    if (!request)
        return;
    const int64_t port = request->port;
    const MeterPtr meter = message.w != 0 ? MeterById(message.w) : nullptr;
    // Null for no meter and for one of another family; the description then comes from the saved
    // settings, if the port has any.
    const auto ozzel = std::dynamic_pointer_cast<COzzelMeter>(meter);

    structMeterInfo description;
    if (ozzel)
        description = ozzel->GetInfo();
    else if (const auto saved = FindSavedPortSettings(port))
        description = *saved;
    // Replaces the RS232 entry of the same port, or adds one, so that saving twice does not leave
    // two entries.
    auto store = [this](const structMeterInfo& entry) {
        std::lock_guard guard(optionsMutex_);
        auto it = std::find_if(savedPortSettings_.begin(), savedPortSettings_.end(),
                               [&](const structMeterInfo& e) { return e.link == 0 && e.port == entry.port; });
        if (it != savedPortSettings_.end())
            *it = entry;
        else
            savedPortSettings_.push_back(entry);
    };
    if (description.port == port) {
        description.baudMask = request->baudMask;
        description.dataBitsMask = request->dataBitsMask;
        description.parityMask = request->parityMask;
        description.stopBitsMask = request->stopBitsMask;
        store(description);
        // A known Ozzel meter on this port is tried in place with the new masks. If it answers, no
        // search is needed; otherwise the code falls through to a full one.
        if (ozzel) {
            ozzel->SetSerialMasks(request->baudMask, request->dataBitsMask, request->parityMask,
                                  request->stopBitsMask);
            boardState_.store(kSearching);
            Broadcast(ReportViewMsg::WM_SCAN_STATE, kSearching, false);
            if (ozzel->Identify(port)) {
                boardState_.store(kIdle);
                Broadcast(ReportViewMsg::WM_SCAN_STATE, kIdle, true);
                return;
            }
        }
    }
    // The new settings are stored before the search starts, so that its port scan uses them.
    structMeterInfo entry = *request;
    entry.link = 0;
    entry.status = structMeterInfo::kStatusNotIdentified;
    store(entry);
    StartSearch();
}

void CSwitchBoard::OnTestConnection(Message& message)
{
    auto settings = message.payload.Take<structMeterInfo>();
    if (!settings)
        return;
    DetachAll();
    ClearMeters();
    bool result = false;
    if (GetSearchOptions().rs232Kind == 1) {
        result = TestPryneConnection(*settings);
    } else {
        // The probe is local, has no thread and never joins the list; Identify runs right here,
        // and the port is let go before the answer is posted.
        COzzelMeter probe(windows_);
        probe.SetSerialMasks(settings->baudMask, settings->dataBitsMask, settings->parityMask,
                             settings->stopBitsMask);
        result = probe.Identify(settings->port);
        probe.Disconnect();
    }
    const WindowHandle answer = WindowHandle::FromWord(static_cast<int64_t>(settings->owner));
    if (windows_.Exists(answer))
        PostToWindow(answer, Message(MainFrameMsg::WM_TEST_CONNECTION_RESULT, result ? 1 : 0, 0));
}
