// Opening and closing report windows, and choosing their meter, offscreen: what a repaired file
// opens as, and what an untouched Meter Selection leaves.
#include <gtest/gtest.h>

#include "ReportFixture.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineState.h"
#include "core/Vocabulary.h"
#include "view/QtDialogs.h"

namespace
{

using report_fixture::WindowFixture;

struct OpenCloseFixture : WindowFixture {
};

void SpinUntil(const std::function<bool()>& done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A file whose indices had to be rebuilt says so once, and opens unmodified: nothing the user
// did needs saving.
TEST_F(OpenCloseFixture, AFileWithRebuiltIndicesOpensUnmodified)
{
    const QString path = dir.filePath("repaired.rpx");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_TEST_DATA "/report/pc_v5_no_marker.rpx"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString caption;
    report_fixture::AnswerBox("OK", &caption);
    CReportWindow* report = frame->OpenReport(path);
    ASSERT_NE(report, nullptr);
    SpinUntil([&] { return !caption.isEmpty(); });
    EXPECT_EQ(caption, "ARCHIVE LOAD ERROR!");
    QCoreApplication::processEvents();
    EXPECT_FALSE(report->Doc().IsModified());

    // Closing asks nothing.
    const int dialogsBefore = static_cast<int>(DialogTrace().size());
    frame->findChild<QAction*>("cmd57602")->trigger();
    SpinUntil([&] { return frame->Reports().isEmpty(); }, 2000);
    EXPECT_TRUE(frame->Reports().isEmpty());
    EXPECT_EQ(static_cast<int>(DialogTrace().size()), dialogsBefore);
}

// Meter Selection opened and confirmed with OK without a pick: the report keeps no meter, is not
// modified, and "Manual Entry" is not bound by the list taking the focus.
TEST_F(OpenCloseFixture, MeterSelectionUntouchedChangesNothing)
{
    QString error;
    ASSERT_TRUE(hardware->Start(&error)) << error.toStdString();
    CReportWindow* report = frame->OpenReport(report_fixture::MakeValueReport(dir.filePath("a.rpx"), 2));
    ASSERT_NE(report, nullptr);
    const int64_t storedBefore = report->Doc().storedMeterIndex;
    const int64_t familyBefore = report->Doc().storedMeterInfo.family;

    int lines = -1;
    int selectedAtOk = -2;
    int tries = 0;
    std::function<void()> whenListed;
    QObject context; // goes first: no look is left to run after the test
    whenListed = [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QListWidget*>("ctl1009") : nullptr;
        // The list has its lines and the focus (which made its first line current before).
        const bool listed = list && list->count() > 0 && list->isEnabled();
        ++tries;
        if (!(listed && list->hasFocus()) && tries < 250) {
            QTimer::singleShot(20, &context, whenListed);
            return;
        }
        if (!listed) {
            if (dialog) // no list came: the test fails below, without hanging
                dialog->reject();
            return;
        }
        lines = list->count();
        selectedAtOk = list->selectedItems().isEmpty() ? -1 : list->row(list->selectedItems().first());
        dialog->findChild<QPushButton*>("OK")->click();
    };
    QTimer::singleShot(20, &context, whenListed);
    frame->findChild<QAction*>("cmd32793")->trigger();
    EXPECT_GE(lines, 1);
    EXPECT_EQ(selectedAtOk, -1) << "no line is chosen until the user picks one";
    EXPECT_FALSE(report->Doc().IsModified());
    EXPECT_EQ(report->Doc().storedMeterIndex, storedBefore);
    EXPECT_EQ(report->Doc().storedMeterInfo.family, familyBefore);
    EXPECT_EQ(report->Engine().State().meterIndex, -1);
}

// Ctrl+F4 while a message box of the report is open (a nested loop of the report's own) leaves
// the window until the box has returned; then it closes as usual.
TEST_F(OpenCloseFixture, ClosingWaitsForTheReportsOwnDialog)
{
    CReportWindow* report = frame->OpenReport(report_fixture::MakeValueReport(dir.filePath("a.rpx"), 2));
    ASSERT_NE(report, nullptr);
    QPointer<CReportWindow> alive(report);
    QAction* close = frame->findChild<QAction*>("cmd57602");
    bool goneUnderTheBox = true;
    QTimer::singleShot(20, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        close->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        goneUnderTheBox = !alive;
        if (alive)
            box->findChild<QAbstractButton*>("OK")->click();
    });
    ShowMessageBox(report, u"A note of the report.", u"NOTE:", MB_ICONNONE, MB_OK);
    ASSERT_FALSE(goneUnderTheBox);
    ASSERT_TRUE(alive);
    close->trigger();
    SpinUntil([&] { return frame->Reports().isEmpty(); }, 2000);
    EXPECT_TRUE(frame->Reports().isEmpty());
}

// Closing a measuring report corrects its cycle before asking to save. The corrections ask for
// each sample's volume; what the meter sends meanwhile must wait for them (the engine is
// entered through its host), or it would reset the engine and empty the cycle.
TEST_F(OpenCloseFixture, ClosingAMeasuringReportCorrectsThroughTheHost)
{
    CReportWindow* report = frame->OpenReport(report_fixture::MakeValueReport(dir.filePath("a.rpx"), 2));
    ASSERT_NE(report, nullptr);
    CCorvaneDoc& doc = report->Doc();
    doc.specificKind = SpecificVolume;
    doc.specificReference = CGreat(10.0);
    doc.sameSampleValue = 0;
    const std::vector<int64_t> ids = doc.store.Ids();
    ASSERT_EQ(ids.size(), 2u);
    CMeasurement blank;
    blank.protocolCode = 100;
    blank.SetRawValue(CGreat(0.0), 1, 0, 0);
    // The first sample is complete; the second, the reading under way, is left out.
    CMeasurement first;
    CMeasurement underWay;
    ASSERT_TRUE(doc.store.Lookup(ids[0], first));
    ASSERT_TRUE(doc.store.Lookup(ids[1], underWay));
    first.protocolCode = underWay.protocolCode = 200;
    EngineState& state = report->Engine().State();
    state.pendingList = {blank, first, underWay};
    state.freshStart = 0;
    state.runActive = 1;

    int questions = 0;
    bool heldDuringQuestion = true;
    QString saveQuestion;
    int ticks = 0;
    std::function<void()> answer;
    QObject context; // goes first: no answer is left to run after the test
    answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            saveQuestion = box->text();
            box->findChild<QAbstractButton*>("No")->click();
            return;
        }
        if (modal && modal->findChild<QLineEdit*>("numberBox")) {
            ++questions;
            heldDuringQuestion = heldDuringQuestion && report->InsideEngine();
            modal->findChild<QLineEdit*>("numberBox")->setText(QStringLiteral("5"));
            modal->findChild<QPushButton*>("OK")->click();
        }
        if (++ticks < 150)
            QTimer::singleShot(20, &context, answer);
    };
    QTimer::singleShot(20, &context, answer);
    doc.SetModified(true);
    frame->findChild<QAction*>("cmd57602")->trigger();
    SpinUntil([&] { return frame->Reports().isEmpty(); }, 3000);
    EXPECT_GE(questions, 1) << "the sample's volume was asked";
    EXPECT_TRUE(heldDuringQuestion) << "the meter's messages wait while the corrections ask";
    EXPECT_EQ(saveQuestion, "Save changes to a.rpx?");
    EXPECT_TRUE(frame->Reports().isEmpty());
}

} // namespace
