#pragma once
// The multi-document main window: report windows in an MDI area, the File, Meters and Help menus.
#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class MeterHardware;
struct HardwareStatus;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);

    QMdiArea* mdiArea() const { return mdi_; }
    QMenu* metersMenu() const { return metersMenu_; }

    // Shows the about box; modal, returns when it is closed.
    void ShowAbout();

    // Remembers a report file at the top of the recent-files list (four entries).
    void AddRecentFile(const QString& path);
    QStringList RecentFiles() const;

    // Connects the Meters menu and the hardware status bar to the meters (not owned).
    void AttachHardware(MeterHardware* hardware);
    void ShowHardwareStatus(const HardwareStatus& status);
    void SetMeterLabels(const QStringList& labels);
    QString HardwareStatusText() const;
    // A note at the left of the status bar (for instance where the simulated meters are).
    void SetStatusNote(const QString& text);

signals:
    // A report file the user chose to open (from Open... or the recent-files list).
    void openReportRequested(const QString& path);
    void newReportRequested();

private:
    void BuildMenus();
    void RefreshRecentMenu();
    void OnOpen();
    void RebuildMetersMenu();

    QMdiArea* mdi_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* metersMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    QAction* findMeters_ = nullptr;
    QAction* searchOptions_ = nullptr;
    QLabel* hardwareStatus_ = nullptr;
    QLabel* simulationNote_ = nullptr;
    QStringList meterLabels_;
    MeterHardware* hardware_ = nullptr;
};
