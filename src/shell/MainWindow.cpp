#include "shell/MainWindow.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>

#include "shell/AboutDialog.h"
#include "shell/HardwareStatus.h"
#include "shell/MeterHardware.h"

#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>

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

    hardwareStatus_ = new QLabel(this);
    hardwareStatus_->setObjectName(QStringLiteral("hardwareStatus"));
    hardwareStatus_->setMinimumWidth(220);
    hardwareStatus_->setAlignment(Qt::AlignCenter);
    hardwareStatus_->setAutoFillBackground(true);
    simulationNote_ = new QLabel(this);
    statusBar()->addWidget(simulationNote_, 1);
    statusBar()->addPermanentWidget(hardwareStatus_);
    HardwareStatus idle;
    ShowHardwareStatus(idle);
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

    // The Meters menu works once meters are attached (AttachHardware); its search options
    // dialog is not built yet, so that item stays greyed.
    metersMenu_ = menuBar()->addMenu(QStringLiteral("Meters"));
    metersMenu_->setObjectName(QStringLiteral("metersMenu"));
    findMeters_ = new QAction(QStringLiteral("Find Meters...   F5"), this);
    findMeters_->setObjectName(QStringLiteral("findMeters"));
    findMeters_->setShortcut(QKeySequence(Qt::Key_F5));
    findMeters_->setEnabled(false);
    connect(findMeters_, &QAction::triggered, this, [this] {
        if (hardware_)
            hardware_->FindMeters();
    });
    addAction(findMeters_);
    searchOptions_ = new QAction(QStringLiteral("Search Options..."), this);
    searchOptions_->setObjectName(QStringLiteral("searchOptions"));
    searchOptions_->setEnabled(false);
    RebuildMetersMenu();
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

void CMainFrame::AttachHardware(MeterHardware* hardware)
{
    hardware_ = hardware;
    connect(hardware, &MeterHardware::statusChanged, this, &CMainFrame::ShowHardwareStatus);
    connect(hardware, &MeterHardware::meterLabelsChanged, this, &CMainFrame::SetMeterLabels);
    findMeters_->setEnabled(true);
    metersMenu_->menuAction()->setEnabled(true);
}

void CMainFrame::SetMeterLabels(const QStringList& labels)
{
    meterLabels_ = labels;
    RebuildMetersMenu();
}

void CMainFrame::RebuildMetersMenu()
{
    metersMenu_->clear();
    // At most 19 meters have menu items.
    const int shown = std::min<int>(static_cast<int>(meterLabels_.size()), 19);
    for (int i = 0; i < shown; ++i) {
        QAction* item = metersMenu_->addAction(meterLabels_[i]);
        connect(item, &QAction::triggered, this, [this, i] {
            if (hardware_)
                hardware_->ShowMeter(i);
        });
    }
    if (shown > 0)
        metersMenu_->addSeparator();
    metersMenu_->addAction(findMeters_);
    metersMenu_->addAction(searchOptions_);
}

void CMainFrame::ShowHardwareStatus(const HardwareStatus& status)
{
    QColor colour = Qt::white;
    switch (status.state) {
    case HardwareStatus::Red: colour = QColor(255, 0, 0); break;
    case HardwareStatus::Yellow: colour = QColor(255, 255, 0); break;
    case HardwareStatus::Green: colour = QColor(0, 255, 0); break;
    default: break;
    }
    QPalette palette = hardwareStatus_->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::black);
    hardwareStatus_->setPalette(palette);
    hardwareStatus_->setText(status.text);
    // Searching greys the Meters menu; a finished search gives it back.
    const bool scanning = status.state == HardwareStatus::Scanning;
    if (hardware_)
        metersMenu_->menuAction()->setEnabled(!scanning);
}

QString CMainFrame::HardwareStatusText() const
{
    return hardwareStatus_->text();
}

void CMainFrame::SetStatusNote(const QString& text)
{
    simulationNote_->setText(text);
}
