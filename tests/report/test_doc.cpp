// The report document: construction, the new-report step, saving and its write check, and the
// texts of the page header.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "LargeReport.h"
#include "ScratchFiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Archive.h"
#include "core/TableColumn.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/WizardResult.h"
#include "runtime/ScriptedDialogs.h"

namespace fs = std::filesystem;

namespace {

const std::u16string kFileTypeError =
    u"File can only be saved with '.rpx' extension. To creat a file in a different format, "
    u"please try 'File->Export As' from the File menu. ";

class DocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("corvane_doc_");
    }
    void TearDown() override { fs::remove_all(dir); }

    static WizardResult Wizard()
    {
        WizardResult w;
        w.meterName = u"Ozzel Meter COM 1";
        w.meterInfo.family = 1;
        w.meterInfo.link = 0;
        w.meterInfo.port = 1;
        w.meterInfo.model = u"MS3";
        w.storedMeterIndex = 0;
        w.protocol = {{100, 2, 1500.0f, 0}, {200, 9999, 1000.0f, 0}};
        w.protocolMode = true;
        w.cycles = 2;
        w.plannedCount = 20002;
        w.author = u"Author";
        w.note = u"Note";
        w.reportFamily = 2;
        w.physicalQuantity = 1;
        w.sensorKind = 8;
        w.driftCorrection = 1;
        w.containerCorrection = 0;
        w.containerSusceptibility = -0.691;
        w.specificReference = 36.0;
        w.depthStart = 0.5;
        w.depthIncrement = 0.1;
        w.maxDepth = 4.0;
        w.gridSizeX = 12.5;
        w.autoDepth = 1;
        w.autoGrid = 1;
        w.tableColumns = ColSampleId | ColMeas;
        w.graphKind = 1;
        w.graphPlotColour = 0xFF;
        w.notationStyle = 1;
        w.unitTable = {{1, 1}, {2, 3}};
        return w;
    }

    fs::path dir;
    ScriptedDialogs dialogs;
};

TEST_F(DocTest, ConstructionValues)
{
    physicalQuantity = 2;
    blankNoteShown = true;
    finalBlankNoteShown = true;
    CCorvaneDoc doc;
    EXPECT_EQ(physicalQuantity, 1);
    EXPECT_FALSE(blankNoteShown);
    EXPECT_FALSE(finalBlankNoteShown);
    EXPECT_EQ(doc.storedMeterIndex, -1);
    EXPECT_EQ(doc.fileVersion, -1);
    EXPECT_EQ(doc.filePlatform, -1);
    EXPECT_EQ(doc.storedMeterInfo.meterId, -1);
    EXPECT_EQ(doc.unitTable, (std::vector<structMeasureUnit>{{1, 0}, {2, 3}}));
    EXPECT_EQ(doc.pointedIndex, 0xFFFF);
    EXPECT_FALSE(doc.specificReference.valid);
    EXPECT_EQ(doc.specificReference.resolutionExponent, -10);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.fileCheckFailed);
    EXPECT_EQ(doc.createdTime, doc.modifiedTime);
}

TEST_F(DocTest, CancelledWizardCreatesNothing)
{
    CCorvaneDoc doc;
    EXPECT_FALSE(doc.CreateFromWizard(std::nullopt));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.protocol.empty());
}

TEST_F(DocTest, NewReportFromWizard)
{
    CCorvaneDoc other; // an open report: the new one decides the quantity for all
    CCorvaneDoc doc;
    WizardResult w = Wizard();
    w.physicalQuantity = 2;
    ASSERT_TRUE(doc.CreateFromWizard(w));
    EXPECT_EQ(physicalQuantity, 2);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.PathName(), "");

    // Drift correction completes the protocol with a copy of its last blank; the planned
    // count is the wizard's.
    ASSERT_EQ(doc.protocol.size(), 3u);
    EXPECT_EQ(doc.protocol[2], (structCommand{100, 2, 1500.0f, 0}));
    EXPECT_EQ(doc.plannedCount, 20002);
    EXPECT_EQ(doc.cycles, 2);

    EXPECT_EQ(doc.tableColumns, ColSampleId | ColMeas | ColPosition | ColDepth);
    EXPECT_EQ(doc.containerSusceptibility.resolutionExponent, 0); // integer-built 0
    EXPECT_TRUE(doc.containerSusceptibility.IsZero());
    const CGreat start(0.5);
    EXPECT_EQ(doc.depthStart.mantissa, start.mantissa);
    EXPECT_EQ(doc.depthStart.exponent, start.exponent);
    EXPECT_EQ(doc.depthStart.resolutionExponent, -10);
    EXPECT_EQ(doc.gridSizeX.ToDouble(), 12.5);
    EXPECT_EQ(doc.storedMeterInfo.model, u"MS3");
    EXPECT_EQ(doc.storedMeterIndex, 0);
    EXPECT_EQ(doc.sensorKind, 8);
    EXPECT_EQ(doc.unitTable, (std::vector<structMeasureUnit>{{1, 1}, {2, 3}}));

    w.containerCorrection = 1;
    w.driftCorrection = 0;
    w.autoGrid = 0;
    w.autoDepth = 0;
    w.protocol = {{200, 1, 1000.0f, 0}};
    CCorvaneDoc second;
    ASSERT_TRUE(second.CreateFromWizard(w));
    EXPECT_EQ(second.protocol.size(), 1u);
    EXPECT_EQ(second.containerSusceptibility.ToDouble(), CGreat(-0.691).ToDouble());
    EXPECT_EQ(second.tableColumns, ColSampleId | ColMeas);
}

TEST_F(DocTest, DriftWithoutBlankInWizardProtocolAddsDefaultBlank)
{
    CCorvaneDoc doc;
    WizardResult w = Wizard();
    w.protocol = {{200, 1, 1000.0f, 0}};
    ASSERT_TRUE(doc.CreateFromWizard(w));
    ASSERT_EQ(doc.protocol.size(), 2u);
    EXPECT_EQ(doc.protocol[1], (structCommand{100, 1, 1000.0f, 0}));
}

TEST_F(DocTest, SaveOnlyUnderRpx)
{
    struct Case {
        const char* name;
        bool saved;
    } cases[] = {{"survey.txt", false}, {"SURVEY.RPX", false}, {"survey.rpx", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        CCorvaneDoc doc;
        ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
        const fs::path path = dir / c.name;
        EXPECT_EQ(doc.SaveReport(path.string(), dialogs), c.saved);
        EXPECT_EQ(fs::exists(path), c.saved);
        EXPECT_EQ(doc.IsModified(), !c.saved);
        if (c.saved) {
            EXPECT_EQ(dialogs.Count(), 0u);
            EXPECT_EQ(doc.fileVersion, 5);
            EXPECT_EQ(doc.filePlatform, 1);
            EXPECT_FALSE(doc.fileCheckFailed);
            EXPECT_EQ(doc.PathName(), path.string());
            EXPECT_FALSE(fs::exists(dir / "survey_tmp.rpx"));
        } else {
            ASSERT_EQ(dialogs.Count(), 1u);
            EXPECT_EQ(dialogs.Last().text, kFileTypeError);
            EXPECT_EQ(dialogs.Last().caption, u"FILE TYPE ERROR!");
            EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
            EXPECT_EQ(dialogs.Last().buttons, MB_OK);
            EXPECT_EQ(doc.fileVersion, -1);
        }
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

TEST_F(DocTest, SavedFileReadsBack)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    CMeasurement m;
    m.SetRawValue(CGreat(1.25e-4), 1, 0, 0);
    doc.store.AddRecord(m);
    const fs::path path = dir / "survey.rpx";
    ASSERT_TRUE(doc.SaveReport(path.string(), dialogs));

    CCorvaneDoc back;
    const ReportReadResult res = LoadReport(path.string(), back);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_FALSE(back.IsModified());
    EXPECT_EQ(back.author, u"Author");
    EXPECT_EQ(back.protocol, doc.protocol);
    EXPECT_EQ(back.modifiedTime, doc.modifiedTime);
    EXPECT_EQ(back.store.Count(), 1);
    EXPECT_EQ(back.TitleWithoutExtension(), u"survey");
}

TEST_F(DocTest, SavingTwiceMovesOnlyTheModificationTime)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    const SystemTime created = doc.createdTime;
    const std::string path = (dir / "survey.rpx").string();
    ASSERT_TRUE(doc.SaveReport(path, dialogs));
    const SystemTime first = doc.modifiedTime;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(doc.SaveReport(path, dialogs));
    EXPECT_NE(doc.modifiedTime, first);
    EXPECT_EQ(doc.createdTime, created);

    CCorvaneDoc back;
    ASSERT_TRUE(LoadReport(path, back).ok());
    EXPECT_EQ(back.modifiedTime.milliseconds, doc.modifiedTime.milliseconds);
    EXPECT_EQ(back.createdTime.milliseconds, created.milliseconds);
}

TEST_F(DocTest, FailedWriteKeepsPreviousFile)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    const fs::path path = dir / "survey.rpx";
    ASSERT_TRUE(doc.SaveReport(path.string(), dialogs));
    const std::vector<uint8_t> previous = ReadAll(path);

    doc.author = u"changed";
    doc.SetModified(true);
    for (AtomicWriteFault fault :
         {AtomicWriteFault::Write, AtomicWriteFault::Flush, AtomicWriteFault::Rename}) {
        SCOPED_TRACE(static_cast<int>(fault));
        doc.InjectSaveFault(fault);
        EXPECT_FALSE(doc.SaveReport(path.string(), dialogs));
        EXPECT_TRUE(doc.IsModified());
        EXPECT_NE(doc.LastSaveError(), "");
        EXPECT_EQ(ReadAll(path), previous);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
    }
    doc.InjectSaveFault(AtomicWriteFault::None);
    EXPECT_TRUE(doc.SaveReport(path.string(), dialogs));
    EXPECT_NE(ReadAll(path), previous);
}

// A disk that fails at any call of the save, and a file removed or replaced while the report
// was open: the save says which file and why, the old file (or what took its place) stays,
// the report stays modified, and nothing else in the folder changes.
TEST_F(DocTest, DisksThatFailAndFilesThatChangeWhileOpen)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    for (int i = 0; i < 3000; ++i) { // a report the save streams in several pieces
        CMeasurement m;
        m.sampleId = u"S" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        m.SetRawValue(CGreat(1e-5 * i), 1, 0, 0);
        doc.store.AddRecord(m);
    }
    const fs::path path = dir / "survey.rpx";
    ASSERT_TRUE(doc.SaveReport(path.string(), dialogs));
    const std::vector<uint8_t> previous = ReadAll(path);
    doc.author = u"changed";
    doc.SetModified(true);

    const struct {
        AtomicWriteFaultPlan plan;
        std::string message;
    } faults[] = {
        {{AtomicWriteFault::Write, 1, ENOSPC}, "cannot write " + path.string() + ": No space left on device"},
        {{AtomicWriteFault::Write, 2, EIO}, "cannot write " + path.string() + ": Input/output error"},
        {{AtomicWriteFault::Flush, 1, EIO}, "cannot flush to disk " + path.string() + ": Input/output error"},
        {{AtomicWriteFault::Rename, 1, EROFS}, "cannot replace " + path.string() + ": Read-only file system"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.message);
        doc.InjectSaveFault(f.plan);
        EXPECT_FALSE(doc.SaveReport(path.string(), dialogs));
        EXPECT_EQ(doc.LastSaveError(), f.message);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.PathName(), path.string());
        EXPECT_EQ(ReadAll(path), previous);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
    }
    doc.InjectSaveFault({});

    // Replaced by a FIFO, then made read-only: refused, and what is there stays.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(doc.SaveReport(path.string(), dialogs));
    EXPECT_EQ(doc.LastSaveError(), "cannot replace " + path.string() + ": it is not a regular file");
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_TRUE(doc.IsModified());
    fs::remove(path);
    std::ofstream(path) << "someone else's";
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(doc.SaveReport(path.string(), dialogs));
    EXPECT_EQ(doc.LastSaveError(), path.string() + " is read-only");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
    const std::vector<uint8_t> theirs = ReadAll(path);
    EXPECT_EQ(std::string(theirs.begin(), theirs.end()), "someone else's");

    // Removed: the save makes it again.
    fs::remove(path);
    EXPECT_TRUE(doc.SaveReport(path.string(), dialogs)) << doc.LastSaveError();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

// The check reads the very bytes a save writes: they must read clean and write back unchanged.
TEST_F(DocTest, WriteCheckReadsTheBytesBack)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    CMeasurement m;
    m.SetRawValue(CGreat(1.25e-4), 1, 0, 0);
    doc.store.AddRecord(m);
    physicalQuantity = 2;
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    const std::vector<uint8_t> good = ar.bytes();
    EXPECT_EQ(CCorvaneDoc::WriteCheck(good), 0);

    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> badPeriod = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&badPeriod[113], &nan, sizeof nan); // the first protocol entry's period
    for (const auto* bytes : {&cut, &longer, &badPeriod}) {
        EXPECT_EQ(CCorvaneDoc::WriteCheck(*bytes), kReportFail);
        // The scratch report of the check does not change the program-wide quantity, also when
        // its read stops before that field.
        EXPECT_EQ(physicalQuantity, 2);
    }
    EXPECT_TRUE(Entries(dir).empty());
    physicalQuantity = 1;
}

// The check keeps no records, so what a reader would repair or reject must fail it all the same:
// bytes that read but write back differently, two records with one id, an index element that
// names no record or names one twice, a damaged marker; also when the records and the indices
// are checked on two threads.
TEST_F(DocTest, WriteCheckRefusesWhatAReaderWouldRepair)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    for (const char16_t* id : {u"A", u"B"}) {
        CMeasurement m;
        m.SetRawValue(CGreat(1.25e-4), 1, 0, 0);
        m.sampleId = id;
        m.comment = u"-";
        doc.store.AddRecord(m);
    }
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    const std::vector<uint8_t> good = ar.bytes();
    ASSERT_EQ(CCorvaneDoc::WriteCheck(good), 0);

    auto find = [&good](std::initializer_list<uint8_t> pattern) {
        auto at = std::search(good.begin(), good.end(), pattern.begin(), pattern.end());
        EXPECT_NE(at, good.end());
        return static_cast<size_t>(at - good.begin());
    };
    auto int32At = [](const std::vector<uint8_t>& b, size_t at) {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    // Record B: its Sample ID text, its comment, the time (7 words), then its id.
    const size_t recordB = find({0xFF, 0xFE, 0xFF, 1, 'B', 0});
    const size_t idB = recordB + 6 + 6 + 14;
    const size_t validB = recordB - 17; // the flag after the nine decimals and one integer
    // The marker, then the first index (Sample ID): its count, then "A" and its id, "B" and its id.
    const size_t marker = find({':', 0, ' ', 0, 'O', 0, 'K', 0}) + 8;
    const size_t firstElementId = marker + 4 + 6;
    const size_t secondElementId = firstElementId + 4 + 6;
    const size_t indicesAt = marker - 4 - 2 * 29; // where the marker's text begins
    ASSERT_EQ(doc.store.WrittenIndicesAt(), indicesAt);
    ASSERT_EQ(CCorvaneDoc::WriteCheck(good, indicesAt), 0);
    ASSERT_EQ(int32At(good, idB), int32At(good, secondElementId));
    const int32_t idA = int32At(good, firstElementId);
    ASSERT_NE(idA, int32At(good, idB));

    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> value;
    };
    auto bytesOf = [](int32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    const Case cases[] = {
        {"a flag stored as 2", validB, {2}},
        {"two records with one id", idB, bytesOf(idA)},
        {"an index element naming no record", firstElementId, bytesOf(999)},
        {"an index naming a record twice", secondElementId, bytesOf(idA)},
        {"a damaged marker", marker - 2, {'X'}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.value.begin(), c.value.end(), bad.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(CCorvaneDoc::WriteCheck(bad), kReportFail) << c.what;
        EXPECT_EQ(CCorvaneDoc::WriteCheck(bad, indicesAt), kReportFail) << c.what << ", two threads";
    }
}

// A save creates, truncates and deletes no file of the user's: not "<name>_tmp.rpx", not files
// that merely look like ours, and not the temporary file of a save still running elsewhere.
// What an interrupted save of the same file left is removed.
TEST_F(DocTest, SaveTouchesNoOtherFile)
{
    // ".survey.rpx.notes1" has our temporary files' pattern but not their mark.
    const std::vector<std::string> users = {"survey_tmp.rpx", ".survey.rpx.ab12", "survey.rpx.ABC123",
                                            ".survey.rpx.ABC-12", ".other.rpx.ABC123", ".survey.rpx.notes1"};
    for (const std::string& name : users)
        std::ofstream(dir / name) << "mine: " << name;
    // A save killed after it made its temporary file.
    const pid_t killed = ::fork();
    if (killed == 0) {
        AtomicFileWriter file((dir / "survey.rpx").string());
        ::_exit(file.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_EQ(Entries(dir).size(), users.size() + 1) << "the killed save left its temporary file";
    // A save of the same file in progress in another process holds its temporary file locked.
    const fs::path live = dir / ".survey.rpx.Live01";
    std::ofstream(live) << "being written";
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    ASSERT_TRUE(doc.SaveReport((dir / "survey.rpx").string(), dialogs));
    ::close(liveFd);

    std::vector<std::string> expected = users;
    expected.push_back("survey.rpx");
    expected.push_back(".survey.rpx.Live01");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(dir), expected);
    for (const std::string& name : users) {
        const std::vector<uint8_t> bytes = ReadAll(dir / name);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mine: " + name);
    }
}

// A check that fails does not stop the save; the report remembers it.
TEST_F(DocTest, FailedCheckDoesNotStopTheSave)
{
    CCorvaneDoc doc;
    ASSERT_TRUE(doc.CreateFromWizard(Wizard()));
    doc.protocol[0].period = std::numeric_limits<float>::infinity(); // no reader takes it back
    const fs::path path = dir / "survey.rpx";
    EXPECT_TRUE(doc.SaveReport(path.string(), dialogs));
    EXPECT_TRUE(doc.fileCheckFailed);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});

    doc.protocol[0].period = 1500.0f;
    EXPECT_TRUE(doc.SaveReport(path.string(), dialogs));
    EXPECT_FALSE(doc.fileCheckFailed);
}

// A report of many chunks is saved byte for byte as it serialises, and its check passes (large
// enough for the check's records and indices to go on two threads).
TEST_F(DocTest, SavedFileHoldsTheSerialisedBytes)
{
    CCorvaneDoc doc;
    const std::vector<uint8_t> bytes = large_report::ReportBytes(8000);
    ASSERT_TRUE(large_report::Load(bytes, 8000, doc));
    ASSERT_GT(bytes.size(), 4u << 20);
    const fs::path path = dir / "survey.rpx";
    ASSERT_TRUE(doc.SaveReport(path.string(), dialogs));
    EXPECT_FALSE(doc.fileCheckFailed);
    Archive again = Archive::ForStoring();
    WriteReportAsIs(again, doc);
    EXPECT_EQ(ReadAll(path), again.bytes());
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});

    // Saved again over the large file it replaces.
    doc.note = u"saved twice";
    ASSERT_TRUE(doc.SaveReport(path.string(), dialogs));
    EXPECT_FALSE(doc.fileCheckFailed);
    Archive twice = Archive::ForStoring();
    WriteReportAsIs(twice, doc);
    EXPECT_EQ(ReadAll(path), twice.bytes());
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"survey.rpx"});
}

TEST_F(DocTest, TitleWithoutExtension)
{
    struct Case {
        std::u16string title;
        std::u16string expected;
    } cases[] = {{u"survey.rpx", u"survey"},
                 {u"Report1", u"Report1"},
                 {u"my.report", u"my.re"}, // the last 4 characters, whatever they are
                 {u"a.b", u""}};
    for (const Case& c : cases) {
        CCorvaneDoc doc;
        doc.SetTitle(c.title);
        EXPECT_EQ(doc.TitleWithoutExtension(), c.expected);
    }
}

TEST_F(DocTest, FolderText)
{
    CCorvaneDoc doc;
    doc.SetTitle(u"Report1");
    EXPECT_EQ(doc.FolderText(), u"The file has not been saved.");

    doc.SetPathName("/data/site/survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"/data/site/");

    const std::string folder = "/" + std::string(48, 'f') + "/"; // 50 characters
    doc.SetPathName(folder + "survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"..." + std::u16string(32, u'f') + u"/");

    // The first occurrence of the title cuts the path.
    doc.SetPathName("/data/survey/survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"/data/");
    doc.SetPathName("survey.rpx");
    EXPECT_EQ(doc.FolderText(), u"The file has not been saved.");
}

TEST_F(DocTest, HeaderDates)
{
    CCorvaneDoc doc;
    doc.createdTime = SystemTime{2024, 3, 0, 5, 10, 0, 0, 0};
    doc.modifiedTime = SystemTime{2024, 12, 0, 25, 10, 0, 0, 0};
    EXPECT_EQ(doc.CreatedText(), u"Tuesday, 5 March 2024");
    EXPECT_EQ(doc.ModifiedText(), u"Wednesday, 25 December 2024");
}

TEST_F(DocTest, RecordAccess)
{
    CCorvaneDoc doc;
    CMeasurement m;
    m.sampleId = u"A";
    m.SetRawValue(CGreat(1e-5), 1, 0, 0);
    const int64_t a = doc.store.AddRecord(m);
    m.sampleId = u"B";
    const int64_t b = doc.store.AddRecord(m);

    int code = -1;
    CMeasurement copy = doc.GetRecordCopy(b, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(copy.sampleId, u"B");
    copy = doc.GetRecordCopy(99, code);
    EXPECT_EQ(code, 1169);
    EXPECT_EQ(copy.measurementId, -1);
    EXPECT_EQ(copy.sampleId, u" ");

    doc.SetAllSelected(true);
    EXPECT_EQ(doc.store.CountSelected(), 2);
    EXPECT_FALSE(doc.IsModified());
    doc.SetAllSelected(false);
    EXPECT_FALSE(doc.store.AnySelected());

    CMeasurement changed = doc.GetRecordCopy(a, code);
    changed.sampleId = u"A2";
    EXPECT_TRUE(doc.UpdateRecordInReport(changed, a));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.store.Lookup(a)->sampleId, u"A2");
}

} // namespace
