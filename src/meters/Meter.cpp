/*
 * Turns the messages queued for a meter's thread into calls of the family's virtual methods, and
 * handles delays and owner changes itself. StartThread gives the message thread two callbacks:
 * Handle for each message and OnExit for the end of the loop. A request travels as a message
 * payload, is owned by one holder at a time and goes back to its requester through Reply. Other
 * threads reach the state through atomics or, for info_, under infoMutex_, while pendingDelay_
 * belongs to the meter's thread alone.
 */
#include "meters/Meter.h"

#include "meters/MeasureRequest.h"
#include "runtime/WindowRegistry.h"

#include <exception>

CMeter::CMeter(WindowRegistry& windows, std::string threadName)
    : windows_(windows), thread_(std::move(threadName))
{
    // A new meter is reserved for nobody in particular until the switchboard releases it.
    info_.owner = 1;
}

// The family's part of the object is already destroyed here, so a family whose handlers use its
// own members must have stopped the thread in its own destructor.
CMeter::~CMeter()
{
    StopThread();
}

bool CMeter::StartThread()
{
    // Cleared before the start, because a short-lived thread may reach OnExit before Start
    // returns; clearing it afterwards would wipe out that report.
    threadEnded_.store(false);
    const bool started = thread_.Start([this](Message& message) { Handle(message); },
                                       [this] { OnExit(); });
    if (!started)
        threadEnded_.store(true);
    return started;
}

bool CMeter::Post(Message message)
{
    return thread_.Post(std::move(message));
}

void CMeter::StopThread()
{
    if (!thread_.Started() || thread_.Ended()) {
        thread_.RequestStop();
        return;
    }
    // The request must precede the join, which would otherwise wait for a loop nobody has told to
    // end. The meter's own thread must not come here, since it would wait for itself.
    thread_.RequestStop();
    thread_.Join();
}

void CMeter::OnExit()
{
    // Dropping a delay that never ended frees its request with the thread.
    pendingDelay_.reset();
    if (exitCode_.load() != 0)
        lastError_.store(kThreadFailed);
    else
        threadEnded_.store(true);
}

int CMeter::Shutdown()
{
    return 1;
}

structMeterInfo CMeter::GetInfo() const
{
    std::lock_guard guard(infoMutex_);
    return info_;
}

void CMeter::SetInfo(const structMeterInfo&) {}

bool CMeter::IsConnected() const
{
    return connected_.load();
}

int CMeter::ReadStatus()
{
    return 0;
}

int CMeter::Connect()
{
    return 0;
}

int CMeter::Disconnect()
{
    return 0;
}

void CMeter::SetMeterId(int64_t id)
{
    // The id is kept twice: the atomic serves MeterId without a lock, the copy in info_ travels
    // with GetInfo. The two change one after the other, so another thread may briefly see them
    // differ.
    meterId_.store(id);
    std::lock_guard guard(infoMutex_);
    info_.meterId = id;
}

int64_t CMeter::Family() const
{
    std::lock_guard guard(infoMutex_);
    return info_.family;
}

int64_t CMeter::Status() const
{
    std::lock_guard guard(infoMutex_);
    return info_.status;
}

int64_t CMeter::Owner() const
{
    std::lock_guard guard(infoMutex_);
    return static_cast<int64_t>(info_.owner);
}

int64_t CMeter::Port() const
{
    std::lock_guard guard(infoMutex_);
    return info_.port;
}

uintptr_t CMeter::DeviceKey() const
{
    std::lock_guard guard(infoMutex_);
    return info_.deviceKey;
}

bool CMeter::ChangeOwnerIf(int64_t expected, int64_t owner)
{
    // Test and change share one lock, so of two callers expecting owner 1 and setting 7 and 8, the
    // first gets true and the second finds 7 and gets false.
    std::lock_guard guard(infoMutex_);
    if (static_cast<int64_t>(info_.owner) != expected)
        return false;
    info_.owner = static_cast<uint64_t>(owner);
    return true;
}

void CMeter::SetOwner(int64_t owner)
{
    std::lock_guard guard(infoMutex_);
    info_.owner = static_cast<uint64_t>(owner);
}

void CMeter::SetSerialMasks(uint32_t baud, uint16_t dataBits, uint16_t parity, uint16_t stopBits)
{
    std::lock_guard guard(infoMutex_);
    info_.baudMask = baud;
    info_.dataBitsMask = dataBits;
    info_.parityMask = parity;
    info_.stopBitsMask = stopBits;
}

void CMeter::Handle(Message& message)
{
    try {
        switch (message.id.As<MeterMsg>()) {
        case MeterMsg::WM_METER_START:
            OnStart(message);
            break;
        case MeterMsg::WM_METER_MEASURE:
            // An absent request is skipped here, which is what lets RunJob rely on never getting
            // null.
            if (auto request = message.payload.Take<MeasureRequest>())
                RunJob(std::move(request));
            break;
        case MeterMsg::WM_METER_DELAY:
            if (auto request = message.payload.Take<MeasureRequest>())
                OnDelay(std::move(request));
            break;
        case MeterMsg::WM_METER_DELAY_END:
            OnDelayEnd();
            break;
        case MeterMsg::WM_METER_ATTACH:
            OnAttach(message, message.l);
            break;
        case MeterMsg::WM_METER_DETACH:
            OnAttach(message, 0);
            break;
        case MeterMsg::WM_METER_POLL:
            // The poll runs to its end before the flag is cleared, so QueueBoardPoll keeps
            // refusing while it is under way. A poll with w equal to 0 leaves the flag alone.
            OnOtherMessage(message);
            if (message.w != 0) // the switchboard may queue its next poll now
                BoardPollNotQueued();
            break;
        case MeterMsg::WM_METER_DISCONNECT:
            Disconnect();
            break;
        default:
            OnOtherMessage(message);
            break;
        }
    } catch (const std::exception&) {
        // Nothing may escape into the thread loop: the meter's thread ends abnormally
        // instead, which the switchboard sees as code 56.
        exitCode_.store(1);
        thread_.RequestStop();
    }
}

void CMeter::OnOtherMessage(Message&) {}

void CMeter::OnAttach(const Message& message, int64_t owner)
{
    // With kOwnerAlreadySet the sender has changed the owner itself; setting it again from this
    // queued message could overwrite a newer owner.
    if (message.w != kOwnerAlreadySet)
        SetOwner(owner);
    PostToMeterWindow(MeterWindowMsg::WM_METER_OWNER, owner == 0 ? 1 : 0, 0);
}

void CMeter::OnDelay(std::unique_ptr<MeasureRequest> request)
{
    request->result = -1;
    // The request is parked before the window is told, and OnDelayEnd collects it when the timer's
    // message arrives.
    pendingDelay_ = std::move(request);
    const WindowHandle window = MeterWindow();
    if (window && windows_.Exists(window)) {
        Message start(MeterWindowMsg::WM_METER_DELAY_START, static_cast<int64_t>(Thread()),
                      pendingDelay_->durationMs);
        // The window's timer ends the delay. A window that went away meanwhile never will,
        // so the delay is then answered at once as without a window.
        if (windows_.Send(window, start) == SendResult::Handled)
            return;
    }
    std::unique_ptr<MeasureRequest> now = std::move(pendingDelay_);
    now->result = lastError_.load();
    Reply(std::move(now), lastError_.load());
}

void CMeter::OnDelayEnd()
{
    // An end without a running delay, such as one arriving after the delay was already answered,
    // is ignored.
    if (!pendingDelay_)
        return;
    Reply(std::move(pendingDelay_), 0);
}

bool CMeter::PostToMeterWindow(Msg id, int64_t w, int64_t l, Payload payload)
{
    // The handle is read once, so the null test and the post use the same value even if another
    // thread changes the window in between.
    const WindowHandle window = MeterWindow();
    if (!window)
        return false;
    return windows_.Post(window, Message(id, w, l, std::move(payload)));
}

bool CMeter::SendToMeterWindow(Message& message)
{
    const WindowHandle window = MeterWindow();
    if (!window)
        return false;
    return windows_.Send(window, message) == SendResult::Handled;
}

bool CMeter::PostToWindow(WindowHandle window, Message message)
{
    if (!window)
        return false;
    return windows_.Post(window, std::move(message));
}

void CMeter::Reply(std::unique_ptr<MeasureRequest> request, int64_t code)
{
    // Read before the request is moved into the payload, after which the pointer may no longer be
    // used. Meter 5 with code 56 is answered with the word 0x50038.
    const WindowHandle requester = request->requester;
    PostToWindow(requester, Message(ReportViewMsg::WM_METER_REPLY, MakeIdCodeWord(MeterId(), code), 0,
                                    Payload(std::move(request))));
}

void CMeter::ReportStarted(bool identified)
{
    // Board thread, meter id and last error are all read here, so OnStart has to set them before
    // it reports.
    PostThreadMessage(BoardThread(), Message(SwitchboardMsg::WM_SB_METER_STARTED,
                                             MakeIdCodeWord(MeterId(), lastError_.load()),
                                             identified ? 1 : 0));
}
