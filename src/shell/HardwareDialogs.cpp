/*
 * Connects the search options and port settings windows to the meter hardware. The search window
 * can hand over to the port window, which starts connection tests and, once closed, leads back to
 * the search window. Accepted options go both to the switchboard and into the saved settings, and
 * changes are ignored while a search runs.
 */
#include "shell/HardwareDialogs.h"

#include "core/MeterTexts.h"
#include "meters/MeterHost.h"
#include "meters/SwitchBoard.h"
#include "shell/HardwareSettings.h"
#include "shell/MeterHardware.h"
#include "shell/PortSettingsDlg.h"
#include "shell/SearchOptionsDlg.h"
#include "view/QtDialogs.h"

CHardwareDialogs::CHardwareDialogs(MeterHardware& hardware, QWidget* frame)
    : QObject(frame), hardware_(hardware), alive_(&hardware), frame_(frame),
      dialogs_(std::make_unique<QtDialogs>(frame)), search_(new CLimitPortSearchDlg(frame)),
      port_(new CSettingsRS232Port(frame))
{
    hardware_.Host().SetDialogs(dialogs_.get());
    connect(search_, &CLimitPortSearchDlg::closedWith, this, [this](bool ok, SearchOptions options) {
        // The options are written only while no search runs (the menu is greyed meanwhile).
        if (!ok || hardware_.Searching())
            return;
        hardware_.Board().SetSearchOptions(options);
        SaveSearchOptions(options);
    });
    connect(search_, &CLimitPortSearchDlg::settingsRequested, this, [this](SearchOptions options) {
        // The port limit also names the port to set up, and 0 names none.
        if (options.portLimit == 0 || hardware_.Searching())
            return;
        search_->hide();
        hardware_.Board().SetSearchOptions(options);
        SaveSearchOptions(options);
        OpenPortSettings(options.portLimit, options.rs232Kind);
    });
    connect(port_, &CSettingsRS232Port::testRequested, this, [this](structMeterInfo tested) {
        // Only a refusal is reported here; the outcome of a test that starts comes through the
        // portTest signal.
        if (!hardware_.Host().TestConnection(tested))
            port_->TestRefused();
    });
    connect(&hardware_, &MeterHardware::portTest, port_, &CSettingsRS232Port::OnPortTest);
    connect(port_, &CSettingsRS232Port::closedWith, this, [this](bool ok) {
        // The settings saved are the board's as they stand after this call, so it has to come
        // first.
        hardware_.Host().ClosePortSettings(ok, port_->Model());
        SavePortSettings(hardware_.Board().SavedPortSettings());
        ShowSearchOptions();
    });
}

CHardwareDialogs::~CHardwareDialogs()
{
    // The host holds a plain pointer to dialogs_, which is destroyed with this object, so it is
    // taken back here unless the hardware has gone first.
    if (alive_)
        hardware_.Host().SetDialogs(nullptr);
}

void CHardwareDialogs::ShowSearchOptions()
{
    // While the port window is open it is brought forward instead, so the two windows are not in
    // use together.
    if (port_->isVisible()) {
        port_->raise();
        return;
    }
    search_->Open(hardware_.Board().GetSearchOptions(), hardware_.ExistingPorts());
    search_->show();
    search_->raise();
    search_->activateWindow();
}

void CHardwareDialogs::OpenPortSettings(int64_t port, int64_t rs232Kind)
{
    port_->Open(hardware_.Host().PortDescription(port, rs232Kind),
                QString::fromStdU16String(PortScanText(static_cast<unsigned>(port))));
    // The size has to be settled before the move, which centres the window by its own rectangle.
    port_->adjustSize();
    port_->move(frame_->geometry().center() - port_->rect().center());
    port_->show();
    port_->raise();
    port_->activateWindow();
}
