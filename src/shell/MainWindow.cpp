#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>

#include "shell/AboutDialog.h"

namespace {
constexpr int kRecentFileCount = 4;
const char* const kRecentKey = "Recent File List";
} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane"));
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    BuildMenus();
}

void CMainFrame::BuildMenus()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* newAction = fileMenu_->addAction(QStringLiteral("&New...\tCtrl+N"));
    newAction->setObjectName(QStringLiteral("fileNew"));
    newAction->setShortcut(QKeySequence::New);
    connect(newAction, &QAction::triggered, this, &CMainFrame::newReportRequested);

    QAction* openAction = fileMenu_->addAction(QStringLiteral("&Open...\tCtrl+O"));
    openAction->setObjectName(QStringLiteral("fileOpen"));
    openAction->setShortcut(QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &CMainFrame::OnOpen);

    recentSeparator_ = fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu(QStringLiteral("Recent &Files"));
    recentMenu_->setObjectName(QStringLiteral("recentFiles"));
    fileMenu_->addSeparator();
    QAction* exitAction = fileMenu_->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(QStringLiteral("fileExit"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    RefreshRecentMenu();

    // Searching and its options arrive with the hardware status work; until then the menu
    // is shown greyed so users see where it will be.
    metersMenu_ = menuBar()->addMenu(QStringLiteral("Meters"));
    metersMenu_->setObjectName(QStringLiteral("metersMenu"));
    QAction* find = metersMenu_->addAction(QStringLiteral("Find Meters...   F5"));
    find->setObjectName(QStringLiteral("findMeters"));
    find->setEnabled(false);
    QAction* options = metersMenu_->addAction(QStringLiteral("Search Options..."));
    options->setObjectName(QStringLiteral("searchOptions"));
    options->setEnabled(false);
    metersMenu_->menuAction()->setEnabled(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About Corvane..."));
    about->setObjectName(QStringLiteral("helpAbout"));
    connect(about, &QAction::triggered, this, &CMainFrame::ShowAbout);
}

void CMainFrame::ShowAbout()
{
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnOpen()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(),
                                                      QStringLiteral("Corvane Files (*.rpx)"));
    if (!path.isEmpty())
        emit openReportRequested(path);
}

QStringList CMainFrame::RecentFiles() const
{
    QSettings settings;
    return settings.value(kRecentKey).toStringList();
}

void CMainFrame::AddRecentFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kRecentFileCount)
        files.removeLast();
    QSettings settings;
    settings.setValue(kRecentKey, files);
    RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu()
{
    recentMenu_->clear();
    const QStringList files = RecentFiles();
    int number = 1;
    for (const QString& file : files) {
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number++).arg(file));
        connect(action, &QAction::triggered, this, [this, file] { emit openReportRequested(file); });
    }
    recentMenu_->menuAction()->setEnabled(!files.isEmpty());
}
