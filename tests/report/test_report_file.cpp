// The report file reader against byte fixtures built by hand from the layout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/Archive.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "ReportBytesChecks.h"

using namespace report_bytes;

namespace {

// Builds report files as byte strings in memory, reads them into documents, and compares status,
// header values, settings and records with the fixture that went in. The PC and handheld (CE)
// layouts differ by version, so the tests switch record fields on and off along with the version
// number. Files that are cut short, unsupported or hold impossible values must give a status that
// says what went wrong. The later tests call LoadReport on real paths, where the document's path,
// title and modified flag matter as well.
class ReportFileTest : public ::testing::Test {
protected:
    Settings s;
    Record r1;
};

// The baseline that the other tests vary. filePlatform is 1 for PC, 2 for CE and -1 when the
// header names neither. repeatOf 7 and latitude 46.5 are the record's own values; a layout without
// those fields gives -1 and 0.0 instead, so a skipped field shows.
TEST_F(ReportFileTest, ReadsVersion5)
{
    CCorvaneDoc doc;
    const ReportReadResult res = Read(PcFile(5, s, {r1}), doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_TRUE(res.hasHeader);
    EXPECT_EQ(doc.fileVersion, 5);
    EXPECT_EQ(doc.filePlatform, 1);
    EXPECT_EQ(doc.fdCalculation, 1);
    ExpectPcSettings(doc, s);
    const CMeasurement* m = doc.store.Lookup(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sampleId, u"S1");
    EXPECT_EQ(m->repeatOf, 7);
    EXPECT_EQ(m->gpsFix.latitude, 46.5);
}

// PC records have a position from version 4 and a repeat field from version 5, so this record is
// shorter than a version 5 one. A reader that expected the repeat field here would take the bytes
// that follow for its value.
TEST_F(ReportFileTest, Version4HasGpsButNoRepeat)
{
    CCorvaneDoc doc;
    const ReportReadResult res = Read(PcFile(4, s, {r1}), doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    ExpectPcSettings(doc, s);
    const CMeasurement* m = doc.store.Lookup(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->repeatOf, -1);
    EXPECT_EQ(m->gpsFix.longitude, 6.25);
    EXPECT_EQ(m->gridIndex, 4);
}

// In PC versions 1 and 2 the comment column is bit 1024, which the reader moves to 4096: 1025 is
// 1024 + 1 and becomes 4096 + 1 = 4097, and 3072 becomes 6144 because bit 2048 stays where it is.
// Versions 3 and 5 keep 1025 as it stands.
TEST_F(ReportFileTest, OldPcVersionsMoveCommentBit)
{
    struct Case {
        int version;
        int32_t columns;
        int64_t expected;
    } cases[] = {{1, 1025, 4097}, {2, 1025, 4097}, {2, 1, 1}, {2, 3072, 6144},
                 {3, 1025, 1025}, {5, 1025, 1025}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        s.tableColumns = c.columns;
        CCorvaneDoc doc;
        const ReportReadResult res = Read(PcFile(c.version, s, {r1}), doc);
        EXPECT_TRUE(res.ok()) << res.Describe();
        EXPECT_EQ(doc.tableColumns, c.expected);
        ASSERT_NE(doc.store.Lookup(1), nullptr);
        EXPECT_EQ(doc.store.Lookup(1)->gpsFix.latitude, c.version >= 4 ? 46.5 : 0.0);
    }
}

TEST_F(ReportFileTest, FileWithoutHeader)
{
    s.tableColumns = 1025; // no header, no PC platform: the bit stays
    // Without a header the reader expects records that have neither a repeat field nor a position,
    // so the fixture must leave both out or the reader would lose its place.
    StoreOptions o;
    o.repeat = false;
    o.gps = false;
    const Bytes file = Bytes().Append(PcBody(s, false)).Append(StoreBytes({r1}, o));
    // Guards the fixture: the file has to open with the protocolMode byte and not with header
    // text.
    ASSERT_EQ(file.b[0], 0x01);
    CCorvaneDoc doc;
    // Set to 1 beforehand, so the 0 checked below shows that the read replaced the value and did
    // not just leave it alone.
    doc.fdCalculation = 1;
    const ReportReadResult res = Read(file, doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_FALSE(res.hasHeader);
    EXPECT_EQ(doc.fileVersion, -1);
    EXPECT_EQ(doc.filePlatform, -1);
    EXPECT_TRUE(doc.protocolMode);
    EXPECT_EQ(doc.fdCalculation, 0);
    ExpectPcSettings(doc, s);
    ASSERT_NE(doc.store.Lookup(1), nullptr);
    EXPECT_EQ(doc.store.Lookup(1)->repeatOf, -1);
    EXPECT_EQ(doc.store.Lookup(1)->gpsFix.latitude, 0.0);
}

TEST_F(ReportFileTest, NarrowTextsAreRead)
{
    Bytes file;
    // These are protocolMode, cycles, plannedCount and a protocol count of 0, so the meter name
    // comes next. In Windows-1252 the byte 0x80 is the euro sign, while in Latin-1 it is a control
    // character, so this byte tells the two encodings apart.
    file.U8(0x01).I32(1).I32(1).I32(0).Narrow("Caf\xE9 \x80");
    CCorvaneDoc doc;
    Read(file, doc); // ends after the meter name
    EXPECT_EQ(doc.meterName, u"Caf\u00E9 \u20AC");
}

// This layout lacks several PC fields, and the document must still hold defined values for them:
// empty texts, link -1 and a position reserve of 0. Its records have a position but no repeat
// field, whereas PC version 1 has neither.
TEST_F(ReportFileTest, CeVersion1)
{
    const Bytes file = CeFile(1, s, {r1});
    CCorvaneDoc doc;
    const ReportReadResult res = Read(file, doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_EQ(doc.fileVersion, 1);
    EXPECT_EQ(doc.filePlatform, 2);
    ExpectCommonSettings(doc, s);
    EXPECT_EQ(doc.fdCalculation, s.fdCalculation);
    EXPECT_EQ(doc.protocol[1].period, 2500.0f); // whole milliseconds
    EXPECT_EQ(doc.tableColumns, s.tableColumns | ColComment);
    EXPECT_EQ(doc.graphPlotColour, 255u);
    EXPECT_EQ(doc.graphAxisColour, 0u);
    // Not in the layout: construction values.
    EXPECT_EQ(doc.meterName, u"");
    EXPECT_EQ(doc.author, u"");
    EXPECT_EQ(doc.storedMeterInfo.link, -1);
    EXPECT_EQ(doc.positionReserve, 0);
    const CMeasurement* m = doc.store.Lookup(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->repeatOf, -1);
    EXPECT_EQ(m->gpsFix.latitude, 46.5);
}

// Bit 4096 is set in each result whether or not the file had it, and bits 1024 and 2048 come out
// as a pair if either was set: 2049 is 2048 + 1 and becomes 4096 + 2048 + 1024 + 1 = 7169, and
// 1024 alone becomes 7168.
TEST_F(ReportFileTest, CeVersion1ColumnBits)
{
    for (auto [in, out] : {std::pair<int32_t, int64_t>{1, 4097}, {2049, 7169}, {1024, 7168},
                           {4096, 4096}}) {
        s.tableColumns = in;
        CCorvaneDoc doc;
        EXPECT_TRUE(Read(CeFile(1, s, {}), doc).ok());
        EXPECT_EQ(doc.tableColumns, out) << in;
    }
}

// Version 3 takes the column bits as they stand, so 2049 gains neither 1024 nor 4096, and its
// records do have the repeat field.
TEST_F(ReportFileTest, CeVersion3)
{
    s.tableColumns = 2049;
    // Changed to values that cannot be mistaken for 255 and 0: the document's plot and axis
    // colours must come out as those two fixed values.
    s.colours[1] = 0x123456;
    s.colours[2] = 0x654321;
    CCorvaneDoc doc;
    const ReportReadResult res = Read(CeFile(3, s, {r1}), doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    ExpectCommonSettings(doc, s);
    EXPECT_EQ(doc.tableColumns, 2049);
    EXPECT_EQ(doc.graphPlotColour, 255u);
    EXPECT_EQ(doc.graphAxisColour, 0u);
    ASSERT_NE(doc.store.Lookup(1), nullptr);
    EXPECT_EQ(doc.store.Lookup(1)->repeatOf, 7);
}

// The reader takes the protocolMode byte after the header and then stops because of the version.
// That is why protocolMode is set while cycles keeps its starting 0 and the store stays empty.
TEST_F(ReportFileTest, UnsupportedVersionsStopAfterProtocolMode)
{
    for (const std::string header :
         {"Version=6;Platform=PC;", "Version=0;Platform=PC;", "Version=x;Platform=PC;",
          "Version=6;Platform=CE;", "Version=;Platform=CE;", "Version=-1;Platform=CE;"}) {
        SCOPED_TRACE(header);
        CCorvaneDoc doc;
        // What follows the header is a readable version 5 body with its store, so the header alone
        // causes the refusal.
        const ReportReadResult res =
            Read(Bytes().Header(header).Append(PcBody(s, true)).Append(StoreBytes({r1})), doc);
        EXPECT_EQ(res.status, ReportReadStatus::UnsupportedVersion);
        EXPECT_FALSE(res.ok());
        EXPECT_TRUE(doc.protocolMode);
        EXPECT_EQ(doc.cycles, 0);
        EXPECT_TRUE(doc.store.IsEmpty());
    }
    CCorvaneDoc doc;
    EXPECT_EQ(Read(PcFile(6, s, {r1}), doc).Describe(), "unsupported file version 6");
}

// A value counts only if a ';' closes it, and a version is read from its leading digits, so
// "05abc" gives 5. With an unknown platform the version still decides the layout. An unknown
// version is read like a file without a header, although the header bytes are there.
TEST_F(ReportFileTest, HeaderParsing)
{
    struct Case {
        const char* header;
        int64_t version;
        int64_t platform;
    } cases[] = {
        {"Version=5;Platform=PC;", 5, 1},
        {"Version=05abc;Platform=PC;", 5, 1},
        {"Version=5", -1, -1},           // no ';' after the key: the version stays unknown
        {"Version=5;Platform=Mac;", 5, -1}, // unknown platform: PC layout
        {"Version=5;Platform=PC", 5, -1},
        {"Version=4;Platform=PC;Version=3;", 4, 1}, // the first occurrence counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        CCorvaneDoc doc;
        // The body must suit the version the reader will find, not the one the text seems to name.
        // "Version=5" without a ';' parses as -1, so its body takes the form used without a header
        // and its records have no repeat field or position.
        Bytes file = Bytes().Header(c.header).Append(PcBody(s, c.version != -1));
        StoreOptions o;
        o.repeat = c.version >= 5;
        o.gps = c.version >= 4;
        file.Append(StoreBytes({r1}, o));
        const ReportReadResult res = Read(file, doc);
        EXPECT_EQ(res.fileVersion, c.version);
        EXPECT_EQ(res.filePlatform, c.platform);
        EXPECT_TRUE(res.ok()) << res.Describe();
        EXPECT_EQ(doc.author, s.author);
        ASSERT_NE(doc.store.Lookup(1), nullptr);
        EXPECT_EQ(doc.store.Lookup(1)->repeatOf, c.version >= 5 ? 7 : -1);
    }
}

// Whatever follows the NUL is ignored, so the platform stays -1 and the PC layout is read; had the
// reader gone on, filePlatform would be 2.
TEST_F(ReportFileTest, HeaderEndsAtNul)
{
    std::string header = "Version=5;";
    // Added with push_back because a literal turned into a std::string would end at the NUL.
    header.push_back('\0');
    header += "Platform=CE;";
    CCorvaneDoc doc;
    const ReportReadResult res =
        Read(Bytes().Header(header).Append(PcBody(s, true)).Append(StoreBytes({r1})), doc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_EQ(doc.filePlatform, -1);
}

TEST_F(ReportFileTest, TruncatedFilesSayWhere)
{
    CCorvaneDoc empty;
    // No bytes at all count as a header cut short, not as a file without a header.
    ReportReadResult res = Read(Bytes(), empty);
    EXPECT_EQ(res.status, ReportReadStatus::Truncated);
    EXPECT_EQ(res.failedField, "header");

    const Bytes whole = PcFile(5, s, {r1});
    // The header takes 100 bytes and the body begins with protocolMode, so this is where the
    // record store starts.
    const size_t bodyEnd = 100 + PcBody(s, true).size();
    // The offset is where the cut field starts, not where the bytes ran out: at length 104 the
    // four bytes of cycles begin at 101 and one is missing. Protocol entry 1 begins at 100 + 1 + 3
    // * 4 = 113. The records count as one field, so a cut inside them reports bodyEnd.
    struct Case {
        size_t length;
        const char* field;
        size_t offset;
    } cases[] = {{50, "header", 0},
                 {100, "protocolMode", 100},
                 {104, "cycles", 101},
                 {105, "plannedCount", 105},
                 {115, "protocol entry 1", 113},
                 {bodyEnd - 2, "notationStyle", bodyEnd - 4},
                 {bodyEnd + 20, "measurement records", bodyEnd}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes cut;
        cut.b.assign(whole.b.begin(), whole.b.begin() + static_cast<long>(c.length));
        CCorvaneDoc doc;
        res = Read(cut, doc);
        EXPECT_EQ(res.status, ReportReadStatus::Truncated);
        EXPECT_EQ(res.failedField, c.field);
        EXPECT_EQ(res.offset, c.offset);
    }
    Bytes cut;
    cut.b.assign(whole.b.begin(), whole.b.begin() + 105);
    CCorvaneDoc doc;
    EXPECT_EQ(Read(cut, doc).Describe(), "truncated at field 'plannedCount' (offset 105)");

    // Every cut before the end of the records fails; none crashes.
    const size_t recordsEnd = bodyEnd + 9 + RecordBytes(r1, true, true).size();
    // The 9 in recordsEnd is the sort column, the sort order and the record count, 4 + 1 + 4
    // bytes. Longer cuts stay out of this loop, because once the records are in, a missing marker
    // leads to rebuilt indices and not to Truncated.
    for (size_t n = 0; n < recordsEnd; ++n) {
        Bytes part;
        part.b.assign(whole.b.begin(), whole.b.begin() + static_cast<long>(n));
        CCorvaneDoc d;
        EXPECT_EQ(Read(part, d).status, ReportReadStatus::Truncated) << n;
    }
}

// The records are complete but the marker text is missing, so the indices are built again from the
// records. For a PC file the result is then loaded() but not ok(), and a caller that asks only
// ok() would turn away a usable report.
TEST_F(ReportFileTest, MissingMarkerRebuildsIndices)
{
    // The second record needs an id of its own, since two records with one id would end as one.
    Record r2 = r1;
    r2.id = 2;
    r2.sampleId = u"S2";
    StoreOptions o;
    o.marker = false;
    CCorvaneDoc doc;
    const ReportReadResult res = Read(PcFile(5, s, {r1, r2}, o), doc);
    EXPECT_EQ(res.status, ReportReadStatus::IndicesRebuilt);
    EXPECT_TRUE(res.indicesRebuilt);
    EXPECT_FALSE(res.ok());
    EXPECT_TRUE(res.loaded());
    EXPECT_EQ(res.Describe(), "inconsistent indices rebuilt");
    EXPECT_EQ(doc.store.Count(), 2);
    // Count alone would not show an index that was left empty or half filled.
    EXPECT_EQ(doc.store.IndexSize(1), 2);
    ExpectPcSettings(doc, s);
}

// A handheld file counts as read even when its indices had to be rebuilt, but it is not clean,
// and the report carries the notice the user is shown.
TEST_F(ReportFileTest, HandheldFileWithRebuiltIndicesReadsButIsNotClean)
{
    Record r2 = r1;
    r2.id = 2;
    StoreOptions o;
    o.marker = false;
    CCorvaneDoc doc;
    const ReportReadResult res = Read(CeFile(3, s, {r1, r2}, o), doc);
    // A PC file without its marker gives ok() false. For a handheld file ok() stays true, so a
    // caller has to ask clean() or Notice() to learn of the rebuild.
    EXPECT_TRUE(res.ok());
    EXPECT_TRUE(res.loaded());
    EXPECT_FALSE(res.clean());
    EXPECT_EQ(res.Notice(), "inconsistent indices rebuilt");
    EXPECT_EQ(doc.store.Count(), 2);

    // The same two records with the marker in place give no notice, which ties the notice above to
    // the missing marker.
    CCorvaneDoc intact;
    const ReportReadResult clean = Read(CeFile(3, s, {r1, r2}), intact);
    EXPECT_TRUE(clean.clean());
    EXPECT_EQ(clean.Notice(), "");
}

// Periods become whole milliseconds for timers: values no integer holds are refused, naming the
// field; huge ones are cut to the longest period the program times.
TEST_F(ReportFileTest, ProtocolPeriodsThatNoTimerCanHold)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520 is 2^31 - 128, the largest float below 2^31, so it fits a 32-bit integer and is
    // kept. The next float, 2147483648, is one above INT32_MAX and is cut. -0.5 is refused
    // although dropping its fraction would give 0. The kept value of a refused case is not looked
    // at.
    struct Case {
        float period;
        bool handheld;
        ReportReadStatus status;
        float kept;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), false, ReportReadStatus::InvalidValue, 0},
        {inf, false, ReportReadStatus::InvalidValue, 0},
        {-inf, true, ReportReadStatus::InvalidValue, 0},
        {-1.0f, false, ReportReadStatus::InvalidValue, 0},
        {-0.5f, true, ReportReadStatus::InvalidValue, 0},
        {0.0f, false, ReportReadStatus::Ok, 0.0f},
        {2147483520.0f, false, ReportReadStatus::Ok, 2147483520.0f},
        {2147483648.0f, false, ReportReadStatus::Ok, kLongestPeriodMs},
        {3.0e38f, true, ReportReadStatus::Ok, kLongestPeriodMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.period) + (c.handheld ? " CE" : " PC"));
        // Index 1 is the second entry, which the reader's field name counts from one as entry 2.
        std::get<0>(s.protocol[1]) = c.period;
        CCorvaneDoc doc;
        const ReportReadResult res = Read(c.handheld ? CeFile(3, s, {r1}) : PcFile(5, s, {r1}), doc);
        EXPECT_EQ(res.status, c.status) << res.Describe();
        if (c.status == ReportReadStatus::Ok) {
            // The next check uses index 1, so the size has to be right first.
            ASSERT_EQ(doc.protocol.size(), s.protocol.size());
            EXPECT_EQ(doc.protocol[1].period, c.kept);
            // Compared as int64_t because INT32_MAX turned into a float rounds up to 2^31, which
            // would let a period one too long pass.
            EXPECT_LE(static_cast<int64_t>(doc.protocol[1].period), INT32_MAX);
        } else {
            EXPECT_FALSE(res.loaded());
            EXPECT_EQ(res.failedField, "protocol entry 2 period");
            // The first entry starts at 113 and takes 12 bytes, and 113 + 12 = 125.
            EXPECT_EQ(res.offset, 125u); // the second entry, in both layouts
            EXPECT_NE(res.Describe().find("invalid value in field 'protocol entry 2 period'"),
                      std::string::npos)
                << res.Describe();
        }
    }
}

// Two records with id 1 end as one. They are equal, so the test does not settle which of the two
// stays.
TEST_F(ReportFileTest, DuplicateIdsRebuildIndices)
{
    StoreOptions o;
    o.indices = false; // the reader stops at the marker once it knows it must rebuild
    CCorvaneDoc doc;
    const ReportReadResult res = Read(PcFile(5, s, {r1, r1}, o), doc);
    EXPECT_EQ(res.status, ReportReadStatus::IndicesRebuilt);
    EXPECT_EQ(doc.store.Count(), 1);
}

// A failed load must leave the path empty, or a later save would go to a name that was never read.
TEST(ReportFileLoad, MissingFileCannotBeOpened)
{
    CCorvaneDoc doc;
    const ReportReadResult res = LoadReport("/nonexistent/dir/x.rpx", doc);
    EXPECT_EQ(res.status, ReportReadStatus::OpenFailed);
    EXPECT_EQ(doc.PathName(), "");
}

// What is not a regular file is refused at once, by name of the reason: a FIFO would block a
// reading open until a writer came, a folder or a device reads as nothing useful.
TEST(ReportFileLoad, AFifoAFolderAndADeviceAreNoReports)
{
    // mkdtemp writes the name it chose over the Xs, so this has to be a writable array.
    char folder[] = "/tmp/corvane-fifo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/pipe.rpx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {fifo, "is not a report file"},
        {"/dev/null", "is not a report file"},
        {folder, "is a directory, not a report file"},
        {std::string(folder) + "/missing.rpx", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Runs on another thread, so that a read that blocks on the FIFO fails the test after ten
        // seconds and does not hang it.
        auto read = std::async(std::launch::async, [&] {
            CCorvaneDoc doc;
            return LoadReport(c.path, doc);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // A reader stuck in open() on the FIFO: a writer that comes and goes sets it free.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            // With O_NONBLOCK the open fails at once if nobody has the FIFO open for reading, so
            // there may be nothing to close. Otherwise the open lets the reader go on, and the
            // close gives it end of file.
            if (fd >= 0)
                close(fd);
            // The thread uses c by reference, so the loop must not move on before the thread has
            // ended.
            read.wait();
            ADD_FAILURE() << "the read waited on the file";
            continue;
        }
        const ReportReadResult res = read.get();
        EXPECT_EQ(res.status, ReportReadStatus::OpenFailed);
        EXPECT_EQ(res.Describe(), c.why);
    }
    // rmdir removes only an empty folder, so the FIFO goes first.
    unlink(fifo.c_str());
    rmdir(folder);
}

} // namespace

namespace {

// The sample files on disk (made with the fixture builder) through LoadReport.
TEST(ReportFileLoad, SampleFiles)
{
    // Version and platform are both -1 for the file without a header. The unsupported and the
    // truncated file still report what their header says, but hold no records.
    struct Case {
        const char* file;
        ReportReadStatus status;
        int64_t version;
        int64_t platform;
        int64_t records;
    } cases[] = {
        {"pc_v5_two_records.rpx", ReportReadStatus::Ok, 5, 1, 2},
        {"pc_v5_empty.rpx", ReportReadStatus::Ok, 5, 1, 0},
        {"pc_v4_gps.rpx", ReportReadStatus::Ok, 4, 1, 1},
        {"pc_v2_comment_bit.rpx", ReportReadStatus::Ok, 2, 1, 1},
        {"no_header.rpx", ReportReadStatus::Ok, -1, -1, 1},
        {"ce_v1.rpx", ReportReadStatus::Ok, 1, 2, 1},
        {"ce_v3.rpx", ReportReadStatus::Ok, 3, 2, 2},
        {"pc_v5_no_marker.rpx", ReportReadStatus::IndicesRebuilt, 5, 1, 2},
        {"pc_v6.rpx", ReportReadStatus::UnsupportedVersion, 6, 1, 0},
        {"pc_v5_truncated.rpx", ReportReadStatus::Truncated, 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CCorvaneDoc doc;
        const std::string path = std::string(CORVANE_TEST_DATA) + "/report/" + c.file;
        const ReportReadResult res = LoadReport(path, doc);
        EXPECT_EQ(res.status, c.status) << res.Describe();
        EXPECT_EQ(res.fileVersion, c.version);
        EXPECT_EQ(res.filePlatform, c.platform);
        EXPECT_EQ(doc.store.Count(), c.records);
        // A report that did not load is not that file: no path, so no save can replace the
        // original with the part that was read, and unsaved.
        const bool loaded = res.loaded();
        EXPECT_EQ(doc.PathName(), loaded ? path : "");
        if (loaded) {
            // The title is the file name with its extension. Widening it char by char to UTF-16
            // works because these names are ASCII.
            EXPECT_EQ(doc.Title(), std::u16string(c.file, c.file + std::strlen(c.file)));
        }
        EXPECT_EQ(doc.IsModified(), !loaded);
        EXPECT_EQ(doc.LoadNotice(),
                  c.status == ReportReadStatus::IndicesRebuilt ? "inconsistent indices rebuilt" : "");
    }
}

} // namespace
