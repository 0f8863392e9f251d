/*
 * Runs the main window: it builds the menus, keeps each report in an MDI sub-window, and links the
 * menus and status bar to the meter hardware. Commands act on the report that ActiveReport()
 * returns, and those made by GatedCommand ask that report's gate again when they fire.
 * AttachHardware has to come before a report is opened, because a report window is built on the
 * hardware's loop, windows and switchboard. Opening a report also changes program-wide values,
 * which are put back if it is refused. Closing waits for a running search, then closes the reports
 * one by one.
 */
#include "shell/MainWindow.h"

#include <algorithm>
#include <array>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QKeySequence>
#include <QMdiArea>
#include <QMenuBar>
#include <QSettings>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QWhatsThis>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/RepeatGroups.h"
#include "acquisition/ViewCommands.h"
#include "report/CorvaneDoc.h"
#include "report/CorvaneDocGlobalsSnapshot.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"
#include "runtime/Messages.h"
#include "setup/SettingsDialogs.h"
#include "shell/AboutDialog.h"
#include "meters/SearchOptionsModel.h"
#include "meters/SwitchBoard.h"
#include "shell/HardwareDialogs.h"
#include "shell/HardwareStatus.h"
#include "shell/HelpManual.h"
#include "shell/MeterHardware.h"
#include "shell/MeterStatusBar.h"
#include "shell/OutputCommands.h"
#include "shell/QtUiLoop.h"
#include "shell/SettingsFile.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"
#include "view/ReportOutput.h"
#include "view/ReportWindow.h"
#include "view/Trace.h"
#include "view/model/CommandEnabling.h"

namespace
{

// The object name is kept apart from the visible text, so an action can be looked up without
// depending on its wording or its accelerator.
QAction* AddCommand(QMenu* menu, const QString& text, const char* name, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// Looks at the ending only, not at the content; a file that cannot be read is turned away later,
// in OpenReportFile.
bool IsReportFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".rpx"), Qt::CaseInsensitive);
}
} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane"));
    InstallSettingsDialogs();
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    setAcceptDrops(true);
    // Needs mdi_ to exist, as the Window menu connects to it and UpdateMenus asks it for the
    // current report. The activation signal is connected afterwards, because UpdateMenus in turn
    // needs the menus.
    BuildMenus();
    connect(mdi_, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateMenus);
    // Which report the menus and keys act on, for flows driven from outside.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] {
        if (CReportWindow* report = ActiveReport())
            trace::Event(QStringLiteral("reportActivated"), QJsonObject{{"title", report->DocumentTitle()}});
    });

    hardwareStatus_ = new CMeterSerialStatusBar(this);
    connect(hardwareStatus_, &CMeterSerialStatusBar::helpClosed, this, [this] {
        activateWindow();
        setFocus();
    });
    simulationNote_ = new QLabel(this);
    // Stretch 1 gives the note the free width, while the permanent widget stays at the right end
    // and is not covered by temporary messages.
    statusBar()->addWidget(simulationNote_, 1);
    statusBar()->addPermanentWidget(hardwareStatus_);
    HardwareStatus idle;
    ShowHardwareStatus(idle);
}

CMainFrame::~CMainFrame()
{
    // The report windows go with the MDI area, after this object has stopped being a frame:
    // their going must not call back into it.
    disconnect(mdi_, nullptr, this, nullptr);
}

void CMainFrame::BuildMenus()
{
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&File"));
    // New reports come with the report wizard.
    QAction* newAction = AddCommand(fileMenu_, QStringLiteral("&New..."), "cmd57600", QKeySequence::New);
    connect(newAction, &QAction::triggered, this, &CMainFrame::newReportRequested);
    // The menu raises a signal that the frame answers itself, so anything that emits
    // newReportRequested gets the same result as the menu item.
    connect(this, &CMainFrame::newReportRequested, this, [this] { NewReport(); });
    QAction* openAction = AddCommand(fileMenu_, QStringLiteral("&Open..."), "cmd57601", QKeySequence::Open);
    connect(openAction, &QAction::triggered, this, &CMainFrame::OnOpen);
    // Ctrl+F4 closes the report window, as in every MDI program. The current window, not the
    // active one: after a dialog the main window may not be active yet, and then no sub-window is.
    QAction* closeAction =
        AddCommand(fileMenu_, QStringLiteral("&Close"), "cmd57602", QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(closeAction, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* sub = mdi_->currentSubWindow())
            sub->close();
    });
    QAction* saveAction = AddCommand(fileMenu_, QStringLiteral("&Save"), "cmd57603", QKeySequence::Save);
    connect(saveAction, &QAction::triggered, this, [this] {
        if (CReportWindow* report = ActiveReport())
            report->Save();
    });
    QAction* saveAsAction = AddCommand(fileMenu_, QStringLiteral("Save &As..."), "cmd57604");
    connect(saveAsAction, &QAction::triggered, this, [this] {
        if (CReportWindow* report = ActiveReport())
            report->SaveAs();
    });
    // These have no gate: UpdateMenus enables them whenever a report is open, and their handlers
    // look the window up again when triggered.
    reportActions_ << closeAction << saveAction << saveAsAction;
    AddFileOutputCommands(
        fileMenu_, [this] { return ActiveReport(); }, reportActions_);

    recentSeparator_ = fileMenu_->addSeparator();
    recentMenu_ = fileMenu_->addMenu(QStringLiteral("Recent &Files"));
    recentMenu_->setObjectName(QStringLiteral("recentFiles"));
    fileMenu_->addSeparator();
    QAction* exitAction = AddCommand(fileMenu_, QStringLiteral("E&xit"), "cmd57665");
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    RefreshRecentMenu();

    editMenu_ = menuBar()->addMenu(QStringLiteral("&Edit"));
    editMenu_->setObjectName(QStringLiteral("editMenu"));
    // Copy and cut take the in-place editor's text when it is shown, else the selected rows;
    // paste reaches only the editor.
    auto editBox = [this]() -> QLineEdit* {
        CReportWindow* report = ActiveReport();
        return report && report->EditBox()->isVisible() ? report->EditBox() : nullptr;
    };
    QAction* copy = GatedCommand(editMenu_, QStringLiteral("&Copy"), cmd::kCopy,
                                 [](CReportWindow& r) { r.RunCommand(cmd::kCopy); });
    copy->setShortcut(QKeySequence::Copy);
    // Cut can take rows away, so the page is drawn again afterwards; copy leaves the page as it is
    // and skips that.
    QAction* cut = GatedCommand(editMenu_, QStringLiteral("Cu&t"), cmd::kCut, [](CReportWindow& r) {
        r.RunCommand(cmd::kCut);
        r.RenderPage();
    });
    cut->setShortcut(QKeySequence::Cut);
    // The report passed in is not needed, since editBox looks up the active one again. It gives
    // null while the editor is hidden, so a paste then does nothing even if the gate is open.
    QAction* paste = GatedCommand(editMenu_, QStringLiteral("&Paste"), cmd::kPaste, [editBox](CReportWindow&) {
        if (QLineEdit* box = editBox())
            box->paste();
    });
    paste->setShortcut(QKeySequence::Paste);
    connect(editMenu_, &QMenu::aboutToShow, this, &CMainFrame::ApplyGates);
    connect(editMenu_, &QMenu::aboutToHide, this, &CMainFrame::OpenGatesForKeys);
    // The editor keeps its own shortcuts while it has the focus.
    for (QAction* a : {copy, cut, paste})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // The Meters menu and its Find Meters and Search Options items work once meters are
    // attached (AttachHardware); until then they stay greyed.
    metersMenu_ = menuBar()->addMenu(QStringLiteral("Meters"));
    metersMenu_->setObjectName(QStringLiteral("metersMenu"));
    // Owned by the frame, not by the menu: RebuildMetersMenu clears the menu, and QMenu::clear
    // deletes the actions that the menu owns. The same holds for searchOptions_.
    findMeters_ = new QAction(QStringLiteral("Find Meters..."), this);
    findMeters_->setObjectName(QStringLiteral("cmd32771"));
    findMeters_->setShortcut(QKeySequence(Qt::Key_F5));
    findMeters_->setEnabled(false);
    connect(findMeters_, &QAction::triggered, this, &CMainFrame::FindMeters);
    // Adding the action to the frame as well keeps F5 independent of the menu, which is emptied
    // and refilled whenever the meter labels change.
    addAction(findMeters_);
    searchOptions_ = new QAction(QStringLiteral("Search Options..."), this);
    searchOptions_->setObjectName(QStringLiteral("cmd32770"));
    searchOptions_->setEnabled(false);
    connect(searchOptions_, &QAction::triggered, this, [this] {
        if (hardwareDialogs_)
            hardwareDialogs_->ShowSearchOptions();
    });
    RebuildMetersMenu();
    metersMenu_->menuAction()->setEnabled(false);

    BuildReportMenus();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* topics = AddCommand(help, QStringLiteral("&Help Topics"), "cmd57667", QKeySequence(Qt::Key_F1));
    connect(topics, &QAction::triggered, this, [] { OpenManual(); });
    // Shift+F1: help on the item clicked next.
    QAction* contextHelp = QWhatsThis::createAction(this);
    contextHelp->setObjectName(QStringLiteral("cmdContextHelp"));
    help->addAction(contextHelp);
    help->addSeparator();
    // BuildReportMenus must have run by now, as it fills runActions_. The same action objects are
    // listed in both menus, so their text, shortcut and enabled state are shared.
    for (QAction* key : runActions_)
        help->addAction(key);
    help->addSeparator();
    QAction* about = AddCommand(help, QStringLiteral("&About Corvane..."), "cmd57664");
    connect(about, &QAction::triggered, this, &CMainFrame::ShowAbout);
    // Comes last because it uses reportMenu_ and, through RefreshWindowList, windowMenu_; both are
    // made in BuildReportMenus.
    UpdateMenus();
}

void CMainFrame::BuildReportMenus()
{
    // Report sits after Meters and shows only while a report window is open.
    reportMenu_ = new QMenu(QStringLiteral("&Report"), this);
    reportMenu_->setObjectName(QStringLiteral("reportMenu"));
    menuBar()->addMenu(reportMenu_);
    // Engine calls run so that messages arriving during their dialogs wait for them.
    auto command = [this](const QString& text, int id, auto run) {
        return GatedCommand(reportMenu_, text, id, [run](CReportWindow& report) {
            // run is copied into the handler because the handler outlives this function. The inner
            // lambda takes its captures by reference, which holds only as long as RunEngineCall
            // runs it before returning. The page is drawn after the call, so it shows what the
            // dialog changed.
            report.RunEngineCall([&] { run(report); });
            report.RenderPage();
        });
    };
    command(QStringLiteral("&Meter Selection..."), cmd::kMeterSelection,
            [](CReportWindow& r) { ViewCommands(r.Engine()).MeterSelection(); });
    command(QStringLiteral("Meas. &Protocol..."), cmd::kProtocol, [](CReportWindow& r) { RunProtocolSettings(r); });
    command(QStringLiteral("&Table Settings..."), cmd::kTableSettings, [](CReportWindow& r) { RunTableSettings(r); });
    command(QStringLiteral("&Graph Settings..."), cmd::kGraphSettings, [](CReportWindow& r) { RunGraphSettings(r); });
    command(QStringLiteral("&Position Settings..."), cmd::kPositionSettings,
            [](CReportWindow& r) { ViewCommands(r.Engine()).PositionSettings(); });
    command(QStringLiteral("&Number Format..."), cmd::kNumberFormat,
            [](CReportWindow& r) { ViewCommands(r.Engine()).NumberFormat(); });
    BuildMeterWindowCommand();
    reportMenu_->addSeparator();
    // The deletes ask their own questions; the window runs them through its gate.
    auto windowCommand = [this](const QString& text, int id) {
        return GatedCommand(reportMenu_, text, id, [id](CReportWindow& r) {
            r.RunCommand(id);
            r.RenderPage();
        });
    };
    deleteSelected_ = windowCommand(QStringLiteral("Delete Selected"), cmd::kDeleteSelected);
    deleteAll_ = windowCommand(QStringLiteral("Delete All"), cmd::kDeleteAll);
    BuildRepeatCommands();
    reportMenu_->addSeparator();
    // The page's run buttons from the keyboard (listed in the Help menu too).
    runActions_ << windowCommand(QStringLiteral("Start Measurement"), cmd::kStart);
    runActions_ << windowCommand(QStringLiteral("Start Single Cycle"), cmd::kSingleCycle);
    runActions_ << windowCommand(QStringLiteral("Stop Measurement"), cmd::kStop);
    // The flows find these by their old names.
    runActions_[0]->setObjectName(QStringLiteral("keyStart"));
    runActions_[1]->setObjectName(QStringLiteral("keySingleCycle"));
    runActions_[2]->setObjectName(QStringLiteral("keyStop"));
    connect(reportMenu_, &QMenu::aboutToShow, this, &CMainFrame::ApplyGates);
    connect(reportMenu_, &QMenu::aboutToHide, this, &CMainFrame::OpenGatesForKeys);
    runActions_[0]->setShortcut(QKeySequence(Qt::Key_F9));
    runActions_[1]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    runActions_[2]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F9));
    AddReportOutputCommands(
        reportMenu_, [this] { return ActiveReport(); }, reportActions_);
    trace::TraceMenu(reportMenu_);

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    QAction* statusBarAction = AddCommand(viewMenu_, QStringLiteral("&Status Bar"), "cmd32811");
    statusBarAction->setCheckable(true);
    // Checked before the signal is connected, so setting the starting state does not call the
    // handler.
    statusBarAction->setChecked(true);
    connect(statusBarAction, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    BuildWindowMenu();
}

// Makes a menu command that needs an active report and an open gate. The handler keeps its own
// copy of run, so whatever run captures must stay valid for as long as the action exists.
QAction* CMainFrame::GatedCommand(QMenu* menu, const QString& text, int id,
                                  const std::function<void(CReportWindow&)>& run)
{
    // The temporary byte array lives until the end of this statement, which is long enough because
    // AddCommand turns the name into a QString. An id of 123 would give the name "cmd123".
    QAction* action = AddCommand(menu, text, QStringLiteral("cmd%1").arg(id).toLatin1().constData());
    connect(action, &QAction::triggered, this, [this, id, run] {
        CReportWindow* report = ActiveReport();
        // Asked at the moment of the command: a closed gate does nothing and shows nothing.
        if (report && report->Gate(id).enabled)
            run(*report);
    });
    // The action goes into two lists: UpdateMenus enables the first by whether a report is open,
    // while the second keeps the id with the action so that ApplyGates can ask for its gate.
    reportActions_ << action;
    gatedActions_ << qMakePair(action, id);
    return action;
}

// Runs when the Edit or the Report menu is about to show, and sets the gated items of both, since
// they share one list. Without a report they are all greyed. OpenGatesForKeys undoes this when the
// menu hides.
void CMainFrame::ApplyGates()
{
    CReportWindow* report = ActiveReport();
    for (const auto& [action, id] : gatedActions_)
        action->setEnabled(report && report->Gate(id).enabled);
}

void CMainFrame::OpenGatesForKeys()
{
    // A disabled action's accelerator would never reach its handler, and the gate's state
    // moves without the menus knowing (a run starts, a reading arrives): the handler asks.
    const bool hasReport = ActiveReport() != nullptr;
    for (const auto& [action, id] : gatedActions_)
        action->setEnabled(hasReport);
}

void CMainFrame::BuildWindowMenu()
{
    windowMenu_ = menuBar()->addMenu(QStringLiteral("&Window"));
    windowMenu_->setObjectName(QStringLiteral("windowMenu"));
    connect(AddCommand(windowMenu_, QStringLiteral("&Cascade"), "cmd57650"), &QAction::triggered, mdi_,
            &QMdiArea::cascadeSubWindows);
    connect(AddCommand(windowMenu_, QStringLiteral("&Tile"), "cmd57651"), &QAction::triggered, mdi_,
            &QMdiArea::tileSubWindows);
    // Ctrl+F6 and Ctrl+Tab go round the open reports, with Shift the other way.
    QAction* next = AddCommand(windowMenu_, QStringLiteral("Ne&xt Window"), "cmdNextWindow");
    next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)});
    connect(next, &QAction::triggered, mdi_, &QMdiArea::activateNextSubWindow);
    QAction* previous = AddCommand(windowMenu_, QStringLiteral("Pre&vious Window"), "cmdPreviousWindow");
    // With Shift held, Qt reports the Tab key as Backtab, so the sequence has to name that key to
    // match.
    previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    connect(previous, &QAction::triggered, mdi_, &QMdiArea::activatePreviousSubWindow);
    // The shortcuts hold over the whole frame, the report pages included.
    for (QAction* a : {next, previous})
        a->setShortcutContext(Qt::WindowShortcut);
    windowMenu_->addSeparator();
    // Built afresh each time the menu opens, so a title that changed since the last activation is
    // shown correctly.
    connect(windowMenu_, &QMenu::aboutToShow, this, &CMainFrame::RefreshWindowList);
    RefreshWindowList();
}

void CMainFrame::RefreshWindowList()
{
    // The open reports in the order they were opened, the active one checked.
    for (QAction* action : windowListActions_)
        delete action;
    windowListActions_.clear();
    const CReportWindow* active = ActiveReport();
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    for (qsizetype i = 0; i < subs.size(); ++i) {
        auto* report = qobject_cast<CReportWindow*>(subs[i]->widget());
        if (!report)
            continue;
        // Only the first nine get an accelerator, because it is a single character: i = 0 gives
        // "&1 Title" and i = 9 gives "10 Title". The number is the position among all sub-windows,
        // so a skipped one leaves a gap.
        const QString label = i < 9 ? QStringLiteral("&%1 %2").arg(i + 1).arg(report->DocumentTitle())
                                     : QStringLiteral("%1 %2").arg(i + 1).arg(report->DocumentTitle());
        QAction* action = windowMenu_->addAction(label);
        action->setObjectName(QStringLiteral("windowReport%1").arg(i + 1));
        action->setCheckable(true);
        action->setChecked(report == active);
        QMdiSubWindow* sub = subs[i];
        connect(action, &QAction::triggered, this, [this, sub] {
            // The sub-window may have closed since the list was built. contains() compares
            // addresses without following the pointer, so a window that is gone is simply ignored.
            if (mdi_->subWindowList().contains(sub)) {
                mdi_->setActiveSubWindow(sub);
                RefreshWindowList();
            }
        });
        windowListActions_ << action;
    }
}

void CMainFrame::BuildRepeatCommands()
{
    // Every group with a selected member, as the table popup's item for all selected groups.
    QMenu* repeats = reportMenu_->addMenu(QStringLiteral("Manage Repeated Measures (Selected Groups)"));
    repeats->setObjectName(QStringLiteral("menuRepeats"));
    const std::array<const char*, 3> names = {"cmd32857", "cmd32858", "cmd32859"};
    const std::array<int, 3> ids = {cmd::kMergeSelectedMenu, cmd::kSmallestSelectedMenu, cmd::kLargestSelectedMenu};
    // which indexes both arrays, so these three constants have to be 0, 1 and 2 in the order in
    // which the arrays list merge, smallest and largest. A new entry must go into both arrays at
    // its own index.
    for (int which : {kMergeRepeats, kRemoveSmallest, kRemoveLargest}) {
        const int id = ids[static_cast<size_t>(which)];
        QAction* action = GatedCommand(repeats, CReportWindow::RepeatCommandText(which), id,
                                       [id](CReportWindow& r) { r.RunCommand(id); });
        // Replaces the name GatedCommand made from the id, so these items keep a fixed name of
        // their own.
        action->setObjectName(QString::fromLatin1(names[static_cast<size_t>(which)]));
    }
    // The submenu's own entry is not in gatedActions_, so it is set here. The merge command's gate
    // speaks for the whole submenu, while the items inside still follow their own gates through
    // ApplyGates.
    connect(reportMenu_, &QMenu::aboutToShow, this, [this, repeats] {
        CReportWindow* report = ActiveReport();
        repeats->menuAction()->setEnabled(report && report->Gate(cmd::kMergeSelectedMenu).enabled);
    });
}

void CMainFrame::BuildMeterWindowCommand()
{
    // The report's meter shows its own window (only while the report has a meter).
    GatedCommand(reportMenu_, QStringLiteral("Meter Window"), cmd::kMeterWindow, [this](CReportWindow& report) {
        // Only posts a message with the report's meterIndex to the switchboard; the window is
        // shown by whoever handles that message. Without attached hardware the command does
        // nothing.
        if (hardware_)
            hardware_->Board().Post(
                Message(SwitchboardMsg::WM_SB_SHOW_METER_WINDOW, report.Engine().State().meterIndex, 0));
    });
}

// Sets the coarse state only: with a report open it enables gated actions too, without asking
// their gates. It runs when a sub-window is activated, added or destroyed, so the menus do not
// keep pointing at a closed report.
void CMainFrame::UpdateMenus()
{
    const bool hasReport = ActiveReport() != nullptr;
    for (QAction* action : reportActions_)
        action->setEnabled(hasReport);
    reportMenu_->menuAction()->setVisible(hasReport);
    RefreshWindowList();
}

CReportWindow* CMainFrame::ActiveReport() const
{
    // There may be no current sub-window although reports are open; then the last one in the list
    // is taken, which is the newest, as the list is in creation order. The result is null when
    // there are no sub-windows or the chosen one holds something else.
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    if (!sub && !mdi_->subWindowList().isEmpty())
        sub = mdi_->subWindowList().constLast();
    return sub ? qobject_cast<CReportWindow*>(sub->widget()) : nullptr;
}

QList<CReportWindow*> CMainFrame::Reports() const
{
    QList<CReportWindow*> reports;
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (auto* report = qobject_cast<CReportWindow*>(sub->widget()))
            reports << report;
    return reports;
}

CReportWindow* CMainFrame::OpenReport(const QString& path)
{
    // Paths that arrive as text, from the file dialog, a drop or the recent list, are made
    // absolute and turned into file system bytes here, so that there is one way of opening for all
    // of them.
    const QByteArray local = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return OpenReportFile(std::string(local.constData(), static_cast<size_t>(local.size())));
}

// Opens a report by the bytes of its path. The checks go from cheap to costly: already open,
// hardware missing, journal left behind, and only then the reading of the file. Null means that no
// window was opened and that the user has been shown a message saying why.
CReportWindow* CMainFrame::OpenReportFile(const std::string& path)
{
    std::string local = path;
    // A relative path is joined to the current directory: "a.rpx" in "/data" becomes
    // "/data/a.rpx". This is done on bytes, so a name that does not survive the conversion to text
    // can still be opened.
    if (local.empty() || local[0] != '/') {
        const QByteArray cwd = QFile::encodeName(QDir::currentPath());
        local = std::string(cwd.constData(), static_cast<size_t>(cwd.size())) + "/" + local;
    }
    // For the user's eyes only; the file is opened by its bytes.
    const QString absolute = QFile::decodeName(QByteArray(local.data(), static_cast<qsizetype>(local.size())));
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        auto* report = qobject_cast<CReportWindow*>(sub->widget());
        // The byte comparison comes first and also works for names that text cannot carry; the
        // second compares both as absolute text paths. A match brings the open window forward, so
        // the file is not loaded twice.
        if (report && (report->Doc().PathName() == local ||
                       QFileInfo(QFile::decodeName(report->Doc().PathName().c_str())).absoluteFilePath() ==
                           QFileInfo(absolute).absoluteFilePath())) {
            mdi_->setActiveSubWindow(sub);
            return report;
        }
    }
    // AddReportWindow needs the hardware through Services(), so the request is refused here,
    // before a file or a journal is touched.
    if (!hardware_) {
        ShowMessageBox(this, u"The meters are not started; reports cannot be opened yet.",
                       u"THREAD MANAGEMENT ERROR:", MB_ICONERROR, MB_OK);
        return nullptr;
    }
    if (runJournals_) {
        // A killed program left changes of this report that were never saved.
        const std::string journal = JournalPathFor(local);
        if (access(journal.c_str(), F_OK) == 0 && !JournalInUse(journal)) {
            // Null covers a journal that was refused as well as one the user declined; in both
            // cases the report is then read from its own file as usual.
            if (CReportWindow* recovered = OfferRecovery(journal))
                return recovered;
        }
    }
    // Constructing and reading a report write the program-wide quantity and notes; a read that
    // fails or is refused leaves the open reports exactly as they were.
    const CorvaneDocGlobalsSnapshot before;
    auto doc = std::make_unique<CCorvaneDoc>();
    const QList<CReportWindow*> open = Reports();
    // The new report has no window yet and so is not in this list; only measurements in reports
    // that were already open count.
    const bool measuring = std::any_of(open.begin(), open.end(),
                                       [](CReportWindow* r) { return r->Engine().State().runActive != 0; });
    const ReportReadResult result = LoadReport(local, *doc);
    if (!result.loaded()) {
        // Put back before the message is shown, so that nothing that runs while the box is up sees
        // values from the rejected file.
        before.Restore();
        // A truncated or unreadable file opens nothing; the user learns why.
        const QString why = QString::fromStdString(result.Describe());
        ShowMessageBox(this,
                       U(QStringLiteral("There was an error, while reading the file. %1 was not opened: %2.")
                             .arg(absolute, why)),
                       u"ARCHIVE LOAD ERROR!", MB_ICONERROR, MB_OK);
        return nullptr;
    }
    // A running measurement keeps its quantity.
    if (measuring && physicalQuantity != before.quantity) {
        // physicalQuantity now holds what the new report wrote, so the comparison with the
        // snapshot shows whether it would change under the running measurement. A report of the
        // same quantity passes this test and opens during a run.
        before.Restore();
        ShowMessageBox(this,
                       u"A measurement is running in another report. A report of the other physical "
                       u"quantity can be opened once it has ended.",
                       u"MEASUREMENT IN PROGRESS!", MB_ICONWARNING, MB_OK);
        return nullptr;
    }
    // A report whose indices had to be rebuilt still counts as loaded; the flag only passes that
    // fact on to FirstShow.
    CReportWindow* report =
        AddReportWindow(std::move(doc), result.status == ReportReadStatus::IndicesRebuilt);
    // A name that text cannot carry is not offered again from the recent files.
    if (QFile::encodeName(absolute).toStdString() == local)
        AddRecentFile(absolute);
    UpdateMenus();
    return report;
}

// hardware_ must not be null here; OpenReportFile and OfferRecovery check it before they add a
// window. The pointers refer into the hardware object and are not owned, so it has to outlive the
// reports that use them.
ReportServices CMainFrame::Services() const
{
    ReportServices services;
    services.loop = &hardware_->Loop();
    services.windows = &hardware_->Windows();
    services.board = &hardware_->Board();
    return services;
}

// The common last step for opened and recovered reports. It takes the document over and passes it
// to the new window, so callers must read what they need from it beforehand, as OfferRecovery does
// with the path.
CReportWindow* CMainFrame::AddReportWindow(std::unique_ptr<CCorvaneDoc> doc, bool indicesRebuilt)
{
    // The journal watches the records before anyone else, so what is shown is on disk.
    if (runJournals_)
        doc->EnableJournal();
    auto* report = new CReportWindow(std::move(doc), Services());
    auto* sub = mdi_->addSubWindow(report);
    // Closing then deletes the sub-window together with the report window inside it. Otherwise a
    // closed report would only be hidden and would still turn up in Reports().
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(QStringLiteral("reportFrame"));
    // A report frame is never smaller than half the main window's client area, less 20 px.
    const QSize client = mdi_->size();
    // An area of 1000 by 600 gives a minimum of 480 by 280. At a width of 200 the result would be
    // 80, so the floor of 100 applies; it also keeps the size positive while the area is still
    // tiny.
    sub->setMinimumSize(std::max(100, client.width() / 2 - 20), std::max(100, client.height() / 2 - 20));
    connect(report, &CReportWindow::saved, this, &CMainFrame::AddRecentFile);
    // Queued, so the menus are rebuilt from the event loop once the sub-window is fully gone, not
    // in the middle of its destruction.
    connect(sub, &QObject::destroyed, this, &CMainFrame::UpdateMenus, Qt::QueuedConnection);
    sub->showMaximized();
    report->FirstShow(indicesRebuilt);
    return report;
}

// Reads a journal and, if the user agrees, opens its report. A journal in use is passed over
// silently, a refused one is set aside with a message, and a declined one is set aside without.
// Each of these gives null, so the caller cannot tell them apart.
CReportWindow* CMainFrame::OfferRecovery(const std::string& journal)
{
    JournalRecovery recovery = RecoverJournal(journal);
    if (recovery.status == RecoveryStatus::InUse)
        return nullptr;
    if (recovery.status != RecoveryStatus::Ok) {
        // Refused, not lost: the journal is kept aside and the user told why.
        const std::string aside = SetJournalAside(journal);
        std::string text = recovery.message;
        // An empty name means there is no copy to point to, so that sentence is left out of the
        // message.
        if (!aside.empty())
            text += " It was kept as " + aside + ".";
        ShowMessageBox(this, U(QString::fromStdString(text)), u"RECOVERY ERROR!", MB_ICONWARNING, MB_OK);
        return nullptr;
    }
    const std::u16string text = u"Corvane was closed while '" + recovery.title + u"' had " +
                                U(QString::number(recovery.measurements)) +
                                u" measurements that were not saved. Recover them?";
    if (ShowMessageBox(this, text, u"RECOVER MEASUREMENTS?", MB_ICONQUESTION, MB_YESNO) != IDYES) {
        // Answering No sets the journal aside in the same way as a refused one, so the
        // measurements are not thrown away.
        SetJournalAside(journal);
        return nullptr;
    }
    std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
    // hardware_ is checked here because OfferLeftRecoveries calls in without a check of its own,
    // and Services() would follow a null pointer.
    if (!doc || !hardware_)
        return nullptr;
    // Read before the document is moved into the window. A report without a path is shown but not
    // entered in the recent files.
    const QString path = QFile::decodeName(doc->PathName().c_str());
    CReportWindow* report = AddReportWindow(std::move(doc), false);
    if (!path.isEmpty())
        AddRecentFile(path);
    UpdateMenus();
    return report;
}

void CMainFrame::OfferLeftRecoveries()
{
    if (!runJournals_)
        return;
    // The journals are asked about one after another. The returned window can be ignored, as
    // AddReportWindow has already shown it.
    for (const std::string& journal : FindLeftJournals())
        OfferRecovery(journal);
}

// Stops at the first report that refuses to close. With three open and the second refusing, the
// first is already gone, the third was not asked, and the result is false. The loop runs over a
// copy of the list, so windows closing do not disturb it.
bool CMainFrame::CloseAllReports()
{
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (!sub->close())
            return false;
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A search holds the meters: closing waits for its end if the user wants to.
    if (hardware_ && hardware_->Searching()) {
        // Refused at once, whatever the user answers: if they agree to wait, the real closing
        // comes later, from the timer's own call to close().
        event->ignore();
        // A running timer means the user has already agreed to wait, so another attempt to close
        // does not ask again.
        if (closeTimer_ && closeTimer_->isActive())
            return;
        if (ShowMessageBox(
                this,
                u"Please wait while scanning is in progress. Would you like to close the application "
                u"when the scanning process ends?",
                u"SCANNING IN PROGRESS...", MB_ICONQUESTION, MB_YESNO) != IDYES)
            return;
        // Made once and reused for later waits, so the timeout is connected only once. It looks
        // every 250 ms whether the search has ended.
        if (!closeTimer_) {
            closeTimer_ = new QTimer(this);
            closeTimer_->setInterval(250);
            connect(closeTimer_, &QTimer::timeout, this, [this] {
                if (hardware_ && hardware_->Searching())
                    return;
                // Stopped before close(), which comes back into closeEvent. If a report then
                // refuses to close, no further tick tries again behind the user's back.
                closeTimer_->stop();
                close();
            });
        }
        closeTimer_->start();
        return;
    }
    // The user may close the window after the search has ended but before the next tick. Without
    // this stop, the tick would close the window again even if a report had just kept it open.
    if (closeTimer_)
        closeTimer_->stop();
    // Report windows go first; each may keep the program running.
    if (!CloseAllReports()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // One fitting file is enough to accept the drag, even if others come with it. If none fits,
    // the event is not accepted and no drop follows.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && IsReportFile(url.toLocalFile())) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    // Filtered again, because a mixed drag was accepted for a single fitting file. The files open
    // in the order given, and one that is refused does not stop the rest.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && IsReportFile(url.toLocalFile()))
            OpenReport(url.toLocalFile());
    event->acceptProposedAction();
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
    // The dialog gives an empty path when it is cancelled.
    if (!path.isEmpty())
        OpenReport(path);
}

QStringList CMainFrame::RecentFiles() const
{
    // Read from the settings file each time; the frame keeps no list of its own that could fall
    // out of step with it.
    QSettings settings;
    return ReadRecentFiles(settings);
}

void CMainFrame::AddRecentFile(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing the path before it is put in front moves a known file up instead of listing it
    // twice: A, B, C with B added becomes B, A, C. This needs the absolute form, since the
    // comparison is by exact text.
    files.removeAll(absolute);
    files.prepend(absolute);
    // A loop, not a single removal, so that a stored list that is already too long is cut down as
    // well.
    while (files.size() > kRecentFileCount)
        files.removeLast();
    QSettings settings;
    WriteRecentFiles(settings, files);
    RefreshRecentMenu();
}

void CMainFrame::RefreshRecentMenu()
{
    recentMenu_->clear();
    const QStringList files = RecentFiles();
    int number = 1;
    for (const QString& file : files) {
        // The path is filled in last, so a "%1" within it is not taken for a placeholder. The
        // handler keeps its own copy of the path because the list is local.
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(number++).arg(file));
        connect(action, &QAction::triggered, this, [this, file] { OpenReport(file); });
    }
    recentMenu_->menuAction()->setEnabled(!files.isEmpty());
}

void CMainFrame::FindMeters()
{
    if (!hardware_)
        return;
    // A search needs at least one of the two kinds of connection; with both off, the user is told
    // and nothing starts. The outcome comes back later through the signals connected in
    // AttachHardware.
    const SearchOptions options = hardware_->Board().GetSearchOptions();
    if (!options.searchUsb && !options.searchRs232) {
        ShowMessageBox(this, kSearchOptionsNotSetText, kSearchOptionsNotSetCaption, MB_ICONEXCLAMATION,
                       MB_OK);
        return;
    }
    hardware_->FindMeters();
}

bool CMainFrame::AnyRunActive() const
{
    for (CReportWindow* report : Reports())
        if (report->Engine().State().runActive)
            return true;
    return false;
}

// Turns on everything that needs meters; until it has run, the Meters menu is greyed and
// OpenReportFile refuses to open reports. hardware_ is set first because the slots and handlers
// test it.
void CMainFrame::AttachHardware(MeterHardware* hardware)
{
    hardware_ = hardware;
    hardware->AttachMeterWindows(this);
    // The hardware can ask this at any time later, and the answer is worked out anew from the open
    // reports. The callback holds this frame, so it must not be called once the frame is gone.
    hardware->SetRunActive([this] { return AnyRunActive(); });
    hardwareDialogs_ = new CHardwareDialogs(*hardware, this);
    searchOptions_->setEnabled(true);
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
    // With 25 labels the first 19 are shown. The position in the list is what ShowMeter receives,
    // so the labels must be in the order of the meters.
    for (int i = 0; i < shown; ++i) {
        QAction* item = metersMenu_->addAction(meterLabels_[i]);
        connect(item, &QAction::triggered, this, [this, i] {
            if (hardware_)
                hardware_->ShowMeter(i);
        });
    }
    // Without meters there is nothing to divide, and the menu starts with Find Meters.
    if (shown > 0)
        metersMenu_->addSeparator();
    metersMenu_->addAction(findMeters_);
    metersMenu_->addAction(searchOptions_);
}

void CMainFrame::ShowHardwareStatus(const HardwareStatus& status)
{
    hardwareStatus_->Show(status);
    // Searching greys the Meters menu; a finished search gives it back.
    const bool scanning = status.state == HardwareStatus::Scanning;
    // The constructor shows the idle status before any hardware is attached. Without this test
    // that call would enable the Meters menu, which is to stay greyed until AttachHardware.
    if (hardware_) {
        metersMenu_->menuAction()->setEnabled(!scanning);
        reportMenu_->menuAction()->setEnabled(!scanning);
    }
}

QString CMainFrame::HardwareStatusText() const
{
    // Asks the widget itself, so there is no second copy of the text to keep in step with Show().
    return hardwareStatus_->Text();
}

void CMainFrame::SetStatusNote(const QString& text)
{
    simulationNote_->setText(text);
}
