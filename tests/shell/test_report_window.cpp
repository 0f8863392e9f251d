// A report window offscreen: open, edit in place, delete through the real message box, save,
// reopen, and the close question.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/ReportWindow.h"

#include "ReportFixture.h"

namespace
{

// A report of `count` records with depths 0.5, 1.0, ... and comments "c1", "c2", ...
QString MakeReport(const QString& path, int count)
{
    CCorvaneDoc doc;
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.author = u"Tester";
    doc.note = u"Fixture for the window";
    // These five bits are the columns that the window lays out, so the tests expect a column count
    // of 5 and look up slots with SlotOf.
    doc.tableColumns = ColSampleId | ColDepth | ColTime | ColMeas | ColComment;
    for (int i = 1; i <= count; ++i) {
        CMeasurement m;
        // The digits are ASCII, so copying each char into a char16_t keeps its value: 12 becomes
        // "S12".
        const std::string number = std::to_string(i);
        m.sampleId = u"S" + std::u16string(number.begin(), number.end());
        m.SetRawValue(CGreat(0.00123 * i), 1, 0, 0);
        // i lands in the seconds field, so the records lie one second apart. The largest report
        // made here has 50 records, which keeps that field below 60.
        m.timestamp = SystemTime{2026, 5, 0, 4, 10, 0, static_cast<uint16_t>(i), 0};
        m.SetDepth(CGreat(0.5 * i));
        // Dropping the leading "S" leaves the number, so record "S12" gets the comment "c12".
        m.comment = u"c" + m.sampleId.substr(1);
        doc.store.AddRecord(m);
    }
    ScriptedDialogs dialogs;
    // A gtest ASSERT cannot be used in a function that returns a value. A failed save is therefore
    // recorded as a failure, and the path is still returned.
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    return path;
}

struct Fixture : report_fixture::WindowFixture {
    // The trace is found by window title, without the extension: "survey.rpx" leaves
    // layout-survey.json. If the file cannot be opened, the EXPECT fails and an empty object comes
    // back, whose lookups read as 0, false or an empty string.
    QJsonObject LayoutTrace(const QString& title)
    {
        QFile file(dir.filePath("trace/layout-" + title + ".json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// Sends one mouse event to the centre of a page rectangle. The point goes from page to global to
// viewport coordinates, because the viewport receives the event. sendEvent is synchronous, so the
// window's handler has finished when this returns and callers can check results at once.
void Mouse(CReportWindow* w, QEvent::Type type, const PageRect& r, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint local = w->viewport()->mapFromGlobal(w->PageToGlobal(r.x + r.w / 2, r.y + r.h / 2));
    // The last button argument is the set still held down after the event, so a release must
    // report none while a press or double click includes its own button.
    QMouseEvent event(type, local, w->viewport()->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
    QApplication::sendEvent(w->viewport(), &event);
}

// The events go straight to the target, which needs no keyboard focus. If the key opens a modal
// box, this does not return until that box is closed, so its answer must be set up beforehand.
void Key(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Qt's key codes for letters equal the uppercase characters, so 'd' is sent as Key_D, while the
// text keeps the lowercase letter that a line edit inserts.
void Type(QWidget* target, const QString& text)
{
    for (QChar c : text)
        Key(target, c.toUpper().unicode(), QString(c));
}

// Column positions depend on which columns are shown, so tests find one by its bit. The result is
// -1 when the layout has no such column.
int SlotOf(const PageLayout& l, int64_t bit)
{
    for (int s = 0; s < l.columnCount; ++s)
        if (l.columns[static_cast<size_t>(s)].bit == bit)
            return s;
    return -1;
}

// Answers the next modal message box with that caption by pressing a button; records its text.
struct BoxAnswer {
    BoxAnswer(QString c, QString b) : caption(std::move(c)), button(std::move(b)) {}
    QString caption;
    QString button;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};

// Call this before the action that opens the box: that action blocks in the box's own event loop,
// and the timer fires inside it. The timer looks again every 10 ms until a box is active. It holds
// a reference, so the answer must outlive the box.
void AnswerNextBox(BoxAnswer& answer)
{
    QTimer::singleShot(10, [&answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            AnswerNextBox(answer); // not shown yet
            return;
        }
        // A box with another caption is answered too, but seen stays false, so the test fails on
        // its check and does not hang. Everything is read before the click, because the click ends
        // the box.
        answer.seen = box->windowTitle() == answer.caption;
        answer.text = box->text();
        answer.icon = box->icon();
        // The button is found by its object name, so the name given in the answer must match that
        // of a button in the box.
        box->findChild<QAbstractButton*>(answer.button)->click();
    });
}

// Loads the file into a fresh document, so the count is what was really written, whatever an open
// window holds.
int64_t StoredCount(const QString& path)
{
    CCorvaneDoc doc;
    EXPECT_TRUE(LoadReport(path.toStdString(), doc).loaded());
    return doc.store.Count();
}

TEST_F(Fixture, OpensTheReportAndTracesItsLayout)
{
    const QString path = MakeReport(dir.filePath("survey.rpx"), 50);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Table().RowCount(), 50);
    EXPECT_EQ(w->Layout().columnCount, 5);
    EXPECT_EQ(w->Content().title, QStringLiteral("survey"));
    EXPECT_EQ(frame->RecentFiles().value(0), path);
    // ctl1076 deletes the selection and ctl1077 deletes everything. With 50 rows and nothing
    // selected, only the second has work to do.
    EXPECT_FALSE(w->findChild<QPushButton*>("ctl1076")->isEnabled());
    EXPECT_TRUE(w->findChild<QPushButton*>("ctl1077")->isEnabled());

    const QJsonObject trace = LayoutTrace("survey");
    EXPECT_EQ(trace["recordCount"].toInt(), 50);
    EXPECT_EQ(trace["sortColumn"].toInt(), 0);
    // The expected width comes from the same function and the actual layout width, so the check
    // does not depend on the window's size.
    EXPECT_EQ(trace["banner"].toObject()["w"].toInt(), BannerFor(w->Layout().width).width);
    const QJsonObject firstRow = trace["rows"].toArray().at(0).toObject();
    EXPECT_EQ(firstRow["cells"].toArray().at(0).toString(), QStringLiteral("S1"));
    // Cells follow the column order: the sample id is cell 0 and the depth is cell 1, which is 0.5
    // * 1 for the first record.
    EXPECT_EQ(firstRow["cells"].toArray().at(1).toString(), QStringLiteral("0.5"));

    // Opening it again brings the same window forward.
    EXPECT_EQ(frame->OpenReport(path), w);
}

TEST_F(Fixture, HeaderClicksCycleTheDepthOrder)
{
    CReportWindow* w = frame->OpenReport(MakeReport(dir.filePath("order.rpx"), 5));
    ASSERT_NE(w, nullptr);
    const int depth = SlotOf(w->Layout(), ColDepth);
    ASSERT_GE(depth, 0);
    // Each pair is the sort column and the descending flag after one more click: ascending,
    // descending, then 0 for no sort column.
    const int64_t expected[][2] = {{ColDepth, 0}, {ColDepth, 1}, {0, 0}};
    for (const auto& e : expected) {
        // The rectangle is read from the current layout on each pass, since a click may lead to a
        // new one.
        Mouse(w, QEvent::MouseButtonPress, w->Layout().columns[static_cast<size_t>(depth)].rect);
        const QJsonObject trace = LayoutTrace("order");
        EXPECT_EQ(trace["sortColumn"].toInt(), e[0]);
        EXPECT_EQ(trace["descending"].toBool(), e[1] != 0);
    }
}

TEST_F(Fixture, CommentEditedInPlaceIsSavedAndEscCancels)
{
    const QString path = MakeReport(dir.filePath("edit.rpx"), 3);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    const int comment = SlotOf(w->Layout(), ColComment);
    QLineEdit* box = w->EditBox();

    // Esc cancels: nothing changes.
    Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(1, comment));
    ASSERT_TRUE(box->isVisible());
    // Row 1 is the second row. In file order it shows record id 2, so the box starts with "c2",
    // and the lookups below use that id.
    EXPECT_EQ(box->text(), QStringLiteral("c2"));
    Type(box, "zzz");
    Key(box, Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(w->Doc().store.Lookup(2)->comment, u"c2");
    EXPECT_FALSE(w->Doc().IsModified());

    // Enter commits through the store.
    Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(1, comment));
    ASSERT_TRUE(box->isVisible());
    // Without the selection, the typed text would be added to "c2" instead of replacing it.
    box->selectAll();
    Type(box, "dark clay");
    Key(box, Qt::Key_Return);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(w->Doc().store.Lookup(2)->comment, u"dark clay");
    EXPECT_TRUE(w->Doc().IsModified());
    // The title carries " *" while the document has unsaved changes.
    EXPECT_EQ(w->Content().title, QStringLiteral("edit *"));

    ASSERT_TRUE(w->Save());
    EXPECT_FALSE(w->Doc().IsModified());
    CCorvaneDoc saved;
    ASSERT_TRUE(LoadReport(path.toStdString(), saved).loaded());
    EXPECT_EQ(saved.store.Lookup(2)->comment, u"dark clay");
}

TEST_F(Fixture, EditorStaysWithItsRecordWhenRowsChange)
{
    CReportWindow* w = frame->OpenReport(MakeReport(dir.filePath("moving.rpx"), 4));
    ASSERT_NE(w, nullptr);
    const int comment = SlotOf(w->Layout(), ColComment);
    Mouse(w, QEvent::MouseButtonDblClick, w->Layout().CellRect(0, comment));
    ASSERT_TRUE(w->EditBox()->isVisible());
    // Kept to compare with the editor's place after its row has moved.
    const QRect before = w->EditBox()->geometry();
    // A new record arrives (as a reading would) and the order puts it before the edited one.
    CMeasurement m;
    m.sampleId = u"new";
    // 0.1 is less than the smallest fixture depth, 0.5, so ascending depth order puts the new
    // record in row 0 and pushes the edited one to row 1.
    m.SetDepth(CGreat(0.1));
    w->Doc().store.AddRecord(m);
    w->Table().HeaderClick(w->Doc().store, ColDepth);
    // The store and the table were changed directly, so the window is told before its editor is
    // checked.
    w->ReportChanged();
    ASSERT_TRUE(w->EditBox()->isVisible());
    EXPECT_EQ(w->Table().edit.recordId, 1);
    // The edited record moved down by one row, so the editor must sit exactly one row height
    // lower.
    EXPECT_EQ(w->EditBox()->geometry().y(), before.y() + kRowHeight);
    Key(w->EditBox(), Qt::Key_Return);
    EXPECT_EQ(w->Doc().store.Lookup(1)->comment, u"c1");
    // The new record got id 5 and now occupies the row where editing began. Its comment reads as a
    // single space, which shows that Enter wrote to record 1 and not to whatever is in row 0.
    EXPECT_EQ(w->Doc().store.Lookup(5)->comment, u" ");
}

TEST_F(Fixture, DeleteKeyAndDeleteSelectedAskThroughTheMessageBox)
{
    const QString path = MakeReport(dir.filePath("delete.rpx"), 6);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);

    // A pointed row and Delete: the highlighted record, after its question.
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(0, 0));
    // The press sets the pointed row, and the Delete key acts on that row.
    EXPECT_EQ(w->Table().cursor.pointedRow, 0);
    BoxAnswer cancel{"DELETE SELECTED:", "Cancel"};
    AnswerNextBox(cancel);
    Key(w, Qt::Key_Delete);
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(cancel.text, QStringLiteral("Are you sure you want to delete the highlighted measurement?"));
    EXPECT_EQ(cancel.icon, QMessageBox::Warning);
    EXPECT_EQ(w->Table().RowCount(), 6);

    BoxAnswer ok{"DELETE SELECTED:", "OK"};
    AnswerNextBox(ok);
    Key(w, Qt::Key_Delete);
    EXPECT_TRUE(ok.seen);
    EXPECT_EQ(w->Table().RowCount(), 5);
    // Ids are not reused for the rows that move up: row 0 now shows record 2, and id 1 finds
    // nothing.
    EXPECT_EQ(w->Doc().store.Lookup(1), nullptr);

    // Shift-click a range, then the "Delete Selected" button.
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(0, 0));
    // The range covers rows 0 to 2, now records 2, 3 and 4, so 2 of the 5 rows are left after the
    // delete.
    Mouse(w, QEvent::MouseButtonPress, w->Layout().CellRect(2, 0), Qt::LeftButton, Qt::ShiftModifier);
    auto* deleteSelected = w->findChild<QPushButton*>("ctl1076");
    EXPECT_TRUE(deleteSelected->isEnabled());
    BoxAnswer selected{"DELETE SELECTED:", "OK"};
    AnswerNextBox(selected);
    deleteSelected->click();
    EXPECT_TRUE(selected.seen);
    EXPECT_EQ(selected.text, QStringLiteral("Are you sure you want to delete all selected measurements?"));
    EXPECT_EQ(w->Table().RowCount(), 2);

    ASSERT_TRUE(w->Save());
    EXPECT_EQ(StoredCount(path), 2);

    // Delete All, then reopen the saved file.
    BoxAnswer all{"DELETE ALL:", "OK"};
    AnswerNextBox(all);
    w->findChild<QPushButton*>("ctl1077")->click();
    EXPECT_TRUE(all.seen);
    EXPECT_EQ(w->Table().RowCount(), 0);
    EXPECT_FALSE(w->findChild<QPushButton*>("ctl1077")->isEnabled());
    // Saving first clears the modified state, so closing asks nothing, and no answer is set up for
    // it.
    ASSERT_TRUE(w->Save());
    ASSERT_TRUE(frame->CloseAllReports());
    CReportWindow* again = frame->OpenReport(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Table().RowCount(), 0);
    EXPECT_FALSE(again->Layout().vScroll.visible);
}

TEST_F(Fixture, CloseQuestionCanKeepTheWindow)
{
    CReportWindow* w = frame->OpenReport(MakeReport(dir.filePath("close.rpx"), 2));
    ASSERT_NE(w, nullptr);
    // The flag alone is enough to bring up the close question; no record has to change.
    w->Doc().SetModified(true);
    BoxAnswer cancel{"Corvane", "Cancel"};
    AnswerNextBox(cancel);
    EXPECT_FALSE(frame->CloseAllReports());
    EXPECT_TRUE(cancel.seen);
    EXPECT_EQ(cancel.text, QStringLiteral("Save changes to close.rpx?"));
    EXPECT_EQ(frame->Reports().size(), 1);

    BoxAnswer no{"Corvane", "No"};
    AnswerNextBox(no);
    EXPECT_TRUE(frame->CloseAllReports());
    // Lets work that the close left in the event queue run before the list of reports is checked.
    QApplication::processEvents();
    EXPECT_TRUE(frame->Reports().isEmpty());
}

TEST_F(Fixture, SavingUnderAnotherExtensionIsRefused)
{
    const QString path = MakeReport(dir.filePath("typed.rpx"), 1);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    BoxAnswer refused{"FILE TYPE ERROR!", "OK"};
    AnswerNextBox(refused);
    // The extension is refused before anything is written, so no typed.txt may appear.
    EXPECT_FALSE(w->SaveAs(dir.filePath("typed.txt")));
    EXPECT_TRUE(refused.seen);
    EXPECT_FALSE(QFile::exists(dir.filePath("typed.txt")));

    // A folder that cannot be written: "SYSTEM ERROR!", the old file untouched.
    BoxAnswer failed{"SYSTEM ERROR!", "OK"};
    AnswerNextBox(failed);
    // The folder "missing" is never created, so the write itself fails, after the extension has
    // been accepted.
    EXPECT_FALSE(w->SaveAs(dir.filePath("missing/typed.rpx")));
    EXPECT_TRUE(failed.seen);
    EXPECT_EQ(StoredCount(path), 1);
}

TEST_F(Fixture, TruncatedFileOpensNothingAndSaysWhy)
{
    const QString path = MakeReport(dir.filePath("cut.rpx"), 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Keeps only the first 150 bytes, so loading runs out of data partway through the report.
    ASSERT_TRUE(file.resize(150));
    // Closed before opening the report, so the shortened file is complete on disk and no longer
    // held here.
    file.close();
    BoxAnswer error{"ARCHIVE LOAD ERROR!", "OK"};
    AnswerNextBox(error);
    EXPECT_EQ(frame->OpenReport(path), nullptr);
    EXPECT_TRUE(error.seen);
    EXPECT_TRUE(error.text.contains("cut.rpx"));
    EXPECT_TRUE(frame->Reports().isEmpty());
}

} // namespace
