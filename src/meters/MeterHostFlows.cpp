// MeterHost: the main frame's relays, the meter windows' device information, the configuration
// result and the port settings dialog's connection test.
#include "meters/MeterHost.h"

#include "core/MeterTexts.h"
#include "meters/PortSettingsModel.h"
#include "meters/SwitchBoard.h"
#include "runtime/Dialogs.h"
#include "runtime/UiLoop.h"
#include "runtime/WindowRegistry.h"

#include <algorithm>

namespace
{

// Has the same value as the "7" entry of kDataBits in PortSettingsModel.cpp; TestConnection
// compares raw masks, so the two must stay equal.
constexpr uint16_t kSevenDataBits = 0x4;

const char16_t* const kRefusedWhileMeasuringText =
    u"A report is measuring. The meters can not be cleared until its measurement is stopped.";
const char16_t* const kRefusedWhileMeasuringCaption = u"HARDWARE IN USE!";

} // namespace

// True means the message belongs to this host, even when it was dropped or refused; false leaves
// it to the caller. The forwarding cases build a new Message under the same id, and the
// configuration, port settings and measure cases move the payload out, so the caller must not use
// it afterwards.
bool MeterHost::Relay(Message& message)
{
    const auto id = message.id.As<MainFrameMsg>();
    switch (id) {
    case MainFrameMsg::WM_SB_FIND_METERS:
    case MainFrameMsg::WM_SB_GET_METER_LIST:
        // Only for a window that still exists; the switchboard answers it.
        if (windows_.Exists(WindowHandle::FromWord(message.l)))
            board_.Post(Message(message.id, 0, message.l));
        return true;
    case MainFrameMsg::WM_SB_WRITE_CONFIG:
        if (RefusedWhileMeasuring())
            return true;
        // A configuration that passes the check is forwarded exactly like the two messages below.
        [[fallthrough]];
    case MainFrameMsg::WM_SB_SET_PORT_SETTINGS:
    case MainFrameMsg::WM_SB_MEASURE_BY_ID:
        board_.Post(Message(message.id, message.w, message.l, std::move(message.payload)));
        return true;
    case MainFrameMsg::WM_SB_READ_UART:
    case MainFrameMsg::WM_SB_WRITE_UART:
        // The main frame holds the meter meanwhile: the answer comes back here.
        board_.Post(Message(message.id, message.w, mainWindow_.Word()));
        return true;
    default:
        return false;
    }
}

// Does nothing when the meter has no window. The message gets its own heap copy of the
// description, so the caller keeps ownership of `info`.
void MeterHost::ShowInfoInWindow(const structMeterInfo& info)
{
    const WindowHandle window = MeterWindowOf(info.meterId);
    if (!window)
        return;
    Message show(MeterWindowMsg::WM_SHOW_METER_INFO, 0, 0, Payload(std::make_unique<structMeterInfo>(info)));
    windows_.Send(window, show);
}

void MeterHost::OnShowMeterWindow(Message& message)
{
    // Sent by the switchboard: only show, never ask anything here.
    const auto* info = message.payload.Get<structMeterInfo>();
    if (!info)
        return;
    // The copy keeps the description independent of the message's payload while the window and the
    // observer run.
    const structMeterInfo copy = *info;
    ShowInfoInWindow(copy);
    // The window is looked up again after the message was sent, so the observer hears only of a
    // meter that still has one.
    if (observer_.showMeterWindow && MeterWindowOf(copy.meterId))
        observer_.showMeterWindow(copy.meterId);
}

// Not a plain query: a true answer also queues the message box. Callers therefore put their silent
// checks before it where no box should appear. Without a runActive_ callback nothing counts as
// measuring.
bool MeterHost::RefusedWhileMeasuring()
{
    if (!runActive_ || !runActive_())
        return false;
    ShowMessageLater(kRefusedWhileMeasuringText, kRefusedWhileMeasuringCaption, MB_ICONEXCLAMATION);
    return true;
}

void MeterHost::ShowMessageLater(std::u16string text, std::u16string caption, unsigned icon,
                                 std::function<void()> then)
{
    // The box is shown from the loop, so the caller returns before the user answers. By then the
    // host may be gone; the weak pointer is tested before a member is touched, because `this`
    // alone can not tell.
    loop_.Post([this, alive = std::weak_ptr<int>(alive_), text = std::move(text),
                caption = std::move(caption), icon, then = std::move(then)] {
        if (!alive.lock())
            return;
        if (dialogs_)
            dialogs_->MessageBox(text, caption, static_cast<MessageIcon>(icon), MB_OK);
        // Tested a second time because the host can go away while the box is open. Without
        // dialogs_ the box is skipped but `then` still runs.
        if (alive.lock() && then)
            then();
    });
}

// True means that the record was posted, not that the meter accepted it; the outcome comes through
// OnConfigResult. The window is checked first, so a meter without one fails without a message box.
// The record's own window value is overwritten with the meter's window.
bool MeterHost::WriteConfiguration(int64_t meterId, PryneConfiguration record)
{
    const WindowHandle window = MeterWindowOf(meterId);
    if (!window || RefusedWhileMeasuring())
        return false;
    record.window = window;
    return board_.Post(Message(SwitchboardMsg::WM_SB_WRITE_CONFIG, meterId, 0,
                               Payload(std::make_unique<PryneConfiguration>(std::move(record)))));
}

void MeterHost::OnConfigResult(int64_t code)
{
    std::u16string text = u" Device updated, click OK to refresh...";
    if (code != kConfigWritten)
        text += u" There was an error, while trying to set the device configuration! ";
    const unsigned icon = code == kConfigWritten ? MB_ICONINFORMATION : MB_ICONEXCLAMATION;
    // The follow-up is the same for success and failure. It may capture a bare `this` because
    // ShowMessageLater tests the host's lifetime just before calling it.
    ShowMessageLater(std::move(text), u"USB DEVICE CONFIG.", icon, [this] {
        // The device restarts with its new configuration: let go of every meter, give the
        // meters a moment, then find them again.
        board_.DetachAll();
        // The timer fires after the follow-up has returned, so it needs its own lifetime check.
        loop_.StartTimer(kConfigSettle, false, [this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.lock())
                return;
            // The old windows are closed and searching_ is set before the search is posted, so the
            // host is already in its searching state when the switchboard takes the message.
            CloseAllMeterWindows();
            searching_ = true;
            board_.Post(Message(SwitchboardMsg::WM_SB_FIND_METERS, 0, mainWindow_.Word()));
        });
    });
}

// Kind 1 gives family 2 with fixed masks, the same line settings as preset C in
// PortSettingsModel.cpp: 9600 baud, 8 data bits, no parity, 2 stop bits. Other kinds give family 1
// with the masks known for the port, or the defaults of structMeterInfo when none are known.
structMeterInfo MeterHost::PortDescription(int64_t port, int64_t rs232Kind) const
{
    structMeterInfo description;
    description.link = 0;
    description.port = port;
    if (rs232Kind == 1) {
        description.family = 2;
        description.baudMask = 0x800; // 9600
        description.dataBitsMask = 0x8;
        description.parityMask = 0x100;
        description.stopBitsMask = 0x4;
        return description;
    }
    description.family = 1;
    // Saved settings win over those of a meter found on the port. Just the four masks are taken
    // over below, so no identity, owner or status leaks into the description.
    std::optional<structMeterInfo> known = board_.FindSavedPortSettings(port);
    if (!known)
        known = board_.FindMeterOnPort(port);
    if (known) {
        description.baudMask = known->baudMask;
        description.dataBitsMask = known->dataBitsMask;
        description.parityMask = known->parityMask;
        description.stopBitsMask = known->stopBitsMask;
    }
    return description;
}

// Answers whether a test was started; the result comes later through the observer. Seven data bits
// for family 2 are refused before the other checks, with a message of their own.
bool MeterHost::TestConnection(const structMeterInfo& tested)
{
    if (tested.family == 2 && tested.dataBitsMask == kSevenDataBits) {
        ShowMessageLater(kPryneSevenBitsText, u"ERROR", MB_ICONERROR);
        return false;
    }
    // The order matters: with a test already running the call fails silently, without queueing the
    // measuring message.
    if (PortTestRunning() || RefusedWhileMeasuring() || !mainWindow_)
        return false;
    auto description = std::make_unique<structMeterInfo>();
    description->family = tested.family;
    description->link = tested.link;
    description->port = tested.port;
    description->baudMask = tested.baudMask;
    description->dataBitsMask = tested.dataBitsMask;
    description->parityMask = tested.parityMask;
    description->stopBitsMask = tested.stopBitsMask;
    description->owner = mainWindow_.Word();
    // Kept because the description itself is moved into the message below, while
    // OnTestConnectionResult still needs it for the title.
    portTested_ = *description;
    portTestSucceeded_ = false;
    portProgressTimer_ =
        loop_.StartTimer(kPortTestStep, true, [this] { PortTestHappened(PortTestEvent::Progress, {}); });
    // Both timers are stopped before the event goes out, so no progress step follows the time-out.
    portTestTimer_ = loop_.StartTimer(portTestTimeout_, false, [this] {
        StopPortTestTimers();
        PortTestHappened(PortTestEvent::TimedOut, {});
    });
    // The switchboard clears its meters for the test: a search has to follow it.
    portTestDone_ = true;
    meterList_.reset();
    board_.Post(Message(SwitchboardMsg::WM_SB_TEST_CONNECTION, 0, 0, Payload(std::move(description))));
    // Reported after the timers and flags are set, so an observer that asks the host sees a
    // running test.
    PortTestHappened(PortTestEvent::Started, {});
    return true;
}

void MeterHost::OnTestConnectionResult(bool succeeded)
{
    StopPortTestTimers();
    portTestSucceeded_ = succeeded;
    // The port is raised to at least 0 before the cast: -1 would otherwise become 4294967295 as a
    // 32-bit unsigned number.
    const std::u16string title =
        succeeded ? MeterLabel(portTested_)
                  : PortScanText(static_cast<unsigned>(std::max<int64_t>(portTested_.port, 0)));
    PortTestHappened(succeeded ? PortTestEvent::Succeeded : PortTestEvent::Failed, title);
}

// Zero stands for "no timer", so calling this again, or with no test running, does nothing.
void MeterHost::StopPortTestTimers()
{
    for (uint64_t* timer : {&portTestTimer_, &portProgressTimer_}) {
        if (*timer != 0)
            loop_.StopTimer(*timer);
        *timer = 0;
    }
}

void MeterHost::PortTestHappened(PortTestEvent event, const std::u16string& title)
{
    if (observer_.portTest)
        observer_.portTest(event, title);
}

void MeterHost::ClosePortSettings(bool ok, const PortSettingsModel& model)
{
    // The flags are read and then cleared before anything else, so the next dialog does not
    // inherit this one's test. portTestDone_ is set when a test starts, so closing in the middle
    // of one counts too.
    const bool testDone = portTestDone_;
    const bool succeeded = portTestSucceeded_;
    portTestDone_ = false;
    portTestSucceeded_ = false;
    StopPortTestTimers();
    if (ok && model.Changed()) {
        structMeterInfo settings = model.WithCurrentMasks();
        // The edited description becomes an entry for the port rather than for a meter: no family,
        // id or owner. Status 0 marks settings whose test succeeded, -1 the others.
        settings.family = -1;
        settings.link = 0;
        settings.meterId = -1;
        settings.owner = 0;
        settings.status = succeeded ? 0 : -1;
        const int64_t port = settings.port;
        if (succeeded && !board_.FindSavedPortSettings(port)) {
            std::vector<structMeterInfo> saved = board_.SavedPortSettings();
            auto it = std::find_if(saved.begin(), saved.end(), [port](const structMeterInfo& e) {
                return e.link == 0 && e.port == port;
            });
            // An entry for the same port on link 0 is replaced, so the port does not get a second
            // one.
            if (it != saved.end())
                *it = settings;
            else
                saved.push_back(settings);
            board_.SetSavedPortSettings(std::move(saved));
        }
        const std::optional<structMeterInfo> meter = board_.FindMeterOnPort(port);
        // Posted whether or not the test succeeded; id 0 is sent when no meter is on the port.
        board_.Post(Message(SwitchboardMsg::WM_SB_SET_PORT_SETTINGS, meter ? meter->meterId : 0, 0,
                            Payload(std::make_unique<structMeterInfo>(settings))));
        return;
    }
    // Reached on cancel, or on OK with unchanged settings; the search is needed only if a test
    // cleared the meters.
    if (testDone)
        FindMeters();
}
