#pragma once
#include <string>
// The multi-document main window: report windows in an MDI area, the File, Meters and Help menus.
#include <QMainWindow>
#include <QStringList>

#include <memory>

#include "view/ReportWindow.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class CCorvaneDoc;
class QTimer;
class CHardwareDialogs;
class CMeterSerialStatusBar;
class CReportWindow;
class MeterHardware;
struct HardwareStatus;

class CMainFrame : public QMainWindow
{
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    QMdiArea* mdiArea() const { return mdi_; }
    QMenu* metersMenu() const { return metersMenu_; }

    // Shows the about box; modal, returns when it is closed.
    void ShowAbout();

    // Opens a report file in a window of its own (or brings its window forward when it is
    // open already). A file that cannot be read opens nothing and says why.
    CReportWindow* OpenReport(const QString& path);
    // The same for a file name as bytes (from the command line, where a name need not be
    // valid UTF-8 and would not survive a QString).
    CReportWindow* OpenReportFile(const std::string& path);
    // File > New: the report wizard, then a window for the new report ("New Report 1", ...);
    // null when the wizard was cancelled or the report refused.
    CReportWindow* NewReport();
    CReportWindow* ActiveReport() const;
    QList<CReportWindow*> Reports() const;
    // Closes every report window, each asking about unsaved changes; false when one stayed.
    bool CloseAllReports();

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
    CMeterSerialStatusBar* HardwareStatusBar() const { return hardwareStatus_; }
    CHardwareDialogs* HardwareDialogs() const { return hardwareDialogs_; }
    // "Find Meters": warns when neither USB nor RS232 is to be searched.
    void FindMeters();
    // True while any report runs its protocol.
    bool AnyRunActive() const;

signals:
    void newReportRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void BuildReportMenus();
    void BuildMeterWindowCommand();
    void BuildRepeatCommands();
    void UpdateMenus();
    void RefreshRecentMenu();
    void OnOpen();
    void RebuildMetersMenu();
    ReportServices Services() const;
    CReportWindow* AddReportWindow(std::unique_ptr<CCorvaneDoc> doc, bool indicesRebuilt);

    QMdiArea* mdi_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* metersMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QMenu* reportMenu_ = nullptr;
    QAction* deleteSelected_ = nullptr;
    QAction* deleteAll_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QList<QAction*> reportActions_; // on only while a report window is active
    QList<QAction*> runActions_;    // F9, Ctrl+F9, Shift+F9
    QAction* recentSeparator_ = nullptr;
    QAction* findMeters_ = nullptr;
    QAction* searchOptions_ = nullptr;
    CMeterSerialStatusBar* hardwareStatus_ = nullptr;
    CHardwareDialogs* hardwareDialogs_ = nullptr;
    QTimer* closeTimer_ = nullptr; // closes the window once the search it waited for ended
    QLabel* simulationNote_ = nullptr;
    QStringList meterLabels_;
    MeterHardware* hardware_ = nullptr;
    int newReports_ = 0; // numbers the titles of new reports
};
