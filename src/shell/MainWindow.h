#pragma once
// The multi-document main window: report windows in an MDI area, the File, Meters and Help menus.
#include <QMainWindow>
#include <QStringList>

class QAction;
class QMdiArea;
class QMenu;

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

signals:
    // A report file the user chose to open (from Open... or the recent-files list).
    void openReportRequested(const QString& path);
    void newReportRequested();

private:
    void BuildMenus();
    void RefreshRecentMenu();
    void OnOpen();

    QMdiArea* mdi_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* metersMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
};
