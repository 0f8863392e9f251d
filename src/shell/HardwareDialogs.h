#pragma once
// The main frame's side of the search options and port settings dialogs: only one of the two
// shows at a time; their results go to the switchboard and into the settings file.
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class CLimitPortSearchDlg;
class CSettingsRS232Port;
class MeterHardware;
class QtDialogs;
class QWidget;

class CHardwareDialogs : public QObject
{
    Q_OBJECT
public:
    CHardwareDialogs(MeterHardware& hardware, QWidget* frame);
    ~CHardwareDialogs() override;

    // "Search Options...": opens (or raises) the dialog that is up.
    void ShowSearchOptions();
    CLimitPortSearchDlg* SearchDialog() const { return search_; }
    CSettingsRS232Port* PortDialog() const { return port_; }

private:
    void OpenPortSettings(int64_t port, int64_t rs232Kind);

    MeterHardware& hardware_;
    QPointer<MeterHardware> alive_; // the meters may go before the main window
    QWidget* frame_;
    std::unique_ptr<QtDialogs> dialogs_; // the host's messages, parented to the main window
    CLimitPortSearchDlg* search_ = nullptr;
    CSettingsRS232Port* port_ = nullptr;
};
