/*
 * Keeps a window for each meter the host announces and carries traffic both ways. Observe hooks
 * into the host's observer, whose calls lead to Create, Route, a new title or showing the window;
 * the windows' signals go back as host requests. The map holds QPointers, which turn null when Qt
 * destroys a window, so each use checks for null first.
 */
#include "meterwin/MeterWindows.h"

#include <QWidget>

#include "meterwin/OzzelMeterDlg.h"
#include "meterwin/QuilletMeterDlg.h"
#include "runtime/Messages.h"

CMeterWindows::CMeterWindows(MeterHost& host, QWidget* parent) : QObject(parent), host_(host), parent_(parent)
{
}

CMeterWindows::~CMeterWindows()
{
    CloseAll();
}

void CMeterWindows::CloseAll()
{
    // The map is emptied before the first window closes, so a lookup made during the closing finds
    // none of them.
    auto all = std::move(windows_);
    windows_.clear();
    for (auto& [id, window] : all)
        if (window)
            window->CloseForGood();
}

void CMeterWindows::Observe(MeterHost::Observer& observer)
{
    // The hooks outlive these windows when the main window goes before the host.
    QPointer<CMeterWindows> self(this);
    // Puts a hook behind the one already in the slot: the earlier hook runs first, then ours, if
    // this object still lives. The arguments are passed on as lvalues, so both see the same
    // message.
    auto chain = [self](auto& slot, auto mine) {
        auto previous = slot;
        slot = [self, previous, mine](auto&&... args) {
            if (previous)
                previous(args...);
            if (self)
                mine(args...);
        };
    };
    chain(observer.meterWindowCreated,
          [this](int64_t meterId, int64_t family, WindowHandle handle) { Create(meterId, family, handle); });
    chain(observer.meterWindowMessage,
          [this](int64_t meterId, Message& message) { Route(meterId, message); });
    chain(observer.windowTitle, [this](WindowHandle window, const std::u16string& title) {
        // The host names the window by handle, which is not stored here, so each meter id is asked
        // for its handle.
        for (auto& [id, meterWindow] : windows_)
            if (meterWindow && host_.MeterWindowOf(id) == window)
                meterWindow->setWindowTitle(QString::fromStdU16String(title));
    });
    chain(observer.showMeterWindow, [this](int64_t meterId) {
        if (CMeterWindow* window = WindowOf(meterId)) {
            window->show();
            window->raise();
            window->activateWindow();
            emit windowShown(meterId);
        }
    });
}

void CMeterWindows::Create(int64_t meterId, int64_t family, WindowHandle handle)
{
    // An old window under the same id must go before its map entry is overwritten, or CloseAll
    // could no longer reach it.
    if (CMeterWindow* old = WindowOf(meterId))
        old->CloseForGood();
    const QString title = QString::fromStdU16String(host_.WindowTitle(handle));
    CMeterWindow* window = nullptr;
    // Family 2 alone has configuration and UART requests to connect; any other family gets the
    // Ozzel window.
    if (family == 2) {
        auto* usb = new CQuilletMeterDlg(meterId, title, parent_);
        connect(usb, &CQuilletMeterDlg::configurationSaved, this,
                [this](int64_t id, PryneConfiguration record) {
                    host_.WriteConfiguration(id, std::move(record));
                });
        connect(usb, &CQuilletMeterDlg::uartSettingRequested, this,
                [this](int64_t id, bool write, char16_t setting) {
                    if (write)
                        host_.WriteUartSetting(id, setting);
                    else
                        host_.ReadUartSetting(id);
                });
        window = usb;
    } else {
        window = new COzzelMeterDlg(meterId, title, parent_);
    }
    connect(window, &CMeterWindow::jobRequested, this, [this](int64_t id, MeterWindowJob job) {
        host_.MeasureFromMeterWindow(id, job.command, job.durationMs, job.auxB);
    });
    windows_[meterId] = window;
}

void CMeterWindows::Route(int64_t meterId, Message& message)
{
    CMeterWindow* window = WindowOf(meterId);
    if (!window)
        return;
    if (message.id == Msg(MeterWindowMsg::WM_CLOSE_METER_WINDOW)) {
        // Erasing the entry does not delete the window, since a QPointer owns nothing; the local
        // pointer stays good for the next call.
        windows_.erase(meterId);
        window->CloseForGood();
        return;
    }
    window->HandleMessage(message);
}

CMeterWindow* CMeterWindows::WindowOf(int64_t meterId) const
{
    // Null means either an unknown id or a window that Qt has already destroyed.
    const auto it = windows_.find(meterId);
    return it == windows_.end() ? nullptr : it->second.data();
}

QList<CMeterWindow*> CMeterWindows::Windows() const
{
    QList<CMeterWindow*> all;
    for (const auto& [id, window] : windows_)
        if (window)
            all << window;
    return all;
}
