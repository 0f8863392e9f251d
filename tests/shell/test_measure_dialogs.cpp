// The dialogs a run asks through, shown for real offscreen and answered by their captions: the
// prompt's Repeat/Next relabelling and answers, the number question's limit messages, and the
// number question's limit rule itself.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "ReportFixture.h"
#include "acquisition/AcquisitionEngine.h"
#include "report/CorvaneDoc.h"
#include "report/CorvaneDocGlobals.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"
#include "view/PromptDialogs.h"

namespace
{

// Runs `act` on the modal window titled `caption` once it shows.
void WhenShown(const QString& caption, std::function<void(QWidget*)> act)
{
    QTimer::singleShot(10, [caption, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->windowTitle() != caption) {
            WhenShown(caption, act);
            return;
        }
        act(modal);
    });
}

TEST(MeasureDialogs, PromptRelabelsOkAndAnswersRepeatOrNext)
{
    App();
    struct Case {
        bool tickRepeat;
        bool cancel;
        int result;
        QString okText;
    };
    const Case cases[] = {{false, false, kPromptNext, "Next"},
                          {true, false, kPromptRepeat, "Repeat"},
                          {true, true, kPromptCancel, "Repeat"}};
    for (const Case& c : cases) {
        NextMeasPrompt prompt;
        prompt.message = u"Please place the sample 'Core' within measurement range of the sensor.";
        prompt.caption = u"BLANK MEASUREMENT:";
        prompt.idEnabled = true;
        prompt.idText = u"Core";
        prompt.repeatEnabled = true;
        QString okSeen;
        WhenShown("BLANK MEASUREMENT:", [&](QWidget* dialog) {
            // After the dialog has put its proposal into the edit again (20 ms after showing).
            QTimer::singleShot(60, dialog, [&, dialog] {
                EXPECT_EQ(dialog->findChild<QLineEdit*>("ctl1183")->selectedText(), "Core");
                dialog->findChild<QLineEdit*>("ctl1183")->setText("Core 7");
                dialog->findChild<QCheckBox*>("ctl1192")->setChecked(c.tickRepeat);
                okSeen = dialog->findChild<QPushButton*>("OK")->text();
                dialog->findChild<QPushButton*>(c.cancel ? "Cancel" : "OK")->click();
            });
        });
        EXPECT_EQ(ShowPromptNextMeas(nullptr, prompt), c.result);
        EXPECT_EQ(prompt.result, c.result);
        EXPECT_EQ(okSeen, c.tickRepeat ? QString("Repeat") : QString("OK"));
        EXPECT_EQ(prompt.idText, u"Core 7") << "Cancel reads the edit too";
    }
}

TEST(MeasureDialogs, RepeatOnlyPromptStartsAsNext)
{
    App();
    NextMeasRepeatPrompt prompt;
    prompt.message = u"Please remove any sample";
    QString before, after;
    WhenShown("Next Measurement", [&](QWidget* dialog) {
        auto* ok = dialog->findChild<QPushButton*>("OK");
        before = ok->text();
        dialog->findChild<QCheckBox*>("ctl1191")->setChecked(true);
        after = ok->text();
        ok->click();
    });
    EXPECT_EQ(ShowPromptNextMeasRepeat(nullptr, prompt), kPromptRepeat);
    EXPECT_EQ(before, "Next");
    EXPECT_EQ(after, "Repeat");
}

TEST(MeasureDialogs, NumberLimitsRefuseWithTheirMessages)
{
    NumberQuestion q;
    q.limitsApply = true;
    q.lowerLimit = 10.0;
    q.upperLimit = 20.5;
    q.zeroAllowed = false;
    struct Case {
        double value;
        std::u16string text;
        std::u16string caption;
    };
    const Case cases[] = {
        {20.5, u"The value entered must be smaller than 20.500 ", u"Upper-Limit error:"},
        {99.0, u"The value entered must be smaller than 20.500 ", u"Upper-Limit error:"},
        {10.0, u"The value entered must be larger than 10.000 ", u"Lower-Limit error:"},
        {15.0, u"", u""},
    };
    for (const Case& c : cases) {
        const LimitRefusal r = CheckNumberLimits(q, c.value);
        EXPECT_EQ(r.text, c.text) << c.value;
        EXPECT_EQ(r.caption, c.caption) << c.value;
    }
    q.lowerLimit = -1.0;
    EXPECT_EQ(CheckNumberLimits(q, 0.0).text, u"The value entered must be larger than zero ");
    q.limitsApply = false;
    EXPECT_TRUE(CheckNumberLimits(q, 1e30).text.empty());
}

TEST(MeasureDialogs, NumberQuestionStaysOpenUntilTheValueFits)
{
    App();
    NumberQuestion q;
    q.question = u"The following information is needed";
    q.label = u"Volume of the sample in ml";
    q.limitsApply = true;
    q.lowerLimit = 0.0;
    q.upperLimit = 10.0;
    QString refusal;
    WhenShown("Information Required", [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("numberBox")->setText("12");
        // The refusal comes as a message box over the question; it is read and closed, then
        // a fitting value is typed.
        WhenShown("Upper-Limit error:", [&, dialog](QWidget* box) {
            refusal = static_cast<QMessageBox*>(box)->text();
            box->findChild<QAbstractButton*>("OK")->click();
            QTimer::singleShot(10, [dialog] {
                dialog->findChild<QLineEdit*>("numberBox")->setText("7.5");
                dialog->findChild<QPushButton*>("OK")->click();
            });
        });
        dialog->findChild<QPushButton*>("OK")->click();
    });
    EXPECT_DOUBLE_EQ(ShowNumberQuestion(nullptr, q), 7.5);
    EXPECT_EQ(refusal, "The value entered must be smaller than 10.000 ");
}

} // namespace

namespace
{

struct QuantityFixture : report_fixture::WindowFixture {
};

// A report whose file says physical quantity 2 (time period).
QString TimePeriodReport(const QString& path)
{
    const int64_t before = physicalQuantity;
    CCorvaneDoc doc; // a new report starts as susceptibility
    physicalQuantity = 2;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    physicalQuantity = before;
    return path;
}

TEST_F(QuantityFixture, OpeningTheOtherQuantityDuringARunIsRefused)
{
    CReportWindow* running = frame->OpenReport(report_fixture::MakeValueReport(dir.filePath("a.rpx"), 2));
    ASSERT_NE(running, nullptr);
    ASSERT_EQ(physicalQuantity, 1);
    const QString other = TimePeriodReport(dir.filePath("period.rpx"));

    running->Engine().State().runActive = 1;
    QString caption;
    report_fixture::AnswerBox("OK", &caption);
    EXPECT_EQ(frame->OpenReport(other), nullptr);
    EXPECT_EQ(caption, "MEASUREMENT IN PROGRESS!");
    EXPECT_EQ(physicalQuantity, 1) << "the running measurement keeps its quantity";
    EXPECT_EQ(frame->Reports().size(), 1);

    // Once the run has ended the report opens and sets the quantity.
    running->Engine().State().runActive = 0;
    EXPECT_NE(frame->OpenReport(other), nullptr);
    EXPECT_EQ(physicalQuantity, 2);
    physicalQuantity = 1;
}

// The longest head of `path` that does not read (the indices after the records can be rebuilt,
// a cut record cannot): its settings read, its records do not.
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
        CCorvaneDoc probe;
        if (!LoadReport(to.toStdString(), probe).loaded())
            break;
    }
    return to;
}

// A report of three records whose file says physical quantity 2.
QString TimePeriodReportWithRecords(const QString& path, const QString& scratch)
{
    CCorvaneDoc doc;
    EXPECT_TRUE(LoadReport(report_fixture::MakeValueReport(scratch, 3).toStdString(), doc).loaded());
    physicalQuantity = 2;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    physicalQuantity = 1;
    return path;
}

// A file that fails to read leaves the open report's quantity and notes as they were, both
// ways round.
TEST_F(QuantityFixture, AFailedOpenLeavesTheOpenReportAsItWas)
{
    struct Case {
        bool openPeriod;    // the open report is of time period
        bool brokenPeriod;  // the file that fails to read is
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.openPeriod ? "open: time period" : "open: susceptibility");
        const QString good = c.openPeriod ? TimePeriodReport(dir.filePath("open-p.rpx"))
                                          : report_fixture::MakeValueReport(dir.filePath("open-s.rpx"), 3);
        const QString whole = c.brokenPeriod
                                  ? TimePeriodReportWithRecords(dir.filePath("whole-p.rpx"), dir.filePath("scratch.rpx"))
                                  : report_fixture::MakeValueReport(dir.filePath("whole-s.rpx"), 3);
        const QString broken = Truncated(whole, dir.filePath("broken.rpx"));
        // The reader takes the broken file's quantity before it fails.
        {
            CCorvaneDoc probe;
            physicalQuantity = 0;
            ASSERT_FALSE(LoadReport(broken.toStdString(), probe).loaded());
            ASSERT_EQ(physicalQuantity, c.brokenPeriod ? 2 : 1);
        }
        CReportWindow* open = frame->OpenReport(good);
        ASSERT_NE(open, nullptr);
        const int64_t quantity = c.openPeriod ? 2 : 1;
        ASSERT_EQ(physicalQuantity, quantity);
        blankNoteShown = true;
        finalBlankNoteShown = true;

        QString caption;
        report_fixture::AnswerBox("OK", &caption);
        EXPECT_EQ(frame->OpenReport(broken), nullptr);
        EXPECT_EQ(caption, "ARCHIVE LOAD ERROR!");
        EXPECT_EQ(physicalQuantity, quantity);
        EXPECT_TRUE(blankNoteShown);
        EXPECT_TRUE(finalBlankNoteShown);
        EXPECT_FALSE(open->Doc().IsModified());

        // Saved, the open report still says its own quantity.
        ScriptedDialogs dialogs;
        ASSERT_TRUE(open->Doc().SaveReport(good.toStdString(), dialogs));
        CCorvaneDoc readBack;
        physicalQuantity = 0;
        ASSERT_TRUE(LoadReport(good.toStdString(), readBack).loaded());
        EXPECT_EQ(physicalQuantity, quantity);

        open->Doc().SetModified(false);
        frame->CloseAllReports();
        QCoreApplication::processEvents();
        physicalQuantity = 1;
    }
}

struct CloseFixture : report_fixture::WindowFixture {
};

TEST_F(CloseFixture, CtrlF4IsFileCloseAndClosesTheReport)
{
    CReportWindow* report = frame->OpenReport(report_fixture::MakeValueReport(dir.filePath("a.rpx"), 2));
    ASSERT_NE(report, nullptr);
    QAction* close = frame->findChild<QAction*>("cmd57602");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));

    QPointer<CReportWindow> alive(report);
    close->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Reports().isEmpty());
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

} // namespace
