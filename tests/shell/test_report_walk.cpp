// A seeded random walk through a real report window offscreen: clicks, header clicks, keys,
// double clicks, the page buttons, the main menu's commands and their accelerators (enabled or
// not), More Info, readings that arrive, runs that start and end, saves. After every step: the
// record shown pointed is the one More Info and Edit Position show and the next delete removes;
// a command whose gate was closed changed nothing and showed nothing; the run buttons show the
// engine's state; no dialog is left open; a save reads back as the store holds it.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include <set>

#include "../view/model/WalkRunner.h"
#include "ReportFixture.h"
#include "acquisition/AcquisitionEngine.h"
#include "report/ReportFile.h"
#include "view/RunControls.h"
#include "view/model/CommandEnabling.h"

using report_fixture::MakeValueReport;

namespace
{

enum Kind {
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
    kReading,
    kRun,
    kSave,
    kKinds
};
const char* const kKindNames[] = {"click",      "ctrl-click", "shift-click", "header",    "key",
                                  "Delete key", "button",     "menu",        "More Info", "double-click",
                                  "reading",    "run on/off", "save"};

struct MenuCommand {
    const char* name;
    int id;
};
const MenuCommand kMenuCommands[] = {
    {"cmd1076", cmd::kDeleteSelected},
    {"cmd1077", cmd::kDeleteAll},
    {"cmd57635", cmd::kCut},
    {"cmd32857", cmd::kMergeSelectedMenu},
    {"cmd32858", cmd::kSmallestSelectedMenu},
    {"keyStart", cmd::kStart},
    {"keySingleCycle", cmd::kSingleCycle},
    {"keyStop", cmd::kStop},
    {"cmd32829", cmd::kPositionSettings},
};
const int kKeys[] = {Qt::Key_Return, Qt::Key_Escape,   Qt::Key_Up,   Qt::Key_Down,
                     Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};

std::string Name(const walk::Step& s)
{
    std::string text = kKindNames[s.kind];
    if (s.kind == kMenu)
        text += std::string(" ") + kMenuCommands[s.a % std::size(kMenuCommands)].name;
    return text + " a=" + std::to_string(s.a) + (s.b % 2 ? " answer OK" : " answer Cancel");
}

void Mouse(CReportWindow* w, QEvent::Type type, const PageRect& r,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint local = w->viewport()->mapFromGlobal(w->PageToGlobal(r.x + r.w / 2, r.y + r.h / 2));
    QMouseEvent event(type, local, w->viewport()->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QApplication::sendEvent(w->viewport(), &event);
}

void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

struct Snapshot {
    std::vector<int64_t> ids;
    bool modified = false;
    bool operator==(const Snapshot&) const = default;
};

class Walker
{
public:
    Walker(CMainFrame& frame, const QString& path) : frame_(frame)
    {
        window_ = frame.OpenReport(path);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    ~Walker()
    {
        timer_.stop();
        if (window_) {
            window_->Engine().State().runActive = 0;
            window_->Doc().SetModified(false);
        }
        frame_.CloseAllReports();
        QApplication::processEvents();
    }
    bool Opened() const { return window_ != nullptr; }

    std::optional<walk::Failure> Do(const walk::Step& s)
    {
        CReportWindow* w = window_;
        answer_ = s.b % 2 ? QStringLiteral("OK") : QStringLiteral("Cancel");
        captions_.clear();
        shownComment_.reset();
        shownDepth_.reset();
        const int64_t visible = std::min<int64_t>(w->Table().RowCount() - w->Table().cursor.firstVisibleRow,
                                                  w->Layout().VisibleRowCapacity());
        const int row = visible > 0 ? static_cast<int>(s.a % static_cast<uint64_t>(visible)) : -1;
        const int64_t pointedBefore = w->Table().PointedId();
        int id = 0; // the command this step's door leads to, 0 for none
        switch (s.kind) {
        case kDeleteKey:
            id = cmd::kDeleteKey;
            break;
        case kButton:
            id = s.a % 2 ? cmd::kDeleteSelected : cmd::kDeleteAll;
            break;
        case kMenu:
            id = kMenuCommands[s.a % std::size(kMenuCommands)].id;
            break;
        case kMoreInfo:
            id = cmd::kMoreInfo;
            break;
        default:
            break;
        }
        const bool closed = id != 0 && !w->Gate(id).enabled;
        const Snapshot before = Take();

        switch (s.kind) {
        case kClick:
        case kCtrlClick:
        case kShiftClick:
            if (row >= 0)
                Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(row, 0),
                      s.kind == kCtrlClick    ? Qt::ControlModifier
                      : s.kind == kShiftClick ? Qt::ShiftModifier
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
        case kMoreInfo:
            w->RunCommand(cmd::kMoreInfo);
            if (!closed && (!shownComment_ || !CommentOf(pointedBefore) ||
                            !shownComment_->endsWith(QStringLiteral("\n") + *CommentOf(pointedBefore))))
                return walk::Failure{0, "More Info showed another record than the pointed " +
                                            std::to_string(pointedBefore)};
            break;
        case kDoubleClick: {
            const int depth = SlotOf(ColDepth);
            if (row < 0 || depth < 0)
                break;
            const int64_t target = w->Table().IdAt(w->Table().cursor.firstVisibleRow + row);
            Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(row, depth));
            if (w->Engine().State().runActive) {
                if (!captions_.isEmpty())
                    return walk::Failure{0, "a double click opened a dialog during a run"};
            } else if (shownDepth_ != DepthOf(target)) {
                return walk::Failure{0, "Edit Position showed another record than the one double-clicked"};
            }
            break;
        }
        case kReading: {
            CMeasurement m;
            m.sampleId = u"N" + std::u16string(1, static_cast<char16_t>(u'A' + s.a % 26));
            m.SetRawValue(CGreat(1.0 + s.a % 50), 1, 0, 0);
            m.SetDepth(CGreat(0.25 * (s.a % 17)));
            m.comment = u"n" + std::u16string(1, static_cast<char16_t>(u'a' + s.a % 26));
            w->Doc().store.AddRecord(m);
            w->ReportChanged();
            break;
        }
        case kRun:
            if (w->Engine().State().runActive)
                EndRun(w);
            else
                StartRun(w);
            break;
        case kSave:
            if (w->Engine().State().runActive == 0)
                return SaveAndReadBack(w);
            break;
        default:
            break;
        }
        QApplication::processEvents();
        if (closed && (Take() != before || !captions_.isEmpty()))
            return walk::Failure{0, std::string("a closed gate let ") + kKindNames[s.kind] + " act (" +
                                        captions_.join(", ").toStdString() + ")"};
        return Check();
    }

private:
    // Answers what opens: message boxes with the step's answer, other dialogs after noting
    // what they show.
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered_)
            return;
        answered_ = modal;
        captions_ << modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            for (const QString& name : {answer_, QStringLiteral("No"), QStringLiteral("OK")})
                if (auto* button = box->findChild<QAbstractButton*>(name)) {
                    button->click();
                    return;
                }
        }
        if (auto* comment = modal->findChild<QPlainTextEdit*>("comment"))
            shownComment_ = comment->toPlainText();
        if (auto* depth = modal->findChild<QLineEdit*>("positionDepth"))
            shownDepth_ = depth->text();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    }

    Snapshot Take() const { return {window_->Doc().store.Ids(), window_->Doc().IsModified()}; }

    int SlotOf(int64_t bit) const
    {
        const PageLayout& l = window_->Layout();
        for (int s = 0; s < l.columnCount; ++s)
            if (l.columns[static_cast<size_t>(s)].bit == bit)
                return s;
        return -1;
    }

    std::optional<QString> CommentOf(int64_t id) const
    {
        const CMeasurement* m = window_->Doc().store.Lookup(id);
        if (!m)
            return std::nullopt;
        return QString::fromStdU16String(m->comment);
    }

    std::optional<QString> DepthOf(int64_t id) const
    {
        const CMeasurement* m = window_->Doc().store.Lookup(id);
        if (!m)
            return std::nullopt;
        return QLocale().toString(m->z.ToDouble(), 'g', 15);
    }

    static void StartRun(CReportWindow* w)
    {
        w->Engine().State().runActive = 1;
        ButtonModel& b = w->Engine().Buttons();
        saved_ = b;
        b.start = {kLabelMeasuring, false, true};
        b.stop.visible = b.stop.enabled = true;
        b.UpdateSingleCycle();
        w->RenderPage();
    }

    static void EndRun(CReportWindow* w)
    {
        w->Engine().State().runActive = 0;
        w->Engine().Buttons() = saved_;
        w->RenderPage();
    }

    std::optional<walk::Failure> SaveAndReadBack(CReportWindow* w)
    {
        if (!w->Save())
            return walk::Failure{0, "the save failed"};
        CCorvaneDoc read;
        if (!LoadReport(w->Doc().PathName(), read).loaded())
            return walk::Failure{0, "the saved file does not read"};
        if (read.store.Ids() != w->Doc().store.Ids())
            return walk::Failure{0, "the saved file holds other records than the store"};
        for (int64_t id : read.store.Ids())
            if (read.store.Lookup(id)->sampleId != w->Doc().store.Lookup(id)->sampleId)
                return walk::Failure{0, "a saved record differs from the store's"};
        return Check();
    }

    std::optional<walk::Failure> Check() const
    {
        CReportWindow* w = window_;
        if (QApplication::activeModalWidget())
            return walk::Failure{0, "a dialog was left open"};
        // The row drawn pointed is the record held pointed, which the commands act on.
        const TableState& t = w->Table();
        for (const VisibleRow& row : w->Content().rows)
            if (row.pointed != (row.id == t.PointedId() && row.id >= 0))
                return walk::Failure{0, "the page draws record " + std::to_string(row.id) +
                                            (row.pointed ? " pointed" : " not pointed") +
                                            ", the table holds " + std::to_string(t.PointedId())};
        if (t.IdAt(t.cursor.pointedRow) != t.PointedId())
            return walk::Failure{0, "the pointed row stands at another record than the pointed id"};
        std::vector<int64_t> listed = t.cursor.displayList;
        std::sort(listed.begin(), listed.end());
        if (listed != w->Doc().store.Ids())
            return walk::Failure{0, "the display list does not list the store"};
        // The run buttons show the engine's state.
        const ButtonModel& b = w->Engine().Buttons();
        if (w->Run().Start()->text() != QString::fromStdU16String(b.start.label) ||
            w->Run().Stop()->isEnabled() != b.stop.enabled ||
            (w->Run().Start()->isVisible() && w->Run().Stop()->isVisible() != b.stop.visible))
            return walk::Failure{0, "the run buttons disagree with the engine"};
        return std::nullopt;
    }

    CMainFrame& frame_;
    QPointer<CReportWindow> window_;
    QTimer timer_;
    QPointer<QWidget> answered_;
    QString answer_;
    QStringList captions_;
    std::optional<QString> shownComment_;
    std::optional<QString> shownDepth_;
    static inline ButtonModel saved_;
};

struct ReportWalk : report_fixture::WindowFixture {
};

TEST_F(ReportWalk, RandomWalksThroughTheWindowKeepOneTruthAndOneGate)
{
    const QString fixture = MakeValueReport(dir.filePath("fixture.rpx"), 8);
    int run = 0;
    const walk::Runner walkOnce = [&](const std::vector<walk::Step>& steps) -> std::optional<walk::Failure> {
        // Each run on a fresh copy of the report.
        const QString path = dir.filePath(QStringLiteral("walk%1.rpx").arg(++run));
        QFile::copy(fixture, path);
        Walker walker(*frame, path);
        if (!walker.Opened())
            return walk::Failure{0, "the report did not open"};
        for (size_t i = 0; i < steps.size(); ++i)
            if (auto failure = walker.Do(steps[i])) {
                failure->step = i;
                return failure;
            }
        return std::nullopt;
    };
    walk::Run({11, 12}, 80, kKinds, walkOnce, Name);
}

} // namespace
