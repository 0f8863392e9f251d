// Every door to a report window's command goes through the window's gate, and the commands act
// on the record shown pointed: sort, then More Info, Edit Position, Enter, arrows and Delete;
// during a run the run keys, Delete, double clicks and the deletes of the menus do nothing.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ReportFixture.h"
#include "acquisition/AcquisitionEngine.h"
#include "report/ReportFile.h"
#include "view/RunControls.h"
#include "view/model/CommandEnabling.h"

using report_fixture::MakeValueReport;
using report_fixture::WindowFixture;

namespace
{

// Aims at the middle of a rectangle given in page coordinates, converting through global
// coordinates to the viewport. One event of the given type is sent, and it has been handled when
// this returns. A release reports no button as still held, as Qt does for real ones.
void Mouse(CReportWindow* w, QEvent::Type type, const PageRect& r, Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = w->viewport()->mapFromGlobal(w->PageToGlobal(r.x + r.w / 2, r.y + r.h / 2));
    QMouseEvent event(type, local, w->viewport()->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &event);
}

// Sends the press and the release straight to the target's own key handling. Menu shortcuts are
// not consulted on this way, so the tests trigger the menu actions separately.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// Gives the position of a column among those laid out now, or -1 if it is not shown. The position
// depends on the visible columns, so look it up again after the layout changes.
int SlotOf(const PageLayout& l, int64_t bit)
{
    for (int s = 0; s < l.columnCount; ++s)
        if (l.columns[static_cast<size_t>(s)].bit == bit)
            return s;
    return -1;
}

// While alive, notes the caption of every modal window that opens and lets `act` answer it
// (by default it is rejected).
struct ModalWatch {
    // A modal dialog blocks the call that opened it, but its own event loop still runs this timer,
    // which lets the watch act from inside. Rejecting by default lets an unexpected dialog fail a
    // test instead of hanging it. A custom `act` replaces that and must close the dialog itself.
    explicit ModalWatch(std::function<void(QWidget*)> act = {})
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            QWidget* modal = QApplication::activeModalWidget();
            // The timer fires again while the same dialog is still open, so a dialog already seen
            // is skipped and its caption is noted once.
            if (!modal || modal == last)
                return;
            last = modal;
            captions << modal->windowTitle();
            if (act)
                act(modal);
            else if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        });
        timer.start();
    }
    QTimer timer;
    // A QPointer turns null when the dialog is destroyed, so a later dialog at the same address is
    // not taken for the old one.
    QPointer<QWidget> last;
    QStringList captions;
};

// Clicks the button of that name on the modal (message boxes name theirs "OK", "Cancel").
std::function<void(QWidget*)> Click(const QString& button)
{
    // The name must match a button of the modal, because the watch visits each modal once and does
    // not try again.
    return [button](QWidget* modal) {
        if (auto* b = modal->findChild<QAbstractButton*>(button))
            b->click();
    };
}

QAction* Action(CMainFrame& frame, const char* name)
{
    auto* action = frame.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    return action;
}

struct Doors : WindowFixture {
    // Puts the window's engine into a run as it shows one: start busy, stop shown, no single cycle.
    static void SimulateRun(CReportWindow* w)
    {
        // Only the state is set; no measurement starts and nothing will end this run. The flag,
        // the button model and the single cycle button are updated first, since RenderPage then
        // brings the window in line with them. A test sets runActive back to 0 itself.
        w->Engine().State().runActive = 1;
        ButtonModel& b = w->Engine().Buttons();
        b.start = {kLabelMeasuring, false, true};
        b.stop.visible = b.stop.enabled = true;
        b.UpdateSingleCycle();
        w->RenderPage();
    }
};

TEST_F(Doors, AfterASortEveryCommandActsOnTheRecordShownPointed)
{
    const QString path = MakeValueReport(dir.filePath("sorted.rpx"), 5);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    // Rows count from 0 and the records are still in stored order, so row 1 is S2.
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(1, 0)); // S2
    const int depth = SlotOf(w->Layout(), ColDepth);
    ASSERT_GE(depth, 0);
    // "Depth (z)" twice: descending, S5 S4 S3 S2 S1; S2 now stands at row 3, S4 at its old row.
    for (int click = 0; click < 2; ++click)
        Mouse(w, QEvent::MouseButtonPress, w->Layout().columns[static_cast<size_t>(depth)].rect);
    ASSERT_EQ(w->Table().cursor.displayList, (std::vector<int64_t>{5, 4, 3, 2, 1}));
    EXPECT_TRUE(w->Doc().store.Lookup(2)->pointed) << "the edge follows the record";
    EXPECT_EQ(w->Table().cursor.pointedRow, 3);

    QString comment;
    {
        // RunCommand returns only after the dialog closes, so the text is read while it is open,
        // and the dialog is then rejected to leave the record unchanged.
        ModalWatch watch([&](QWidget* modal) {
            comment = modal->findChild<QPlainTextEdit*>("comment")->toPlainText();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_TRUE(w->RunCommand(cmd::kMoreInfo));
    }
    // The fixture writes each record's number into its comment. A command that still used the old
    // row 1 would show S4 and its "4" here.
    EXPECT_EQ(comment, QStringLiteral("Comment:\nc, \"2\"")) << "More Info on S2";

    QString shownDepth;
    {
        ModalWatch watch([&](QWidget* modal) {
            shownDepth = modal->findChild<QLineEdit*>("positionDepth")->text();
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_TRUE(w->RunCommand(cmd::kEditPosition));
    }
    // The fixture sets the depth to 0.5 times the number, so S2 gives 1 and S4 would give 2.
    EXPECT_EQ(shownDepth, QStringLiteral("1")) << "Edit Position on S2 (depth 1.0)";

    Key(w, Qt::Key_Return);
    EXPECT_TRUE(w->Doc().store.Lookup(2)->selected);
    EXPECT_FALSE(w->Doc().store.Lookup(4)->selected);
    Key(w, Qt::Key_Return);
    // In the descending order S2 is at row 3, so Up reaches S3 at row 2 and Down comes back to S2.
    Key(w, Qt::Key_Up);
    EXPECT_TRUE(w->Doc().store.Lookup(3)->pointed) << "Up: the row above S2";
    Key(w, Qt::Key_Down);
    ASSERT_TRUE(w->Doc().store.Lookup(2)->pointed);

    // This watch lives to the end of the test and confirms whatever opens. Its caption list then
    // shows that Delete asked exactly one question.
    ModalWatch ok(Click("OK"));
    Key(w, Qt::Key_Delete);
    EXPECT_EQ(ok.captions, QStringList{"DELETE SELECTED:"});
    EXPECT_EQ(w->Doc().store.Lookup(2), nullptr) << "S2 deleted";
    EXPECT_NE(w->Doc().store.Lookup(4), nullptr) << "S4 kept";
    EXPECT_EQ(w->Table().cursor.pointedRow, -1) << "the pointed record is gone: nothing pointed";
    ASSERT_TRUE(w->Save());
    // Loading the file into a fresh document shows that the deletion reached the disk and not just
    // the open window.
    CCorvaneDoc saved;
    ASSERT_TRUE(LoadReport(path.toStdString(), saved).loaded());
    EXPECT_EQ(saved.store.Lookup(2), nullptr);
    EXPECT_NE(saved.store.Lookup(4), nullptr);
}

TEST_F(Doors, DeletingOtherRecordsKeepsThePointedRecordAtItsNewRow)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("keep.rpx"), 5));
    ASSERT_NE(w, nullptr);
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(0, 0));
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(1, 0)); // S2 pointed, anchor S2
    // The selection leaves out the pointed record, so the delete takes S1 and S3 while S2 has to
    // survive.
    w->Doc().SetSelected(1, true);
    w->Doc().SetSelected(3, true);
    w->RenderPage();
    ModalWatch ok(Click("OK"));
    w->findChild<QPushButton*>("ctl1076")->click();
    ASSERT_EQ(w->Table().cursor.displayList, (std::vector<int64_t>{2, 4, 5}));
    // S2 moves from row 1 to row 0 because S1 above it is gone. Keeping the old row number would
    // have pointed at S4.
    EXPECT_EQ(w->Table().cursor.pointedRow, 0);
    EXPECT_EQ(w->Table().PointedId(), 2);
}

TEST_F(Doors, RunKeysDoNothingWhereTheirButtonsCannotBePressed)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("nometer.rpx"), 3));
    ASSERT_NE(w, nullptr);
    // No meter: the start button offers "Select Meter"; Ctrl+F9 must leave it so, silently.
    const QString before = w->Run().Start()->text();
    // The single cycle button must not be both visible and enabled here, or the key would rightly
    // do something and the checks below would prove nothing.
    ASSERT_FALSE(w->Run().SingleCycle()->isVisible() && w->Run().SingleCycle()->isEnabled());
    {
        ModalWatch watch;
        Action(*frame, "keySingleCycle")->trigger();
        EXPECT_TRUE(watch.captions.isEmpty()) << watch.captions.join(", ").toStdString();
    }
    EXPECT_EQ(w->Run().Start()->text(), before);

    // During a run: Ctrl+F9 and F9 neither show an error nor hide Stop.
    SimulateRun(w);
    ASSERT_TRUE(w->Run().Stop()->isVisible());
    {
        ModalWatch watch;
        Action(*frame, "keySingleCycle")->trigger();
        Action(*frame, "keyStart")->trigger();
        EXPECT_TRUE(watch.captions.isEmpty()) << watch.captions.join(", ").toStdString();
    }
    EXPECT_TRUE(w->Run().Stop()->isVisible());
    EXPECT_EQ(w->Run().Start()->text(), QString::fromUtf16(kLabelMeasuring));
    // No real run will clear the flag, so it is cleared before TearDown closes the report.
    w->Engine().State().runActive = 0;
}

TEST_F(Doors, DuringARunNoDoorChangesRecords)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("run.rpx"), 4));
    ASSERT_NE(w, nullptr);
    // The repeat group and the two selected records give the merge and delete commands something
    // to work on. Whatever is refused below is then refused because of the run and not for lack of
    // a target.
    w->Engine().State().repeatGroups[1] = {1, 2};
    w->Doc().SetSelected(1, true);
    w->Doc().SetSelected(3, true);
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(1, 0));
    SimulateRun(w);
    const int depth = SlotOf(w->Layout(), ColDepth);

    // One watch covers all the doors below, so a single question from any of them shows up in its
    // captions.
    ModalWatch watch;
    Key(w, Qt::Key_Delete);                                                // the key
    Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(1, depth)); // Edit Position
    w->findChild<QPushButton*>("ctl1076")->click();                        // page buttons
    w->findChild<QPushButton*>("ctl1077")->click();
    for (const char* name : {"cmd1076", "cmd1077", "cmd32857", "cmd32858", "cmd32859", "cmd57635"})
        Action(*frame, name)->trigger(); // menus, Ctrl+X
    Key(w, Qt::Key_X, Qt::ControlModifier);
    EXPECT_FALSE(w->RunCommand(cmd::kEditPosition));
    EXPECT_FALSE(w->RunCommand(cmd::kMergePointed));
    // Lets queued events run first, so that a box opened with a delay is noticed too.
    QApplication::processEvents();
    EXPECT_TRUE(watch.captions.isEmpty()) << watch.captions.join(", ").toStdString();
    EXPECT_EQ(w->Doc().store.Count(), 4);
    EXPECT_FALSE(w->Doc().IsModified());

    // The menus show the same: off while the run lasts.
    QMenu* report = frame->findChild<QMenu*>("reportMenu");
    // Emitting the signal makes the menu refresh its actions without being opened on screen, where
    // it would wait for a choice.
    emit report->aboutToShow();
    for (const char* name : {"cmd1076", "cmd1077", "cmd32793"})
        EXPECT_FALSE(Action(*frame, name)->isEnabled()) << name;
    EXPECT_FALSE(frame->findChild<QMenu*>("menuRepeats")->menuAction()->isEnabled())
        << "Manage Repeated Measures during a run";
    emit report->aboutToHide();
    w->Engine().State().runActive = 0;
    // The states are worked out when the menu is about to show, so it is announced again after the
    // run flag is cleared.
    emit report->aboutToShow();
    EXPECT_TRUE(frame->findChild<QMenu*>("menuRepeats")->menuAction()->isEnabled());
    emit report->aboutToHide();
}

TEST_F(Doors, DeletesAndCutNeedSomethingToActOn)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("idle.rpx"), 3));
    ASSERT_NE(w, nullptr);
    QMenu* report = frame->findChild<QMenu*>("reportMenu");
    emit report->aboutToShow();
    EXPECT_FALSE(Action(*frame, "cmd1076")->isEnabled()) << "nothing selected";
    // Delete All needs stored records only, so it is on although nothing is selected.
    EXPECT_TRUE(Action(*frame, "cmd1077")->isEnabled());
    emit report->aboutToHide();

    // Nothing selected: the menu's delete, Cut and Ctrl+X ask nothing and keep the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("keep me"));
    {
        ModalWatch watch;
        Action(*frame, "cmd1076")->trigger();
        Action(*frame, "cmd57635")->trigger();
        Key(w, Qt::Key_X, Qt::ControlModifier);
        EXPECT_TRUE(watch.captions.isEmpty()) << watch.captions.join(", ").toStdString();
    }
    // A cut that went ahead with an empty selection could have replaced this text, so it serves as
    // a marker.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep me"));
    EXPECT_FALSE(w->Doc().IsModified());

    // Nothing stored: Delete All is off everywhere and confirming cannot mark the report.
    {
        ModalWatch ok(Click("OK"));
        Action(*frame, "cmd1077")->trigger();
        EXPECT_EQ(ok.captions, QStringList{"DELETE ALL:"});
    }
    // Saving clears the modified mark left by Delete All. The last check can then tell whether
    // deleting from an empty report sets it again.
    ASSERT_TRUE(w->Save());
    emit report->aboutToShow();
    EXPECT_FALSE(Action(*frame, "cmd1077")->isEnabled());
    emit report->aboutToHide();
    {
        // This watch would press OK, so a question that did appear would be carried through and
        // not merely cancelled.
        ModalWatch watch(Click("OK"));
        Action(*frame, "cmd1077")->trigger();
        w->findChild<QPushButton*>("ctl1077")->click();
        EXPECT_TRUE(watch.captions.isEmpty()) << watch.captions.join(", ").toStdString();
    }
    EXPECT_FALSE(w->Doc().IsModified());
}

TEST_F(Doors, TablePopupOffersTableSettingsAndFollowsTheGate)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("popup.rpx"), 3));
    ASSERT_NE(w, nullptr);
    std::map<QString, bool> shown;
    // Armed before the right click, because the popup holds up that call until it closes. If no
    // popup is active when the timer fires, `shown` stays empty and the assertion below fails.
    QTimer::singleShot(20, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->findChildren<QAction*>())
            if (!a->objectName().isEmpty())
                shown[a->objectName()] = a->isEnabled();
        // This pass takes the actions listed in the menu itself, whoever owns them, and adds the
        // text to the key. The name and the wording can then be checked together.
        for (QAction* a : menu->actions())
            if (!a->objectName().isEmpty())
                shown[a->objectName() + " " + a->text()] = a->isEnabled();
        // Closing the popup lets the mouse press that opened it return.
        menu->close();
    });
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(0, 0), Qt::RightButton);
    ASSERT_FALSE(shown.empty());
    // Only the presence of the entry matters here, so the key is counted and its enabled state is
    // ignored.
    EXPECT_TRUE(shown.count("cmd32803 &Table Settings...")) << "the popup's Table Settings";
    // The right click on row 0 also points that row, which is what More Info needs. It selects
    // nothing, so Cut Selected stays off.
    EXPECT_TRUE(shown["cmd32801"]) << "More Info: a row is pointed";
    EXPECT_TRUE(shown["cmd32812"]);
    EXPECT_FALSE(shown["cmd32813"]) << "Cut Selected: nothing selected";
    EXPECT_FALSE(shown["cmd32802"]);
}

} // namespace
