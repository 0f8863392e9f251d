// A seeded random walk through one report window offscreen, bound to a simulated Ozzel meter
// through the real switchboard and connection code. The doors: clicks, header clicks, keys,
// double clicks, the table popup, the page buttons, the main menu's commands and their
// accelerators (enabled or not), More Info, runs started, cycled and stopped by button and key,
// time passing while readings arrive, saves, F5, meter windows opened, poked and closed, a
// damaged file opened beside the report, and the report closed and opened again. Whatever
// dialog or popup a step opens is answered by the steps after it, as a user would: prompts with
// OK, Cancel or Repeat, the close question with Yes, No or Cancel, and so on.
//
// After every step: the record shown pointed is the one More Info and Edit Position show and
// the next delete removes; a command whose gate was closed changed nothing and showed nothing;
// the run buttons show the engine's state and follow its rules; the store's indices hold every
// record once; no dialog is left open, and none is deleted under its own exec; a save, and a
// close that saves, read back as the store held them; a damaged file leaves the open report as
// it was. ASan and UBSan watch the rest.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <iostream>
#include <set>

#include "../view/model/WalkRunner.h"
#include "ReportFixture.h"
#include "acquisition/AcquisitionEngine.h"
#include "core/Vocabulary.h"
#include "meterwin/MeterWindowBase.h"
#include "meterwin/MeterWindows.h"
#include "report/CorvaneDocGlobals.h"
#include "report/CorvaneDocGlobalsSnapshot.h"
#include "report/ReportFile.h"
#include "report/TableFormat.h"
#include "sim/SimulatedMeters.h"
#include "view/RunControls.h"
#include "view/model/CommandEnabling.h"
#include "view/model/MeasurementInfo.h"

namespace
{

enum Door {
    kClick,
    kCtrlClick,
    kShiftClick,
    kHeader,
    kKey,
    kDeleteKey,
    kButton,
    kMenu,
    kMoreInfo,
    kDoubleClick,
    kPopup,
    kRunButton,
    kRunKey,
    kWait,
    kSave,
    kFindMeters,
    kMeterWindow,
    kBadFile,
    kClose,
    kDoors
};
const char* const kDoorNames[] = {"click",      "ctrl-click",   "shift-click",  "header",    "key",
                                  "Delete key", "button",       "menu",         "More Info", "double-click",
                                  "popup",      "run button",   "run key",      "wait",      "save",
                                  "F5",         "meter window", "damaged file", "close"};
static_assert(std::size(kDoorNames) == kDoors);

// How often each door comes: a drawn kind is a slot of this table. Time passes often, so that
// runs move on between the other doors.
const Door kSlots[] = {
    kClick, kClick,    kCtrlClick,   kShiftClick, kHeader,     kKey,         kDeleteKey,   kButton,  kMenu,
    kMenu,  kMoreInfo, kDoubleClick, kPopup,      kPopup,      kRunButton,   kRunKey,      kRunKey,  kRunKey,
    kWait,  kWait,     kWait,        kWait,       kWait,       kWait,        kWait,        kWait,    kWait,
    kWait,  kWait,     kWait,        kSave,       kFindMeters, kMeterWindow, kMeterWindow, kBadFile, kClose};
constexpr int kSlotCount = static_cast<int>(std::size(kSlots));

struct MenuCommand {
    const char* name;
    int id;
};
// Main-menu commands, each also reachable by its accelerator (the action's own trigger).
const MenuCommand kMenuCommands[] = {
    {"cmd1076", cmd::kDeleteSelected},
    {"cmd1077", cmd::kDeleteAll},
    {"cmd57635", cmd::kCut},
    {"cmd32857", cmd::kMergeSelectedMenu},
    {"cmd32858", cmd::kSmallestSelectedMenu},
    {"cmd32859", cmd::kLargestSelectedMenu},
    {"cmd32829", cmd::kPositionSettings},
    {"cmd32793", cmd::kMeterSelection},
    {"cmd32826", cmd::kMeterWindow},
};
// F9, Ctrl+F9 and Shift+F9; starts come more often than stops, so that runs go on a while.
const MenuCommand kRunKeys[] = {{"keyStart", cmd::kStart},
                                {"keyStart", cmd::kStart},
                                {"keySingleCycle", cmd::kSingleCycle},
                                {"keyStop", cmd::kStop}};
const int kKeys[] = {Qt::Key_Return, Qt::Key_Escape,   Qt::Key_Up,   Qt::Key_Down,
                     Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};

Door DoorOf(const walk::Step& s)
{
    return kSlots[static_cast<size_t>(s.kind) % std::size(kSlots)];
}

std::string Name(const walk::Step& s)
{
    const Door door = DoorOf(s);
    std::string text = kDoorNames[door];
    if (door == kMenu)
        text += std::string(" ") + kMenuCommands[s.a % std::size(kMenuCommands)].name;
    if (door == kRunKey)
        text += std::string(" ") + kRunKeys[s.a % std::size(kRunKeys)].name;
    return text + " a=" + std::to_string(s.a) + " b=" + std::to_string(s.b) +
           " (or the answer to what is open)";
}

void Mouse(CReportWindow* w, QEvent::Type type, const PageRect& r, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint local = w->viewport()->mapFromGlobal(w->PageToGlobal(r.x + r.w / 2, r.y + r.h / 2));
    QMouseEvent event(type, local, w->viewport()->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
    QApplication::sendEvent(w->viewport(), &event);
}

void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Runs the event loop until `done` holds or `ms` have passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

// What a saved record is, for comparing a file with the store.
struct Record {
    int64_t id = 0;
    std::u16string name;
    std::u16string comment;
    int64_t repeatOf = -1;
    double raw = 0;
    double value = 0;
    double depth = 0;
    bool operator==(const Record&) const = default;
};
using Records = std::vector<Record>;

Records RecordsOf(const CCorvaneDoc& doc)
{
    Records records;
    for (int64_t id : doc.store.Ids()) {
        const CMeasurement* m = doc.store.Lookup(id);
        records.push_back({id, m->sampleId, m->comment, m->repeatOf, m->rawValue.ToDouble(),
                           m->value.ToDouble(), m->z.ToDouble()});
    }
    return records;
}

std::string Text(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// The first record that differs, for the failure's message.
std::string Difference(const Records& file, const Records& store)
{
    for (size_t i = 0; i < std::max(file.size(), store.size()); ++i) {
        if (i >= file.size())
            return "the file lacks record " + std::to_string(store[i].id) + " " + Text(store[i].name);
        if (i >= store.size())
            return "the file has record " + std::to_string(file[i].id) + " " + Text(file[i].name) +
                   " the store had not";
        if (!(file[i] == store[i]))
            return "record " + std::to_string(store[i].id) + ": the file has " + Text(file[i].name) +
                   " the store " + Text(store[i].name);
    }
    return "no difference";
}

// Reads a report file as the test's own copy, leaving the program-wide values as they were.
std::optional<Records> ReadFile(const std::string& path)
{
    const CorvaneDocGlobalsSnapshot before;
    CCorvaneDoc doc;
    const bool loaded = LoadReport(path, doc).loaded();
    before.Restore();
    if (!loaded)
        return std::nullopt;
    return RecordsOf(doc);
}

// The walked report: eight records and a protocol of a blank, two samples and a blank over two
// cycles with drift correction; with `volume`, each sample's volume is asked at its cycle's
// correction.
QString MakeWalkReport(const QString& path, bool volume)
{
    CCorvaneDoc doc;
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.author = u"Walker";
    doc.tableColumns = ColSampleId | ColDepth | ColTime | ColMeas | ColComment;
    doc.meterName = u"Ozzel Meter";
    doc.protocol = {structCommand{CmdBlank, 1, 1000.0f, 0}, structCommand{CmdSample, 2, 1000.0f, 0},
                    structCommand{CmdBlank, 1, 1000.0f, 0}};
    doc.cycles = 2;
    doc.driftCorrection = 1;
    if (volume) {
        doc.specificKind = SpecificVolume;
        doc.specificReference = CGreat(10.0);
        doc.sameSampleValue = 0;
    }
    for (int i = 1; i <= 8; ++i) {
        CMeasurement m;
        const std::string number = std::to_string(i);
        m.sampleId = u"S" + std::u16string(number.begin(), number.end());
        m.SetRawValue(CGreat(0.0001 * i), 1, 0, 0);
        m.timestamp = SystemTime{2026, 5, 0, 4, 10, 0, static_cast<uint16_t>(i), 0};
        m.SetDepth(CGreat(0.5 * i));
        m.comment = u"c" + m.sampleId.substr(1);
        doc.store.AddRecord(m);
    }
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    return path;
}

// The longest head of `path` that does not read as a report.
QString Truncated(const QString& path, const QString& to)
{
    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const qsizetype step = std::max<qsizetype>(1, bytes.size() / 64);
    for (qsizetype size = bytes.size() - step; size > 0; size -= step) {
        QFile out(to);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes.left(size));
        out.close();
        if (!ReadFile(to.toStdString()))
            break;
    }
    return to;
}

// The same report, saved as of the other physical quantity (time period).
QString TimePeriodCopy(const QString& path, const QString& to)
{
    const CorvaneDocGlobalsSnapshot before;
    CCorvaneDoc doc;
    EXPECT_TRUE(LoadReport(path.toStdString(), doc).loaded());
    physicalQuantity = 2;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(to.toStdString(), dialogs));
    before.Restore();
    return to;
}

// What a closed gate must leave alone.
struct Snapshot {
    std::vector<int64_t> ids;
    bool modified = false;
    bool runActive = false;
    QString start;
    bool stopVisible = false;
    bool singleVisible = false;
    bool operator==(const Snapshot&) const = default;
};

struct WalkFiles {
    QString damaged;       // a truncated copy of the walked report
    QString damagedPeriod; // a truncated copy of its time-period twin
};

class Walker
{
public:
    Walker(CMainFrame& frame, MeterHardware& hardware, const WalkFiles& files, const QString& path,
           const std::vector<walk::Step>& steps)
        : frame_(frame), hardware_(hardware), files_(files), path_(path), steps_(steps)
    {
        SchedulePoll();
    }

    ~Walker()
    {
        Finish();
        polling_ = false;
    }

    std::optional<walk::Failure> Run()
    {
        if (const auto failure = Open())
            return failure;
        while (next_ < steps_.size() && !failure_) {
            const size_t i = next_++;
            log_.resize(steps_.size());
            Do(steps_[i], i);
            if (!failure_)
                Check();
        }
        // CORVANE_WALK_LOG=1 shows what each walk did, step by step.
        if (qEnvironmentVariableIsSet("CORVANE_WALK_LOG"))
            for (size_t i = 0; i < log_.size(); ++i)
                std::cerr << "walk " << i << ": " << log_[i] << "\n";
        if (!failure_)
            return std::nullopt;
        walk::Failure failure = *failure_;
        // What the last steps did, as done (a step may have answered a dialog instead).
        failure.what += "\n  the last steps as done:";
        const size_t last = std::min(failure.step + 1, log_.size());
        for (size_t i = last > 10 ? last - 10 : 0; i < last; ++i)
            failure.what += "\n    " + std::to_string(i) + ": " + log_[i];
        return failure;
    }

private:
    enum class Mode { Steps, Setup, Finish };

    // ---- Failing and logging.

    void Fail(const std::string& what)
    {
        if (failure_)
            return;
        failure_ = walk::Failure{next_ > 0 ? next_ - 1 : 0, what};
    }

    void Log(size_t step, const std::string& text)
    {
        if (log_.size() <= step)
            log_.resize(step + 1);
        log_[step] += (log_[step].empty() ? "" : "; ") + text;
    }

    // ---- Opening, binding, finishing.

    std::optional<walk::Failure> Open()
    {
        mode_ = Mode::Setup;
        window_ = frame_.OpenReport(path_);
        mode_ = Mode::Steps;
        if (!window_)
            return walk::Failure{0, "the report did not open"};
        lastSaved_ = RecordsOf(window_->Doc());
        if (!BindMeter())
            return walk::Failure{0, failure_ ? failure_->what : "the meter could not be chosen"};
        return std::nullopt;
    }

    // Chooses the simulated meter in Meter Selection, as the user does after opening a report.
    bool BindMeter()
    {
        if (!WaitUntil(
                [&] { return !hardware_.Searching() && frame_.HardwareStatusText() == "1 Meter Detected"; },
                30000)) {
            Fail("the meter was not found again");
            return false;
        }
        mode_ = Mode::Setup;
        frame_.findChild<QAction*>("cmd32793")->trigger();
        mode_ = Mode::Steps;
        QApplication::processEvents();
        if (window_->Engine().State().meterIndex != 0) {
            Fail("Meter Selection did not bind the meter (index " +
                 std::to_string(window_->Engine().State().meterIndex) + ")");
            return false;
        }
        return true;
    }

    // Picks the first meter line of the Hardware Settings list and confirms.
    void AnswerMeterSelection(QWidget* dialog, bool pick, bool manual)
    {
        auto* list = dialog->findChild<QListWidget*>("ctl1009");
        int line = -1;
        WaitUntil(
            [&] {
                if (!list || !list->isEnabled())
                    return false;
                for (int i = 0; i < list->count(); ++i)
                    if (manual ? list->item(i)->text() == "Manual Entry"
                               : list->item(i)->text().contains("COM"))
                        line = i;
                return line >= 0;
            },
            hardware_.Searching() ? 200 : 3000);
        if (!pick || line < 0) {
            dialog->findChild<QAbstractButton*>("Cancel")->click();
            return;
        }
        list->setCurrentRow(line);
        // A refusal ("INCOMPATIBLE HARDWARE!") may have been answered meanwhile.
        if (dialog->isVisible())
            dialog->findChild<QAbstractButton*>("OK")->click();
    }

    // Ends whatever the walk left going: meter windows, a run, dialogs (dismissed), the report.
    void Finish()
    {
        mode_ = Mode::Finish;
        for (CMeterWindow* meter : frame_.findChildren<CMeterWindow*>())
            meter->close();
        if (window_ && window_->Engine().State().runActive) {
            window_->EngineCommand(cmd::kStop);
            WaitUntil([&] { return !window_ || !window_->Engine().State().runActive; }, 8000);
        }
        if (window_)
            window_->Doc().SetModified(false);
        frame_.CloseAllReports();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // ---- Dialogs and popups: each is answered by the steps after the one that opened it.

    void SchedulePoll()
    {
        // A fresh single-shot timer each time: a timer does not fire again inside its own
        // handler's nested loops, and those are where the next dialog opens.
        QTimer::singleShot(5, &context_, [this] {
            if (!polling_)
                return;
            SchedulePoll();
            Poll();
        });
    }

    void Poll()
    {
        QWidget* top = QApplication::activePopupWidget();
        if (!top)
            top = QApplication::activeModalWidget();
        if (!top || std::find(driving_.begin(), driving_.end(), top) != driving_.end())
            return;
        Drive(top);
    }

    void Drive(QWidget* top)
    {
        driving_.push_back(top);
        ++drives_;
        Note(top);
        QPointer<QWidget> open(top);
        int dismissals = 0;
        while (open && open->isVisible()) {
            if (mode_ == Mode::Setup) {
                if (open->objectName() == "dlg153")
                    AnswerMeterSelection(open, true, false);
                else
                    Dismiss(open);
            } else if (mode_ == Mode::Finish || failure_ || next_ >= steps_.size()) {
                Dismiss(open);
            } else {
                const size_t i = next_++;
                // A user reads before answering: a quarter of the answers come after a while,
                // during which readings, a search's end or a meter's messages may arrive.
                if (steps_[i].b % 4 == 1) {
                    const int ms = 100 + static_cast<int>(steps_[i].b / 4 % 8) * 100;
                    Log(i, "reads for " + std::to_string(ms) + " ms");
                    WaitUntil([&] { return !open || !open->isVisible() || failure_; }, ms);
                    if (!open || !open->isVisible())
                        continue;
                }
                Answer(open, steps_[i], i);
                continue;
            }
            if (open && open->isVisible() && ++dismissals > 20) {
                Fail("the dialog '" + open->windowTitle().toStdString() + "' could not be closed");
                open->hide();
            }
        }
        driving_.pop_back();
    }

    // Notes what a dialog shows when it opens, and watches that it is not deleted under its
    // own exec (a search, a close or a hand-over deleting its parent).
    void Note(QWidget* top)
    {
        const QString caption = top->windowTitle();
        stepCaptions_ << caption;
        if (top->objectName() == "dlg158") {
            shownInfo_.clear();
            for (QLineEdit* box : top->findChildren<QLineEdit*>())
                shownInfo_ << box->text();
            if (auto* comment = top->findChild<QPlainTextEdit*>("comment"))
                shownInfo_ << comment->toPlainText();
        }
        if (auto* depth = top->findChild<QLineEdit*>("positionDepth"))
            shownDepth_ = depth->text();
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog)
            return;
        auto finished = std::make_shared<bool>(false);
        QObject::connect(dialog, &QDialog::finished, &context_, [finished] { *finished = true; });
        const std::string name = caption.toStdString();
        QObject::connect(dialog, &QObject::destroyed, &context_, [this, finished, name] {
            if (*finished)
                return;
            std::cerr << "walk: the dialog '" << name << "' was deleted while it was open\n";
            Fail("the dialog '" + name + "' was deleted while it was open (its parent went under it)");
        });
    }

    // The step's answer to what is open.
    void Answer(QWidget* top, const walk::Step& s, size_t i)
    {
        const QString caption = top->windowTitle();
        const std::string shown = caption.toStdString();
        auto click = [&](const char* name) {
            if (auto* button = top->findChild<QAbstractButton*>(name)) {
                Log(i, "answers '" + shown + "' " + name);
                button->click();
                return true;
            }
            return false;
        };
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            // An enabled item of the popup (in a submenu too), or none.
            std::vector<QAction*> items;
            for (QAction* action : menu->findChildren<QAction*>())
                if (action->objectName().startsWith("cmd") && action->isEnabled() && !action->menu() &&
                    (!action->parent() || !qobject_cast<QMenu*>(action->parent()) ||
                     qobject_cast<QMenu*>(action->parent())->menuAction()->isEnabled()))
                    items.push_back(action);
            const size_t pick = s.a % (items.size() + 1);
            if (pick < items.size()) {
                Log(i, "chooses " + items[pick]->objectName().toStdString() + " in the popup");
                items[pick]->trigger();
            } else {
                Log(i, "closes the popup");
            }
            menu->close();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            const QList<QAbstractButton*> buttons = box->buttons();
            QAbstractButton* button =
                buttons.value(static_cast<int>(s.a % std::max<qsizetype>(1, buttons.size())));
            if (!button)
                return Dismiss(top);
            const QString name = button->objectName();
            if (box->text().startsWith("Save changes to")) {
                saveAnswer_ = name;
                atSave_ = RecordsOf(window_->Doc());
            }
            Log(i, "answers '" + shown + "' " + name.toStdString());
            button->click();
            return;
        }
        const QString kind = top->objectName();
        if (kind == "dlg234" || kind == "dlg242") {
            // The engine's prompts: Next, Cancel or Repeat, sometimes with another record name.
            auto* repeat = top->findChild<QCheckBox*>(kind == "dlg234" ? "ctl1192" : "ctl1191");
            auto* id = top->findChild<QLineEdit*>("ctl1183");
            const unsigned choice = s.a % 12;
            if (id && id->isEnabled() && s.b % 2 == 0) {
                const char* const names[] = {"Core", "W", "K", "S3"};
                id->setText(QString::fromLatin1(names[(s.b / 2) % 4]));
                Log(i, "types " + id->text().toStdString());
            }
            if (choice == 0) {
                click("Cancel");
                return;
            }
            if (choice <= 3 && repeat && repeat->isEnabled()) {
                repeat->setChecked(true);
                Log(i, "ticks Repeat");
            }
            click("OK");
            return;
        }
        if (kind == "dlg243") {
            // "Repeated Measurements": sometimes resolved at the end instead.
            auto* later = top->findChild<QCheckBox*>("ctl1191");
            if (later && later->isEnabled() && s.a % 3 == 0) {
                later->setChecked(true);
                Log(i, "ticks 'resolve later'");
            }
            click("OK");
            return;
        }
        if (kind == "dlg151") {
            // A sample's volume or mass; some answers are refused and asked again.
            const char* const values[] = {"5", "2.5", "12", "0", "-3", "x"};
            const unsigned choice = s.a % 7;
            if (choice == 6) {
                Log(i, "closes '" + shown + "'");
                static_cast<QDialog*>(top)->reject();
                return;
            }
            top->findChild<QLineEdit*>("numberBox")->setText(QString::fromLatin1(values[choice]));
            Log(i, std::string("types ") + values[choice]);
            click("OK");
            return;
        }
        if (kind == "dlg153") {
            const unsigned choice = s.a % 16;
            Log(i, choice == 0   ? "cancels Meter Selection"
                   : choice == 1 ? "picks Manual Entry"
                                 : "picks the meter");
            AnswerMeterSelection(top, choice != 0, choice == 1);
            return;
        }
        if (kind == "dlg152" || kind == "dlg228") {
            if (s.a % 2 == 0 && click("OK"))
                return;
            click("Cancel");
            return;
        }
        Log(i, "closes '" + shown + "'");
        Dismiss(top);
    }

    // Closes what is open the way that changes least: No to a save question, the escape button
    // of other boxes, Cancel or Escape for dialogs.
    void Dismiss(QWidget* top)
    {
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            menu->close();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(top)) {
            QAbstractButton* button = box->findChild<QAbstractButton*>("No");
            if (!button)
                button = box->escapeButton();
            if (!button)
                button = box->findChild<QAbstractButton*>("OK");
            if (button) {
                button->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(top)) {
            dialog->reject();
            return;
        }
        top->close();
    }

    // ---- The doors.

    Snapshot Take() const
    {
        CReportWindow* w = window_;
        const ButtonModel& b = w->Engine().Buttons();
        return {w->Doc().store.Ids(),
                w->Doc().IsModified(),
                w->Engine().State().runActive != 0,
                QString::fromStdU16String(b.start.label),
                b.stop.visible,
                b.singleCycle.visible};
    }

    bool Quiet() const
    {
        // Nothing can change the records by itself: no run, no search.
        return window_ && !window_->Engine().State().runActive && !hardware_.Searching();
    }

    void Do(const walk::Step& s, size_t i)
    {
        CReportWindow* w = window_;
        const Door door = DoorOf(s);
        Log(i, Name(s).substr(0, Name(s).find(" (")));
        stepCaptions_.clear();
        shownInfo_.clear();
        shownDepth_.reset();
        const int64_t visible = std::min<int64_t>(w->Table().RowCount() - w->Table().cursor.firstVisibleRow,
                                                  w->Layout().VisibleRowCapacity());
        int row = visible > 0 ? static_cast<int>(s.a % static_cast<uint64_t>(visible)) : -1;
        // A user resolving repeats points at their rows: every third click or popup goes to a
        // row of a repeat group when one is in view.
        if (s.b % 3 == 0 && (door == kClick || door == kCtrlClick || door == kShiftClick || door == kPopup)) {
            std::vector<int> grouped;
            for (int r = 0; r < static_cast<int>(w->Content().rows.size()); ++r) {
                const CMeasurement* m = w->Doc().store.Lookup(w->Content().rows[static_cast<size_t>(r)].id);
                if (m && m->repeatOf > 0)
                    grouped.push_back(r);
            }
            if (!grouped.empty())
                row = grouped[(s.b / 3) % grouped.size()];
        }
        const int64_t pointedBefore = w->Table().PointedId();
        int id = 0; // the command this step's door leads to, 0 for none
        switch (door) {
        case kDeleteKey:
            id = cmd::kDeleteKey;
            break;
        case kButton:
            id = s.a % 2 ? cmd::kDeleteSelected : cmd::kDeleteAll;
            break;
        case kMenu:
            id = kMenuCommands[s.a % std::size(kMenuCommands)].id;
            break;
        case kRunKey:
            id = kRunKeys[s.a % std::size(kRunKeys)].id;
            break;
        case kMoreInfo:
            id = cmd::kMoreInfo;
            break;
        default:
            break;
        }
        const bool closed = id != 0 && !w->Gate(id).enabled;
        const Snapshot before = Take();
        bool checkClosed = closed;
        // What an open delete may remove: the selected records, the pointed one, or all.
        std::optional<std::vector<int64_t>> deletable;
        if (!closed && (id == cmd::kDeleteKey || id == cmd::kDeleteSelected || id == cmd::kDeleteAll ||
                        (id == cmd::kCut && !w->EditBox()->isVisible()))) {
            std::vector<int64_t> selected;
            for (int64_t record : before.ids)
                if (w->Doc().store.Lookup(record)->selected)
                    selected.push_back(record);
            deletable = id == cmd::kDeleteAll                          ? before.ids
                        : id != cmd::kDeleteKey || selected.size() > 1 ? selected
                                                                       : std::vector<int64_t>{pointedBefore};
        }

        switch (door) {
        case kClick:
        case kCtrlClick:
        case kShiftClick:
            if (row >= 0)
                Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(row, 0), Qt::LeftButton,
                      door == kCtrlClick    ? Qt::ControlModifier
                      : door == kShiftClick ? Qt::ShiftModifier
                                            : Qt::NoModifier);
            break;
        case kHeader: {
            const int slot =
                static_cast<int>(s.a % static_cast<uint64_t>(std::max(1, w->Layout().columnCount)));
            if (w->Layout().columnCount > 0)
                Mouse(w, QEvent::MouseButtonPress, w->Layout().columns[static_cast<size_t>(slot)].rect);
            break;
        }
        case kKey:
            Key(w, kKeys[s.a % std::size(kKeys)]);
            break;
        case kDeleteKey:
            Key(w, Qt::Key_Delete);
            break;
        case kButton:
            w->findChild<QPushButton*>(s.a % 2 ? "ctl1076" : "ctl1077")->click();
            break;
        case kMenu:
            frame_.findChild<QAction*>(kMenuCommands[s.a % std::size(kMenuCommands)].name)->trigger();
            break;
        case kRunKey:
            frame_.findChild<QAction*>(kRunKeys[s.a % std::size(kRunKeys)].name)->trigger();
            break;
        case kMoreInfo: {
            // The details of the pointed record as it was when More Info was asked for (readings
            // may arrive and corrections rename records while the dialog is open).
            const QStringList expected = InfoOf(pointedBefore);
            w->RunCommand(cmd::kMoreInfo);
            if (!window_)
                break;
            if (!closed && shownInfo_ != expected)
                return Fail("More Info showed another record than the pointed " +
                            std::to_string(pointedBefore) + " (it showed '" +
                            shownInfo_.join(" | ").toStdString() + "', the record is '" +
                            expected.join(" | ").toStdString() + "')");
            break;
        }
        case kDoubleClick: {
            const int depth = SlotOf(ColDepth);
            if (row < 0 || depth < 0)
                break;
            const int64_t target = w->Table().IdAt(w->Table().cursor.firstVisibleRow + row);
            const bool running = w->Engine().State().runActive;
            const std::optional<QString> depthBefore = DepthOf(target);
            Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(row, depth));
            if (running) {
                if (shownDepth_)
                    return Fail("a double click opened Edit Position during a run");
            } else if (shownDepth_ != depthBefore) {
                return Fail("Edit Position showed another record than the one double-clicked");
            }
            break;
        }
        case kPopup:
            if (row >= 0)
                Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(row, 0), Qt::RightButton);
            break;
        case kRunButton: {
            RunControls& run = w->Run();
            QPushButton* buttons[] = {run.Start(), run.Start(), run.SingleCycle(), run.Stop()};
            QPushButton* button = buttons[s.a % std::size(buttons)];
            // Only what can be clicked: a hidden or disabled button takes no click.
            if (button->isVisible() && button->isEnabled())
                button->click();
            break;
        }
        case kWait:
            Wait(s);
            break;
        case kSave:
            return Save(i);
        case kFindMeters:
            return FindMeters(i);
        case kMeterWindow:
            return MeterWindow(s, i);
        case kBadFile:
            return OpenDamaged(s);
        case kClose:
            return Close(s, i);
        default:
            break;
        }
        if (!window_)
            return Fail("the report window went without being closed");
        // A closed gate: compared before anything else happens (a reading may arrive later).
        if (checkClosed && (Take() != before || !stepCaptions_.isEmpty()))
            return Fail(std::string("a closed gate let ") + kDoorNames[door] + " act (" +
                        stepCaptions_.join(", ").toStdString() + ")");
        // A delete removes what it was asked to, or nothing when its question was cancelled
        // (deletes are closed during runs: nothing else changes the records meanwhile).
        if (deletable) {
            const std::vector<int64_t> after = window_->Doc().store.Ids();
            std::vector<int64_t> removed;
            std::set_difference(before.ids.begin(), before.ids.end(), after.begin(), after.end(),
                                std::back_inserter(removed));
            if (after.size() + removed.size() != before.ids.size())
                return Fail(std::string(kDoorNames[door]) + " added records");
            if (!removed.empty() && removed != *deletable) {
                std::string which;
                for (int64_t record : removed)
                    which += " " + std::to_string(record);
                return Fail(std::string(kDoorNames[door]) + " removed" + which +
                            ", not what was pointed or selected");
            }
        }
        QApplication::processEvents();
    }

    // Lets time pass: until a dialog opens (a prompt after a reading), the run or the search
    // ends, or a while has gone; briefly when nothing is under way.
    void Wait(const walk::Step& s)
    {
        CReportWindow* w = window_;
        const bool running = w->Engine().State().runActive;
        const bool searching = hardware_.Searching();
        const int drives = drives_;
        const int ms = running || searching ? 1000 + static_cast<int>(s.a % 4) * 500 : 30;
        WaitUntil(
            [&] {
                return drives_ != drives || failure_ || !window_ ||
                       (running && !window_->Engine().State().runActive) ||
                       (searching && !hardware_.Searching());
            },
            ms);
    }

    void Save(size_t i)
    {
        CReportWindow* w = window_;
        const int drives = drives_;
        const bool saved = w->Save();
        // What was written is what the store held then (unless a dialog let readings in).
        const Records store = RecordsOf(w->Doc());
        if (!saved)
            return Fail("the save failed");
        Log(i, "saved");
        const auto file = ReadFile(w->Doc().PathName());
        if (!file)
            return Fail("the saved file does not read");
        if (drives_ == drives && *file != store)
            return Fail("the saved file holds other records than the store: " + Difference(*file, store));
        lastSaved_ = *file;
        QApplication::processEvents();
    }

    void FindMeters(size_t i)
    {
        const bool searching = hardware_.Searching();
        frame_.findChild<QAction*>("cmd32771")->trigger();
        if (!searching && hardware_.Searching()) {
            Log(i, "search started");
            // The meter windows close as the search starts, before anything else can happen.
            for (CMeterWindow* meter : frame_.findChildren<CMeterWindow*>())
                if (meter->isVisible())
                    return Fail("F5 left the meter window '" + meter->windowTitle().toStdString() + "' open");
        }
        QApplication::processEvents();
    }

    void MeterWindow(const walk::Step& s, size_t i)
    {
        QList<CMeterWindow*> shown;
        for (CMeterWindow* meter : frame_.findChildren<CMeterWindow*>())
            if (meter->isVisible())
                shown << meter;
        const unsigned choice = s.a % 6;
        if (shown.isEmpty() || choice < 2) {
            // The Meters menu: a user cannot pick from it while it is greyed (a search runs).
            QMenu* menu = frame_.metersMenu();
            if (!menu->menuAction()->isEnabled() || menu->actions().isEmpty() ||
                menu->actions().first()->objectName() == "cmd32771") {
                Log(i, "the Meters menu offers no meter");
                return;
            }
            Log(i, "opens the meter's window");
            menu->actions().first()->trigger();
            WaitUntil(
                [&] {
                    for (CMeterWindow* meter : frame_.findChildren<CMeterWindow*>())
                        if (meter->isVisible())
                            return true;
                    return failure_.has_value();
                },
                2000);
            return;
        }
        CMeterWindow* meter = shown.first();
        if (choice == 2) {
            Log(i, "closes the meter window");
            meter->close();
        } else if (choice == 3) {
            // A period or unit choice: its reminder box is answered by the next step.
            const char* const radios[] = {"ctl1058", "ctl1059", "ctl1122", "ctl1198"};
            if (auto* radio = meter->findChild<QRadioButton*>(radios[s.b % 4])) {
                Log(i, "clicks " + std::string(radios[s.b % 4]) + " in the meter window");
                radio->click();
            }
        } else {
            // Zero or Measure, when the window offers them now.
            auto* button = meter->findChild<QPushButton*>(choice == 4 ? "ctl1123" : "ctl1019");
            if (button && button->isEnabled()) {
                Log(i, "presses " + button->text().toStdString() + " in the meter window");
                button->click();
            }
        }
        QApplication::processEvents();
    }

    // Opens a damaged file through the main frame: it opens nothing, and the walked report
    // stays as it was (records, modified flag, physical quantity).
    void OpenDamaged(const walk::Step& s)
    {
        // Without a run nothing else may touch the records or the protocol notes meanwhile.
        const bool quiet = Quiet();
        const bool modified = window_->Doc().IsModified();
        const Records records = RecordsOf(window_->Doc());
        const CorvaneDocGlobalsSnapshot globals;
        const QString& path = s.a % 2 ? files_.damagedPeriod : files_.damaged;
        if (frame_.OpenReport(path))
            return Fail("a damaged file opened");
        if (!window_)
            return Fail("opening a damaged file closed the report");
        if (frame_.Reports() != QList<CReportWindow*>{window_.data()})
            return Fail("opening a damaged file left another window");
        if (physicalQuantity != globals.quantity)
            return Fail("opening a damaged file changed the physical quantity to " +
                        std::to_string(physicalQuantity));
        if (!quiet)
            return QApplication::processEvents();
        if (RecordsOf(window_->Doc()) != records)
            return Fail("opening a damaged file changed the open report's records: " +
                        Difference(RecordsOf(window_->Doc()), records));
        if (window_->Doc().IsModified() != modified)
            return Fail("opening a damaged file changed the open report's modified flag");
        if (blankNoteShown != globals.blankNote || finalBlankNoteShown != globals.finalBlankNote)
            return Fail("opening a damaged file changed the protocol notes of the open report");
        QApplication::processEvents();
    }

    // Closes the report (Ctrl+F4 or its frame's close box), answering its question by the next
    // step; a report that closed is checked against its file and opened again.
    void Close(const walk::Step& s, size_t i)
    {
        CReportWindow* w = window_;
        const std::string path = w->Doc().PathName();
        const bool quiet = Quiet() && !w->Engine().HasKeptCycle();
        const Records before = RecordsOf(w->Doc());
        // The paused cycle's samples, which the close corrects before it saves.
        std::set<int64_t> kept;
        if (w->Engine().HasKeptCycle())
            for (const CMeasurement& m : w->Engine().State().pendingList)
                if (IsSampleLike(m.protocolCode))
                    kept.insert(m.measurementId);
        saveAnswer_.clear();
        atSave_.clear();
        if (s.a % 2)
            frame_.findChild<QAction*>("cmd57602")->trigger();
        else if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        if (window_ && frame_.Reports().contains(window_.data()))
            return; // kept open (Cancel, or a save that failed)
        Log(i, "closed");
        const auto file = ReadFile(path);
        if (!file)
            return Fail("the closed report's file does not read");
        if (saveAnswer_ == "Yes") {
            if (*file != atSave_)
                return Fail("the close saved other records than the store held: " +
                            Difference(*file, atSave_));
            for (const Record& r : *file)
                if (kept.count(r.id) && r.name.starts_with(u"Temp~"))
                    return Fail("the close saved the paused cycle uncorrected (" + Text(r.name) + ")");
            lastSaved_ = *file;
        } else if (saveAnswer_.isEmpty()) {
            // Nothing was asked: nothing had changed since the last save.
            if (quiet && *file != before)
                return Fail("a report closed without asking held other records than its file: " +
                            Difference(*file, before));
        } else if (*file != lastSaved_) {
            return Fail("a close answered " + saveAnswer_.toStdString() +
                        " changed the file: " + Difference(*file, lastSaved_));
        }
        // The walk goes on with the file opened again.
        window_ = frame_.OpenReport(QString::fromStdString(path));
        if (!window_)
            return Fail("the closed report did not open again");
        if (RecordsOf(window_->Doc()) != *file)
            return Fail("the report opened again differs from its file");
        BindMeter();
    }

    // ---- The invariants after every step.

    void Check()
    {
        CReportWindow* w = window_;
        if (!w)
            return Fail("the report window is gone");
        if (QWidget* modal = QApplication::activeModalWidget())
            return Fail("a dialog was left open: " + modal->windowTitle().toStdString());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && qobject_cast<QDialog*>(top))
                return Fail("a dialog was left open: " + top->windowTitle().toStdString());
        // The row drawn pointed is the record held pointed, which the commands act on.
        const TableState& t = w->Table();
        for (const VisibleRow& row : w->Content().rows)
            if (row.pointed != (row.id == t.PointedId() && row.id >= 0))
                return Fail("the page draws record " + std::to_string(row.id) +
                            (row.pointed ? " pointed" : " not pointed") + ", the table holds " +
                            std::to_string(t.PointedId()));
        if (t.IdAt(t.cursor.pointedRow) != t.PointedId())
            return Fail("the pointed row stands at another record than the pointed id");
        const CMeasurementStore& store = w->Doc().store;
        std::vector<int64_t> listed = t.cursor.displayList;
        std::sort(listed.begin(), listed.end());
        if (listed != store.Ids())
            return Fail("the display list does not list the store");
        // Every index of the store names every record once.
        for (int index = 1; index <= CMeasurementStore::kIndexCount; ++index) {
            std::vector<int64_t> ids;
            for (int64_t p = 0; p < store.IndexSize(index); ++p)
                ids.push_back(store.IndexIdAt(index, p));
            std::sort(ids.begin(), ids.end());
            if (ids != store.Ids())
                return Fail("index " + std::to_string(index) +
                            " of the store does not list its records once");
        }
        // The run buttons show the engine's state and follow its rules.
        const ButtonModel& b = w->Engine().Buttons();
        const EngineState& state = w->Engine().State();
        if (w->Run().Start()->text() != QString::fromStdU16String(b.start.label) ||
            w->Run().Stop()->isEnabled() != b.stop.enabled ||
            (w->Run().Start()->isVisible() && w->Run().Stop()->isVisible() != b.stop.visible))
            return Fail("the run buttons disagree with the engine");
        const bool single =
            b.start.visible && b.start.label.find(kLabelStart) != std::u16string::npos && !b.stop.visible;
        // (Meter Selection cancelled leaves it shown but disabled until the label rule runs again.)
        if (b.singleCycle.visible != single || (b.singleCycle.enabled && !single))
            return Fail("the single-cycle button does not follow the start and stop buttons");
        // The start button's label is the engine's mode: a run shows what it does and offers its
        // stop; an idle engine offers a start (or the meter's selection, or manual entry).
        const std::u16string& label = b.start.label;
        const bool offersStart = label == kLabelStart || label == kLabelSelectMeter || label == kLabelEnter;
        if (state.runActive && (!b.stop.visible || offersStart))
            return Fail("a run is active but the buttons say '" + Text(label) + "'" +
                        (b.stop.visible ? "" : " without a stop"));
        if (!state.runActive && state.engineState() == kEngineIdle && (!b.start.enabled || !offersStart))
            return Fail("no run is active but the start button says '" + Text(label) + "'" +
                        (b.start.enabled ? "" : ", disabled"));
        // The walked report is of susceptibility; nothing else may decide the quantity.
        if (physicalQuantity != 1)
            return Fail("the physical quantity became " + std::to_string(physicalQuantity));
    }

    int SlotOf(int64_t bit) const
    {
        const PageLayout& l = window_->Layout();
        for (int s = 0; s < l.columnCount; ++s)
            if (l.columns[static_cast<size_t>(s)].bit == bit)
                return s;
        return -1;
    }

    // What More Info shows of a record, as the details dialog lays it out.
    QStringList InfoOf(int64_t id) const
    {
        const CMeasurement* m = window_->Doc().store.Lookup(id);
        if (!m)
            return {};
        const MeasurementInfoTexts t =
            MeasurementInfo(*m, TableFormatOf(window_->Doc(), window_->Engine().State().meterInfo.family));
        QStringList info;
        for (const InfoLine& line : t.lines)
            info << QString::fromStdU16String(line.value);
        info << QString::fromStdU16String(t.comment).replace("\r\n", "\n");
        return info;
    }

    std::optional<QString> DepthOf(int64_t id) const
    {
        const CMeasurement* m = window_->Doc().store.Lookup(id);
        if (!m)
            return std::nullopt;
        return QLocale().toString(m->z.ToDouble(), 'g', 15);
    }

    CMainFrame& frame_;
    MeterHardware& hardware_;
    const WalkFiles& files_;
    QString path_;
    const std::vector<walk::Step>& steps_;
    QObject context_; // goes first: nothing of the walker runs once it is gone
    bool polling_ = true;
    Mode mode_ = Mode::Steps;
    size_t next_ = 0;
    std::optional<walk::Failure> failure_;
    std::vector<std::string> log_;
    std::vector<QWidget*> driving_;
    int drives_ = 0;
    QPointer<CReportWindow> window_;
    QStringList stepCaptions_;
    QStringList shownInfo_; // the values and comment More Info showed
    std::optional<QString> shownDepth_;
    QString saveAnswer_;
    Records atSave_;
    Records lastSaved_;
};

// One simulated Ozzel meter on a pty, found by the real search; the main window and its meters.
struct ReportWalk : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir settings;
    std::unique_ptr<SimulatedMeters> sims;
    std::unique_ptr<MeterHardware> hardware;
    std::unique_ptr<CMainFrame> frame;
    WalkFiles files;

    void SetUp() override
    {
        App();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        SimulatedMetersConfig config;
        config.ozzelCount = 1;
        config.directory = dir.filePath("ports").toStdString();
        config.ozzel.measureMs = 30;
        std::string error;
        config.ozzel.signal = *SignalSpec::Parse("ramp:0.0001:0.00001", error);
        QDir().mkpath(dir.filePath("ports"));
        sims = SimulatedMeters::Start(config, &error);
        ASSERT_TRUE(sims) << error;
        MeterHardware::Options options;
        options.portDir = sims->PortDirectory();
        options.searchUsb = false;
        hardware = std::make_unique<MeterHardware>(options);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 1000);
        frame->show();
        frame->AttachHardware(hardware.get());
        QString why;
        ASSERT_TRUE(hardware->Start(&why)) << why.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return frame->HardwareStatusText() == "1 Meter Detected"; }, 30000))
            << frame->HardwareStatusText().toStdString();
    }

    void TearDown() override
    {
        for (CReportWindow* report : frame->Reports())
            report->Doc().SetModified(false);
        frame->CloseAllReports();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame.reset();
        hardware.reset();
        sims.reset();
    }

    // Walks the report of `fixture`, each run on a fresh copy of it.
    void Walk(const QString& fixture, const std::vector<uint64_t>& seeds, size_t steps)
    {
        int run = 0;
        const walk::Runner walkOnce =
            [&](const std::vector<walk::Step>& drawn) -> std::optional<walk::Failure> {
            const QString path = dir.filePath(QStringLiteral("walk%1.rpx").arg(++run));
            QFile::copy(fixture, path);
            Walker walker(*frame, *hardware, files, path, drawn);
            return walker.Run();
        };
        // A run takes seconds: the shrinking stops after a minute (CORVANE_WALK_SHRINK_SECONDS).
        const auto budget = std::chrono::seconds(walk::EnvNumber("CORVANE_WALK_SHRINK_SECONDS", 60));
        walk::Run(seeds, steps, kSlotCount, walkOnce, Name, budget);
    }
};

TEST_F(ReportWalk, RandomWalksThroughAMeasuringWindowKeepOneTruthAndOneGate)
{
    const QString plain = MakeWalkReport(dir.filePath("plain.rpx"), false);
    const QString volume = MakeWalkReport(dir.filePath("volume.rpx"), true);
    files.damaged = Truncated(plain, dir.filePath("damaged.rpx"));
    files.damagedPeriod =
        Truncated(TimePeriodCopy(plain, dir.filePath("period.rpx")), dir.filePath("damaged-period.rpx"));
    Walk(plain, {11}, 80);
    Walk(volume, {12}, 80);
}

} // namespace
