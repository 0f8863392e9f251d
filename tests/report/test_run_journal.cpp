// The run journal: what a killed program leaves is recovered whole, a torn tail is left out, a
// damaged or foreign journal is refused, and a journal held by a running program is left alone.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "LargeReport.h"
#include "ScratchFiles.h"
#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"
#include "runtime/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

// Lets child processes change a report and die by SIGKILL, then recovers their journals and
// compares report images byte for byte. Such a child writes what it held to a file just before its
// kill, and the image must not depend on when it was written. Recovery has two steps:
// RecoverJournal gives a status, and Accept hands over the document, which goes on with the
// journal. XDG_STATE_HOME points into the test's folder, so the journals found at start-up are the
// test's own.
std::vector<uint8_t> ReportImage(CCorvaneDoc& doc)
{
    Archive ar = Archive::ForStoring();
    WriteReportAsIs(ar, doc);
    return ar.TakeBytes();
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    // The stream closes when the function returns, so the bytes have left the process before a
    // child gets its SIGKILL, which flushes nothing.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void MakeSettings(CCorvaneDoc& doc)
{
    doc.author = u"Field crew";
    doc.note = u"Trench 4, north wall";
    doc.protocol = {{100, 1, 1000.0f, 0}, {1, 3, 1500.0f, 0}};
    doc.cycles = 2;
    doc.plannedCount = 8;
    doc.driftCorrection = 1;
    doc.tableColumns = 0x1FF;
}

// Every kind of change a run, the commands and manual entry make, in a fixed order.
void ChangeRecords(CCorvaneDoc& doc, int adds, uint64_t seed)
{
    // The seed fixes the records, so a failing run can be repeated.
    std::mt19937_64 rng(seed);
    std::vector<int64_t> ids;
    for (int i = 0; i < adds; ++i) {
        ids.push_back(doc.store.AddRecord(large_report::RandomRecord(rng, 0)));
        doc.SetModified(true);
    }
    // The steps below go as far as ids[5].
    ASSERT_GE(ids.size(), 6u);
    CMeasurement m;
    // m is a copy of the record, so a change to it reaches the store only through UpdateRecord or
    // ReplaceRecord.
    ASSERT_TRUE(doc.store.Lookup(ids[1], m));
    m.value = CGreat(4.25e-5);
    m.sampleId = u"S-corrected";
    doc.store.UpdateRecord(m, ids[1]);
    ASSERT_TRUE(doc.store.Lookup(ids[2], m));
    m.SetXY(CGreat(12.5), CGreat(-3.0));
    doc.store.ReplaceRecord(2, m, ids[2]);
    // This and RemoveSelected take out three of the added records. With nine adds that leaves 9 -
    // 3 = 6, and the last add makes 7.
    doc.store.RemoveRecord(ids[3]);
    doc.SetSelected(ids[4], true);
    doc.SetSelected(ids[5], true);
    doc.store.RemoveSelected();
    doc.note = u"changed during the run";
    doc.SetModified(true);
    doc.store.AddRecord(large_report::RandomRecord(rng, 0)); // takes a freed id
}

// Runs `work` in a child that ends as a killed program does: no destructor, no save.
void InKilledChild(const std::function<void()>& work)
{
    // The child works on its own copy of the parent's memory, so nothing it changes there is seen
    // by the parent, and its results have to come back through files.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        work();
        // SIGKILL cannot be caught, so no cleanup runs and the journal stays as a crash would
        // leave it. The _exit is reached only if the signal could not be raised.
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    // Once this returns the child is gone, and its hold on the journal with it, so the parent can
    // recover the file.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Work that cannot be set up calls _exit, which is a normal end and not a signal, so it fails
    // here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed before its kill";
}

class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = FreshTestFolder("run_journal_");
        state_ = dir_ / "state";
        // Children inherit the environment through fork, so they leave their links where the
        // parent will look for them.
        setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_STATE_HOME");
        fs::remove_all(dir_);
    }

    // A saved report with a few records, and what it holds after `ChangeRecords` in a killed
    // program (written by that program just before its kill).
    fs::path SavedReportKilledAfterChanges(std::vector<uint8_t>& expected)
    {
        const fs::path report = dir_ / "survey.rpx";
        {
            // The inner scope ends this document before the child loads the file it saved.
            CCorvaneDoc doc;
            MakeSettings(doc);
            std::mt19937_64 rng(1);
            for (int i = 0; i < 4; ++i)
                doc.store.AddRecord(large_report::RandomRecord(rng, 0));
            ScriptedDialogs dialogs;
            EXPECT_TRUE(doc.SaveReport(report.string(), dialogs));
        }
        const fs::path expectedFile = dir_ / "expected.bin";
        InKilledChild([&] {
            CCorvaneDoc doc;
            if (!LoadReport(report.string(), doc).ok())
                _exit(4);
            // Switched on after the load, so the four saved records are not journal entries: the
            // report on disk is the base, and the journal holds what changed since.
            doc.EnableJournal();
            ChangeRecords(doc, 9, 2);
            WriteFile(expectedFile, ReportImage(doc));
        });
        expected = ReadAll(expectedFile);
        EXPECT_FALSE(expected.empty());
        return report;
    }

    fs::path dir_;
    fs::path state_;
};

TEST_F(RunJournalTest, RecoveryOfASavedReportEqualsTheStoreBeforeTheKill)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    // The journal lies beside the report as a hidden file, with a dot before the report's name and
    // .journal after it.
    EXPECT_EQ(journal, (dir_ / ".survey.rpx.journal").string());
    ASSERT_TRUE(fs::exists(journal));

    // Start-up finds it through its link, and nobody holds it.
    const std::vector<std::string> left = FindLeftJournals();
    ASSERT_EQ(left, std::vector<std::string>{journal});

    JournalRecovery recovery = RecoverJournal(journal);
    ASSERT_EQ(recovery.status, RecoveryStatus::Ok) << recovery.message;
    EXPECT_EQ(recovery.title, u"survey.rpx");
    // Ten records added since the save (some rewritten or removed since); the four saved ones
    // were not touched.
    EXPECT_EQ(recovery.measurements, 10);
    EXPECT_FALSE(recovery.tornTail);
    EXPECT_FALSE(recovery.damaged);
    std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
    ASSERT_TRUE(doc);
    // The recovered changes are not in the saved report yet, so the document must count as
    // modified or they could be lost on closing.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->PathName(), report.string());
    EXPECT_EQ(doc->note, u"changed during the run");
    EXPECT_EQ(ReportImage(*doc), expected); // records, indices and settings, byte for byte
}

// The second child recovers the journal, adds a record and is killed as well. Its add must join
// the earlier changes in the journal, or the recovery in the parent would miss one or the other.
// The save at the end puts it all in the report, so the journal and its link have to go.
TEST_F(RunJournalTest, ARecoveredReportGoesOnInTheSameJournalAndASaveEndsIt)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    const fs::path expectedFile = dir_ / "expected2.bin";
    InKilledChild([&] {
        JournalRecovery recovery = RecoverJournal(journal);
        std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
        if (!doc)
            _exit(4);
        std::mt19937_64 rng(9);
        doc->store.AddRecord(large_report::RandomRecord(rng, 0));
        WriteFile(expectedFile, ReportImage(*doc));
    });
    JournalRecovery second = RecoverJournal(journal);
    ASSERT_EQ(second.status, RecoveryStatus::Ok) << second.message;
    std::unique_ptr<CCorvaneDoc> doc = second.Accept();
    ASSERT_TRUE(doc);
    EXPECT_EQ(ReportImage(*doc), ReadAll(expectedFile));

    ScriptedDialogs dialogs;
    ASSERT_TRUE(doc->SaveReport(report.string(), dialogs));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(FindLeftJournals().empty());
    // The folder may be absent or empty; either way no link is left behind.
    EXPECT_FALSE(fs::exists(state_ / "corvane") && !fs::is_empty(state_ / "corvane"));
}

// There is no report on disk to start from, so the journal must supply the title, the settings and
// the records by itself. It has no report to lie beside either, so it is kept in the state folder.
TEST_F(RunJournalTest, ANeverSavedReportIsRebuiltWholeFromItsJournal)
{
    const fs::path expectedFile = dir_ / "expected.bin";
    InKilledChild([&] {
        CCorvaneDoc doc;
        MakeSettings(doc);
        doc.SetTitle(u"Report3");
        doc.SetModified(true);
        doc.EnableJournal();
        ChangeRecords(doc, 8, 5);
        WriteFile(expectedFile, ReportImage(doc));
    });
    const std::vector<std::string> left = FindLeftJournals();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::path(left[0]).parent_path(), state_ / "corvane");
    JournalRecovery recovery = RecoverJournal(left[0]);
    ASSERT_EQ(recovery.status, RecoveryStatus::Ok) << recovery.message;
    EXPECT_EQ(recovery.title, u"Report3");
    std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->PathName().empty());
    EXPECT_EQ(doc->Title(), u"Report3");
    EXPECT_EQ(doc->author, u"Field crew");
    EXPECT_EQ(doc->protocol.size(), 2u);
    EXPECT_EQ(ReportImage(*doc), ReadAll(expectedFile));
}

TEST_F(RunJournalTest, ATornTailIsLeftOutAndEveryWholeChangeApplies)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    const std::vector<uint8_t> whole = ReadAll(journal);
    const ParsedJournal parsed = ParseJournal(whole.data(), whole.size());
    ASSERT_TRUE(parsed.valid);
    // The last entry has to end where the file ends, or the cuts below would not fall inside it.
    ASSERT_EQ(parsed.wholeLength, whole.size());
    const JournalEntryView& last = parsed.entries.back();
    // An entry has 9 bytes ahead of its data: 4 for the length, 4 for the checksum and 1 for the
    // kind. The cuts at 2, 6 and 9 bytes below rest on this.
    const size_t lastStart = static_cast<size_t>(last.data - whole.data()) - 9;

    // What the report holds without the last change.
    CCorvaneDoc without;
    ASSERT_TRUE(LoadReport(report.string(), without).ok());
    // The expected report is put together by hand in this order: the report on disk, the settings
    // from the journal's header, then the entries. The entries come last because they hold the
    // later changes.
    ReadReportSettings(parsed.header.image.data(), parsed.header.image.size(), without);
    std::vector<JournalEntryView> allButLast(parsed.entries.begin(), parsed.entries.end() - 1);
    ASSERT_TRUE(ApplyJournalEntries(allButLast, without).error.empty());
    const std::vector<uint8_t> expectedWithout = ReportImage(without);

    struct Cut {
        const char* what;
        size_t keep;   // bytes of the last entry that reached the disk
        bool zeroFill; // the rest of it reads as zeros
    };
    const size_t lastSize = whole.size() - lastStart;
    // The zeros stand for a file whose new length reached the disk before its data did. Keeping 4
    // bytes leaves a good length with a zero checksum, and keeping none leaves nothing but zeros;
    // both must count as a torn tail and not as damage.
    const Cut cuts[] = {
        {"inside the length", 2, false},
        {"inside the checksum", 6, false},
        {"after the kind byte", 9, false},
        {"one byte short", lastSize - 1, false},
        {"length written, the rest zeros", 4, true},
        {"all of it zeros", 0, true},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        // Built from the whole journal each time, because the recovery in the round before has
        // shortened the file.
        std::vector<uint8_t> torn(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lastStart + cut.keep));
        if (cut.zeroFill)
            torn.resize(whole.size(), 0);
        WriteFile(journal, torn);
        JournalRecovery recovery = RecoverJournal(journal);
        ASSERT_EQ(recovery.status, RecoveryStatus::Ok) << recovery.message;
        EXPECT_TRUE(recovery.tornTail);
        EXPECT_FALSE(recovery.damaged);
        std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
        ASSERT_TRUE(doc);
        EXPECT_EQ(ReportImage(*doc), expectedWithout);
        // The torn bytes are gone, so the journal goes on from its last whole change.
        EXPECT_EQ(fs::file_size(journal), lastStart);
    }
}

TEST_F(RunJournalTest, AChecksumMismatchMidFileStopsThereAndKeepsTheJournalAside)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    std::vector<uint8_t> bytes = ReadAll(journal);
    const ParsedJournal parsed = ParseJournal(bytes.data(), bytes.size());
    ASSERT_GE(parsed.entries.size(), 6u);
    // One bit flipped in the third change's record.
    const size_t third = static_cast<size_t>(parsed.entries[2].data - bytes.data());
    // The original bytes stay unchanged, and this copy is compared later with the journal that was
    // set aside.
    std::vector<uint8_t> damaged = bytes;
    // 20 bytes into the entry's data is past its length, checksum and kind, so the entry can still
    // be found and only its checksum disagrees.
    damaged[third + 20] ^= 0x10;
    WriteFile(journal, damaged);

    const ParsedJournal reread = ParseJournal(damaged.data(), damaged.size());
    EXPECT_TRUE(reread.valid);
    // Whole entries follow the bad one, so this is damage and not a torn tail. Reading stops there
    // all the same, since a later update may need a record whose add was lost; only entries 0 and
    // 1 are left.
    EXPECT_TRUE(reread.damaged);
    EXPECT_FALSE(reread.tornTail);
    EXPECT_EQ(reread.entries.size(), 2u);

    JournalRecovery recovery = RecoverJournal(journal);
    ASSERT_EQ(recovery.status, RecoveryStatus::Ok) << recovery.message;
    EXPECT_TRUE(recovery.damaged);
    std::unique_ptr<CCorvaneDoc> doc = recovery.Accept();
    ASSERT_TRUE(doc);
    // The report on disk and the first two changes (two of the nine records).
    EXPECT_EQ(doc->store.Count(), 4 + 2);
    // The damaged journal is kept as it was, beside a new one that holds the report whole.
    bool keptAside = false;
    // rfind from position 0 can match only at the start of the name, so this tests for the prefix
    // and leaves the ending open.
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind(".survey.rpx.journal.declined-", 0) == 0)
            keptAside = ReadAll(e.path()) == damaged;
    EXPECT_TRUE(keptAside);
    ASSERT_TRUE(fs::exists(journal));
    doc.reset(); // "killed": the new journal stays
    JournalRecovery again = RecoverJournal(journal);
    ASSERT_EQ(again.status, RecoveryStatus::Ok) << again.message;
    // The same 4 + 2 records come back a second time, so the new journal does not depend on the
    // one set aside.
    EXPECT_EQ(again.Accept()->store.Count(), 6);
}

// The journal's changes belong to the report as it was when the journal began. On a file replaced
// since, they could hit the wrong records, so recovery gives Mismatch and no document.
TEST_F(RunJournalTest, AJournalOfAReportSavedSinceIsRefused)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    // Another program saved the report meanwhile.
    {
        CCorvaneDoc other;
        ASSERT_TRUE(LoadReport(report.string(), other).ok());
        other.author = u"someone else";
        ScriptedDialogs dialogs;
        // Saved as copy.rpx, which has a journal name of its own, and then renamed over the
        // report. The report changes this way while the journal the child left stays in place.
        ASSERT_TRUE(other.SaveReport((dir_ / "copy.rpx").string(), dialogs));
        fs::rename(dir_ / "copy.rpx", report);
    }
    JournalRecovery recovery = RecoverJournal(journal);
    EXPECT_EQ(recovery.status, RecoveryStatus::Mismatch);
    EXPECT_NE(recovery.message.find(report.string()), std::string::npos) << recovery.message;
    EXPECT_NE(recovery.message.find("saved or replaced since"), std::string::npos) << recovery.message;
    EXPECT_FALSE(recovery.doc);
    EXPECT_FALSE(recovery.Accept());
    // Refused is not deleted: set aside, it is there still.
    const std::string aside = SetJournalAside(journal);
    ASSERT_FALSE(aside.empty());
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(fs::exists(aside));
    // Once set aside, the journal is no longer offered at start-up.
    EXPECT_TRUE(FindLeftJournals().empty());
}

TEST_F(RunJournalTest, AJournalAnotherProcessHoldsIsLeftAlone)
{
    const fs::path report = dir_ / "held.rpx";
    {
        CCorvaneDoc doc;
        MakeSettings(doc);
        ScriptedDialogs dialogs;
        ASSERT_TRUE(doc.SaveReport(report.string(), dialogs));
    }
    // There is one pipe for each direction. The child says through ready that its journal exists
    // and then waits on finish, so the parent's checks run while the journal is held.
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CCorvaneDoc doc;
        if (!LoadReport(report.string(), doc).ok())
            _exit(4);
        doc.EnableJournal();
        std::mt19937_64 rng(3);
        // The first change of the records begins the journal, so this add has to come before the
        // byte that tells the parent to look.
        doc.store.AddRecord(large_report::RandomRecord(rng, 0));
        char c = 'r';
        if (write(ready[1], &c, 1) != 1)
            _exit(5);
        if (read(finish[0], &c, 1) < 0)
            _exit(6);
        raise(SIGKILL);
        _exit(3);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::string journal = JournalPathFor(report.string());
    EXPECT_TRUE(JournalInUse(journal));
    // The journal exists, but one that a running process holds is not a left one and must not be
    // offered for recovery.
    EXPECT_TRUE(FindLeftJournals().empty());
    JournalRecovery held = RecoverJournal(journal);
    EXPECT_EQ(held.status, RecoveryStatus::InUse);
    EXPECT_NE(held.message.find("running Corvane"), std::string::npos);

    c = 'k';
    ASSERT_EQ(write(finish[1], &c, 1), 1);
    int status = 0;
    // The hold ends with the process, so the checks that expect a free journal must wait for the
    // child's end.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        close(fd);
    EXPECT_FALSE(JournalInUse(journal));
    JournalRecovery left = RecoverJournal(journal);
    ASSERT_EQ(left.status, RecoveryStatus::Ok) << left.message;
    EXPECT_EQ(left.measurements, 1);
}

TEST_F(RunJournalTest, NoJournalWithoutAChangeOfTheRecordsAndEndJournalRemovesIt)
{
    const fs::path report = dir_ / "quiet.rpx";
    CCorvaneDoc doc;
    MakeSettings(doc);
    ScriptedDialogs dialogs;
    ASSERT_TRUE(doc.SaveReport(report.string(), dialogs));
    doc.EnableJournal();
    // A changed setting does not begin a journal, even with SetModified; the first added record
    // does.
    doc.note = u"a setting alone";
    doc.SetModified(true);
    const std::string journal = JournalPathFor(report.string());
    EXPECT_FALSE(fs::exists(journal));
    std::mt19937_64 rng(4);
    doc.store.AddRecord(large_report::RandomRecord(rng, 0));
    EXPECT_TRUE(fs::exists(journal));
    // No setting has changed since the journal began, so neither this call nor the one after the
    // second add may write an entry.
    doc.SetModified(true);
    doc.store.AddRecord(large_report::RandomRecord(rng, 0));
    doc.SetModified(true);
    {
        // Settings that did not change are not written again: one entry per reading.
        const std::vector<uint8_t> bytes = ReadAll(journal);
        const ParsedJournal parsed = ParseJournal(bytes.data(), bytes.size());
        ASSERT_EQ(parsed.entries.size(), 2u);
        EXPECT_EQ(parsed.entries[0].kind, JournalEntryKind::Added);
        EXPECT_EQ(parsed.entries[1].kind, JournalEntryKind::Added);
        // The setting changed before the journal began is in its header.
        CCorvaneDoc settings;
        ASSERT_TRUE(ReadReportSettings(parsed.header.image.data(), parsed.header.image.size(), settings));
        EXPECT_EQ(settings.note, u"a setting alone");
    }
    ASSERT_NE(doc.Journal(), nullptr);
    EXPECT_TRUE(doc.Journal()->Error().empty());
    doc.EndJournal(); // "No" to saving
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(FindLeftJournals().empty());
    // For good: what the report does on its way out begins no other.
    doc.store.AddRecord(large_report::RandomRecord(rng, 0));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(doc.Journal(), nullptr);
}

// This document was loaded without recovering the left journal, and its own journal would take the
// same name. The old one may hold the only copy of its changes, so it must be moved aside and not
// written over.
TEST_F(RunJournalTest, ALeftJournalIsSetAsideNotOverwrittenByANewOne)
{
    std::vector<uint8_t> expected;
    const fs::path report = SavedReportKilledAfterChanges(expected);
    const std::string journal = JournalPathFor(report.string());
    const std::vector<uint8_t> left = ReadAll(journal);
    CCorvaneDoc doc;
    ASSERT_TRUE(LoadReport(report.string(), doc).ok());
    doc.EnableJournal();
    std::mt19937_64 rng(8);
    // The first change begins the new journal, and by then the left one has to be out of the way.
    doc.store.AddRecord(large_report::RandomRecord(rng, 0));
    bool kept = false;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind(".survey.rpx.journal.declined-", 0) == 0)
            kept = ReadAll(e.path()) == left;
    EXPECT_TRUE(kept);
}

// An empty vector may give a null pointer with size 0, so the first case also covers a parse that
// has nothing to read. A right start is not enough: the last two cases open with the eight
// expected bytes but lack a whole header, so they must be refused with an error text and no
// entries.
TEST(RunJournalParse, WhatIsNotAJournalIsRefused)
{
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {'C', 'V', 'J'},
        {'V', 'e', 'r', 's', 'i', 'o', 'n', '=', '5', ';'},
        {'C', 'V', 'J', 'O', 'U', 'R', 'N', '1'},                         // no header
        {'C', 'V', 'J', 'O', 'U', 'R', 'N', '1', 5, 0, 0, 0, 0, 0, 0, 0, 1}, // header cut short
    };
    for (const auto& bytes : cases) {
        const ParsedJournal parsed = ParseJournal(bytes.data(), bytes.size());
        EXPECT_FALSE(parsed.valid);
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_TRUE(parsed.entries.empty());
    }
}

} // namespace
