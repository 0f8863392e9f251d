// The run journal in the main window: opening a report a killed program left a journal for, or
// starting, offers "RECOVER MEASUREMENTS?"; Yes opens the report with the changes, No keeps the
// journal aside; "No" to saving ends a report's journal.
#include "ReportFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>

#include <cstdlib>
#include <random>

#include "report/ReportFile.h"
#include "report/RunJournal.h"

using namespace report_fixture;

namespace {

// The value and the second are what tell one reading from another; no depth or comment is set.
CMeasurement Reading(double value, uint16_t second)
{
    CMeasurement m;
    m.sampleId = u"Temp~";
    m.SetRawValue(CGreat(value), 1, 0, 0);
    m.timestamp = SystemTime{2026, 12, 0, 18, 6, 0, second, 0};
    return m;
}

struct JournalWindow : WindowFixture {
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Set before journals are enabled, so that state kept under this variable goes to the
        // test's own folder and not to the user's.
        qputenv("XDG_STATE_HOME", dir.filePath("state").toUtf8());
        frame->EnableRunJournals();
    }
    void TearDown() override
    {
        // The base class tears down first, so the window still sees the test's state folder while
        // it closes.
        WindowFixture::TearDown();
        qunsetenv("XDG_STATE_HOME");
    }
    // What a killed program leaves: a journal with `readings` new records, no lock.
    std::string LeaveJournal(const QString& report, int readings)
    {
        // The document is local and is never saved. Its end on return leaves the journal file
        // behind with nobody holding it.
        CCorvaneDoc doc;
        EXPECT_TRUE(LoadReport(report.toStdString(), doc).ok());
        // The journal is enabled before the readings are added, so they are recorded as changes to
        // the report that was loaded.
        doc.EnableJournal();
        for (int i = 0; i < readings; ++i) {
            doc.store.AddRecord(Reading(1e-4 * (i + 1), static_cast<uint16_t>(i)));
            doc.SetModified(true);
        }
        return JournalPathFor(report.toStdString());
    }
    bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }
    QStringList Declined()
    {
        // The names start with a dot, so QDir lists them only with the Hidden flag. Only the top
        // folder is searched, which is where these tests keep their reports.
        return QDir(dir.path()).entryList({".*.journal.declined-*"}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(JournalWindow, OpeningAReportWithALeftJournalOffersItsMeasurementsAndYesOpensThem)
{
    const QString path = MakeValueReport(dir.filePath("left.rpx"), 3);
    const std::string journal = LeaveJournal(path, 2);
    QString caption, text;
    // Set up before OpenReport, because the question comes up during that call. The two strings
    // are filled in when the box is answered.
    AnswerBox("Yes", &caption, &text);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caption, "RECOVER MEASUREMENTS?");
    EXPECT_EQ(text, "Corvane was closed while 'left.rpx' had 2 measurements that were not saved. Recover them?");
    // Three records from the file plus two from the journal. The document counts as modified
    // because the file still holds only three.
    EXPECT_EQ(w->Doc().store.Count(), 5);
    EXPECT_TRUE(w->Doc().IsModified());
    EXPECT_EQ(w->Doc().PathName(), path.toStdString());
    // The window goes on in the same journal, held while it is open.
    EXPECT_TRUE(Exists(journal));
    EXPECT_TRUE(JournalInUse(journal));
    ASSERT_TRUE(w->Save());
    // Once the report file holds all five records, the journal has nothing left to recover and is
    // removed.
    EXPECT_FALSE(Exists(journal));
    CCorvaneDoc saved;
    ASSERT_TRUE(LoadReport(path.toStdString(), saved).ok());
    EXPECT_EQ(saved.store.Count(), 5);
}

TEST_F(JournalWindow, NoOpensTheReportAsSavedAndKeepsTheJournalAside)
{
    const QString path = MakeValueReport(dir.filePath("declined.rpx"), 3);
    const std::string journal = LeaveJournal(path, 4);
    AnswerBox("No");
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    // Only the file's records are shown; the four readings stay in the journal, which is renamed
    // and not deleted.
    EXPECT_EQ(w->Doc().store.Count(), 3);
    EXPECT_FALSE(w->Doc().IsModified());
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(Declined().size(), 1);
}

TEST_F(JournalWindow, StartOffersANeverSavedReportWhole)
{
    {
        // The inner block ends the document's life before the window looks for journals, as a
        // stopped program would.
        CCorvaneDoc doc;
        doc.author = u"Night shift";
        // This report has a title but no path, so no OpenReport call could find its journal; the
        // offer at the start has to.
        doc.SetTitle(u"New Report 7");
        doc.SetModified(true);
        doc.EnableJournal();
        for (int i = 0; i < 3; ++i)
            doc.store.AddRecord(Reading(2e-4, static_cast<uint16_t>(i)));
    }
    QString text;
    AnswerBox("Yes", nullptr, &text);
    frame->OfferLeftRecoveries();
    EXPECT_EQ(text, "Corvane was closed while 'New Report 7' had 3 measurements that were not saved. Recover them?");
    ASSERT_EQ(frame->Reports().size(), 1);
    CCorvaneDoc& doc = frame->Reports().front()->Doc();
    EXPECT_EQ(doc.Title(), u"New Report 7");
    EXPECT_EQ(doc.author, u"Night shift");
    EXPECT_EQ(doc.store.Count(), 3);
    // Recovery gives the report no path, so it still has to be saved under a name.
    EXPECT_TRUE(doc.PathName().empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(JournalWindow, AJournalOfAReportSavedSinceIsRefusedWithItsReasonAndKept)
{
    const QString path = MakeValueReport(dir.filePath("moved.rpx"), 2);
    const std::string journal = LeaveJournal(path, 1);
    MakeValueReport(dir.filePath("other.rpx"), 5);
    // QFile::rename does not overwrite an existing file, so the old report is removed first. The
    // path then leads to a different report than the one the journal was started from.
    QFile::remove(path);
    QFile::rename(dir.filePath("other.rpx"), path);
    QString caption, text;
    AnswerBox("OK", &caption, &text);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(caption, "RECOVERY ERROR!");
    EXPECT_TRUE(text.contains("saved or replaced since")) << text.toStdString();
    // These are the 5 records of the replacing file. Adding the journal's reading would have given
    // 6.
    EXPECT_EQ(w->Doc().store.Count(), 5);
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(Declined().size(), 1);
}

TEST_F(JournalWindow, NoToSavingEndsTheJournalForGood)
{
    const QString path = MakeValueReport(dir.filePath("dropped.rpx"), 1);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    // The reading is only added to the store, yet the journal exists right after it, without any
    // save.
    w->Doc().store.AddRecord(Reading(3e-4, 1));
    w->Doc().SetModified(true);
    const std::string journal = JournalPathFor(path.toStdString());
    EXPECT_TRUE(Exists(journal));
    // This answers the question about saving, not a recovery offer.
    AnswerBox("No");
    ASSERT_TRUE(frame->CloseAllReports());
    EXPECT_FALSE(Exists(journal));
    // No journal is left to find, so a later start has nothing to offer.
    EXPECT_TRUE(FindLeftJournals().empty());
}

TEST_F(JournalWindow, EveryRecordChangeIsTracedAfterTheJournalHoldsIt)
{
    const QString path = MakeValueReport(dir.filePath("traced.rpx"), 1);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    // The id returned here is needed to remove the same record again, which gives one entry of
    // each kind.
    const int64_t id = w->Doc().store.AddRecord(Reading(4e-4, 2));
    w->Doc().store.RemoveRecord(id);
    QFile events(dir.filePath("trace/events.jsonl"));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const QByteArray all = events.readAll();
    EXPECT_TRUE(all.contains("\"change\":\"added\"")) << all.toStdString();
    EXPECT_TRUE(all.contains("\"change\":\"removed\""));
    EXPECT_TRUE(all.contains("\"report\":\"traced.rpx\""));
    // The journal has both, in the same order.
    const std::string journal = JournalPathFor(path.toStdString());
    QFile file(QString::fromStdString(journal));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const ParsedJournal parsed =
        ParseJournal(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    // The next checks index the entries, so the test must stop here if there are not exactly two.
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].kind, JournalEntryKind::Added);
    EXPECT_EQ(parsed.entries[1].kind, JournalEntryKind::Removed);
    // With the flag cleared, closing the window in the teardown has no reason to ask about saving.
    w->Doc().SetModified(false);
}

TEST_F(JournalWindow, AJournalThatCannotBeWrittenIsToldOnceUntilASaveKeepsTheReadings)
{
    // The report's folder goes (a pulled memory stick) before the first reading.
    QDir().mkpath(dir.filePath("stick"));
    const QString path = MakeValueReport(dir.filePath("stick/field.rpx"), 1);
    CReportWindow* w = frame->OpenReport(path);
    ASSERT_NE(w, nullptr);
    // The report is already loaded, so it stays open while its journal can no longer be created
    // beside it.
    ASSERT_TRUE(QDir(dir.filePath("stick")).removeRecursively());
    // Counts the error boxes in the dialog trace, including any that a test did not expect. The
    // count is 0 while the trace file does not exist.
    const auto told = [&] {
        QFile dialogs(dir.filePath("trace/dialogs.jsonl"));
        return dialogs.open(QIODevice::ReadOnly) ? dialogs.readAll().count("\"caption\":\"JOURNAL ERROR!\"") : 0;
    };
    // Twenty rounds with a 5 ms sleep each take at least 100 ms, which gives timers and delayed
    // work time to run between the event passes.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    };
    QString caption, text;
    AnswerBox("OK", &caption, &text);
    w->Doc().store.AddRecord(Reading(5e-4, 1));
    w->Doc().SetModified(true);
    w->ReportChanged();
    // The error may come some time after the reading, so this waits until the answered box fills
    // in the caption. It gives up after 200 rounds, at least 20 seconds.
    for (int i = 0; i < 200 && caption.isEmpty(); ++i)
        settle();
    EXPECT_EQ(caption, "JOURNAL ERROR!");
    EXPECT_TRUE(text.startsWith("Corvane can no longer keep the unsaved measurements of 'field.rpx' on disk "
                                "(cannot create the journal "))
        << text.toStdString();
    // Only the start and the end are compared, since the part between them names the journal and
    // the cause.
    EXPECT_TRUE(text.endsWith("If the program stops before the report is saved, they are lost: save it now."));
    // The next reading does not ask again.
    w->Doc().store.AddRecord(Reading(6e-4, 2));
    w->ReportChanged();
    settle();
    // Still one box after the second failed reading; no answer was set up for another.
    EXPECT_EQ(told(), 1);
    // Saved elsewhere, the report keeps a journal again for what follows.
    ASSERT_TRUE(w->SaveAs(dir.filePath("kept.rpx")));
    w->Doc().store.AddRecord(Reading(7e-4, 3));
    w->Doc().SetModified(true);
    w->ReportChanged();
    settle();
    EXPECT_TRUE(Exists(JournalPathFor(dir.filePath("kept.rpx").toStdString())));
    EXPECT_EQ(told(), 1);
    w->Doc().SetModified(false);
}

} // namespace
