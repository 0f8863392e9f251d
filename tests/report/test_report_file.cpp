// The report file reader and writer against byte fixtures built by hand from the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/Archive.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "ReportBytes.h"

using namespace report_bytes;

namespace {

ReportReadResult Read(const Bytes& file, CCorvaneDoc& doc)
{
    Archive ar = Archive::ForLoading(file.b);
    return ReadReport(ar, doc);
}

Bytes PcFile(int version, const Settings& s, const std::vector<Record>& records,
             StoreOptions o = {})
{
    o.repeat = version >= 5;
    o.gps = version >= 4;
    return Bytes().Header(PcHeader(version)).Append(PcBody(s, true)).Append(
        StoreBytes(records, o));
}

Bytes CeFile(int version, const Settings& s, const std::vector<Record>& records)
{
    StoreOptions o;
    o.ce = true;
    o.repeat = version >= 3;
    o.gps = true;
    return Bytes()
        .Header("Version=" + std::to_string(version) + ";Platform=CE;")
        .U8(s.protocolMode ? 1 : 0)
        .Append(CeBody(s))
        .Append(StoreBytes(records, o));
}

bool SameDecimal(const CGreat& g, const Dec& d)
{
    return g.mantissa == d.mantissa && g.exponent == d.exponent && g.valid == d.valid &&
           g.maxDigits == d.maxDigits && g.resolutionExponent == d.resolution;
}

// The settings both layouts carry.
void ExpectCommonSettings(const CCorvaneDoc& doc, const Settings& s)
{
    EXPECT_EQ(doc.protocolMode, s.protocolMode);
    EXPECT_EQ(doc.cycles, s.cycles);
    EXPECT_EQ(doc.plannedCount, s.plannedCount);
    ASSERT_EQ(doc.protocol.size(), s.protocol.size());
    for (size_t i = 0; i < s.protocol.size(); ++i) {
        EXPECT_EQ(doc.protocol[i].iterations, std::get<1>(s.protocol[i]));
        EXPECT_EQ(doc.protocol[i].code, std::get<2>(s.protocol[i]));
        EXPECT_EQ(doc.protocol[i].spare, 0u);
    }
    EXPECT_EQ(doc.note, s.note);
    EXPECT_EQ(doc.reportFamily, s.reportFamily);
    EXPECT_EQ(physicalQuantity, s.physicalQuantity);
    EXPECT_EQ(doc.sensorKind, s.sensorKind);
    ASSERT_EQ(doc.unitTable.size(), s.units.size());
    for (size_t i = 0; i < s.units.size(); ++i)
        EXPECT_EQ(doc.unitTable[i], (structMeasureUnit{s.units[i].first, s.units[i].second}));
    EXPECT_EQ(doc.specificKind, s.specificKind);
    EXPECT_EQ(doc.driftCorrection, s.driftCorrection);
    EXPECT_EQ(doc.sameSampleValue, s.sameSampleValue);
    EXPECT_EQ(doc.containerCorrection, s.containerCorrection);
    const CGreat* decimals[10] = {&doc.specificReference, &doc.constantSampleValue,
                                  &doc.containerSusceptibility, &doc.depthStart,
                                  &doc.depthIncrement, &doc.maxDepth, &doc.gridIncrementX,
                                  &doc.gridIncrementY, &doc.gridStartX, &doc.gridStartY};
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(SameDecimal(*decimals[i], s.decimals[i])) << "decimal " << i;
    EXPECT_EQ(doc.gridColumns, s.gridColumns);
    EXPECT_EQ(doc.gridRows, s.gridRows);
    EXPECT_EQ(doc.autoDepth, s.autoDepth);
    EXPECT_EQ(doc.depthInterruption, s.depthInterruption);
    EXPECT_EQ(doc.autoGrid, s.autoGrid);
    auto sameTime = [](SystemTime a, const SystemTime& b) {
        a.dayOfWeek = b.dayOfWeek; // not stored
        return a == b;
    };
    EXPECT_TRUE(sameTime(doc.createdTime, s.created));
    EXPECT_TRUE(sameTime(doc.modifiedTime, s.modified));
    EXPECT_EQ(doc.graphKind, s.graphKind);
    EXPECT_EQ(doc.graphBackgroundColour, s.colours[0]);
    EXPECT_EQ(doc.gridLowestColour, s.colours[3]);
    EXPECT_EQ(doc.gridHighestColour, s.colours[4]);
    EXPECT_EQ(doc.notationExponent, s.notationExponent);
    EXPECT_EQ(doc.notationDigits, s.notationDigits);
    EXPECT_EQ(doc.notationStyle, s.notationStyle);
}

void ExpectPcSettings(const CCorvaneDoc& doc, const Settings& s)
{
    ExpectCommonSettings(doc, s);
    EXPECT_EQ(doc.protocol[1].period, 2500.75f);
    EXPECT_EQ(doc.meterName, s.meterName);
    EXPECT_EQ(doc.storedMeterInfo.link, s.link);
    EXPECT_EQ(doc.author, s.author);
    EXPECT_EQ(doc.positionReserve, s.positionReserve);
    EXPECT_EQ(doc.graphAxisColour, s.colours[1]);
    EXPECT_EQ(doc.graphPlotColour, s.colours[2]);
    EXPECT_EQ(doc.tableColumns, s.tableColumns);
}

class ReportFileTest : public ::testing::Test {
protected:
    Settings s;
    Record r1;
};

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
    StoreOptions o;
    o.repeat = false;
    o.gps = false;
    const Bytes file = Bytes().Append(PcBody(s, false)).Append(StoreBytes({r1}, o));
    ASSERT_EQ(file.b[0], 0x01);
    CCorvaneDoc doc;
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
    file.U8(0x01).I32(1).I32(1).I32(0).Narrow("Caf\xE9 \x80");
    CCorvaneDoc doc;
    Read(file, doc); // ends after the meter name
    EXPECT_EQ(doc.meterName, u"Caf\u00E9 \u20AC");
}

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

TEST_F(ReportFileTest, CeVersion3)
{
    s.tableColumns = 2049;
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

TEST_F(ReportFileTest, UnsupportedVersionsStopAfterProtocolMode)
{
    for (const std::string header :
         {"Version=6;Platform=PC;", "Version=0;Platform=PC;", "Version=x;Platform=PC;",
          "Version=6;Platform=CE;", "Version=;Platform=CE;", "Version=-1;Platform=CE;"}) {
        SCOPED_TRACE(header);
        CCorvaneDoc doc;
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

TEST_F(ReportFileTest, HeaderEndsAtNul)
{
    std::string header = "Version=5;";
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
    ReportReadResult res = Read(Bytes(), empty);
    EXPECT_EQ(res.status, ReportReadStatus::Truncated);
    EXPECT_EQ(res.failedField, "header");

    const Bytes whole = PcFile(5, s, {r1});
    const size_t bodyEnd = 100 + PcBody(s, true).size();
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
    for (size_t n = 0; n < recordsEnd; ++n) {
        Bytes part;
        part.b.assign(whole.b.begin(), whole.b.begin() + static_cast<long>(n));
        CCorvaneDoc d;
        EXPECT_EQ(Read(part, d).status, ReportReadStatus::Truncated) << n;
    }
}

TEST_F(ReportFileTest, MissingMarkerRebuildsIndices)
{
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
    EXPECT_EQ(doc.store.IndexSize(1), 2);
    ExpectPcSettings(doc, s);
}

TEST_F(ReportFileTest, DuplicateIdsRebuildIndices)
{
    StoreOptions o;
    o.indices = false; // the reader stops at the marker once it knows it must rebuild
    CCorvaneDoc doc;
    const ReportReadResult res = Read(PcFile(5, s, {r1, r1}, o), doc);
    EXPECT_EQ(res.status, ReportReadStatus::IndicesRebuilt);
    EXPECT_EQ(doc.store.Count(), 1);
}

// ---- Writer

CCorvaneDoc& FillFrom(CCorvaneDoc& doc, const Settings& s)
{
    doc.protocolMode = s.protocolMode;
    doc.cycles = s.cycles;
    doc.plannedCount = s.plannedCount;
    for (const auto& [period, iterations, code] : s.protocol)
        doc.protocol.push_back(structCommand{code, iterations, period, 99});
    doc.meterName = s.meterName;
    doc.storedMeterInfo.link = s.link;
    doc.author = s.author;
    doc.note = s.note;
    doc.reportFamily = s.reportFamily;
    physicalQuantity = s.physicalQuantity;
    doc.sensorKind = s.sensorKind;
    doc.unitTable.clear();
    for (const auto& [q, u] : s.units)
        doc.unitTable.push_back({q, u});
    doc.specificKind = s.specificKind;
    doc.driftCorrection = s.driftCorrection;
    doc.sameSampleValue = s.sameSampleValue;
    doc.containerCorrection = s.containerCorrection;
    doc.fdCalculation = s.fdCalculation;
    CGreat* decimals[10] = {&doc.specificReference, &doc.constantSampleValue,
                            &doc.containerSusceptibility, &doc.depthStart,
                            &doc.depthIncrement, &doc.maxDepth, &doc.gridIncrementX,
                            &doc.gridIncrementY, &doc.gridStartX, &doc.gridStartY};
    for (int i = 0; i < 10; ++i) {
        decimals[i]->mantissa = s.decimals[i].mantissa;
        decimals[i]->exponent = s.decimals[i].exponent;
        decimals[i]->valid = s.decimals[i].valid;
        decimals[i]->maxDigits = s.decimals[i].maxDigits;
        decimals[i]->resolutionExponent = s.decimals[i].resolution;
    }
    doc.gridColumns = s.gridColumns;
    doc.gridRows = s.gridRows;
    doc.autoDepth = s.autoDepth;
    doc.depthInterruption = s.depthInterruption;
    doc.autoGrid = s.autoGrid;
    doc.positionReserve = s.positionReserve;
    doc.createdTime = s.created;
    doc.graphKind = s.graphKind;
    doc.graphBackgroundColour = s.colours[0];
    doc.graphAxisColour = s.colours[1];
    doc.graphPlotColour = s.colours[2];
    doc.gridLowestColour = s.colours[3];
    doc.gridHighestColour = s.colours[4];
    doc.tableColumns = s.tableColumns;
    doc.notationExponent = s.notationExponent;
    doc.notationDigits = s.notationDigits;
    doc.notationStyle = s.notationStyle;
    return doc;
}

std::vector<uint8_t> Write(CCorvaneDoc& doc)
{
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    EXPECT_TRUE(ar.ok());
    return ar.TakeBytes();
}

TEST_F(ReportFileTest, WriterProducesTheLayoutByteForByte)
{
    s.author = std::u16string(300, u'a');
    s.note = u"";
    CCorvaneDoc doc;
    FillFrom(doc, s);
    const SystemTime before = SystemTime::NowUtc();
    const std::vector<uint8_t> bytes = Write(doc);

    // Header: the 22 characters and 78 spaces; then protocolMode.
    const std::string header(bytes.begin(), bytes.begin() + 100);
    EXPECT_EQ(header, "Version=5;Platform=PC;" + std::string(78, ' '));
    EXPECT_EQ(bytes[100], 1);

    // The body as the layout table says, except modifiedTime, which is the time of the write.
    s.modified = doc.modifiedTime;
    size_t modifiedAt = 0;
    const Bytes body = PcBody(s, true, &modifiedAt);
    ASSERT_GE(bytes.size(), 100 + body.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 100 + body.size()),
              body.b);
    auto key = [](const SystemTime& t) {
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    EXPECT_GE(key(doc.modifiedTime), key(before));
    EXPECT_LE(key(doc.modifiedTime), key(SystemTime::NowUtc()));

    // The edge cases called out by the layout: a 300-character text and an empty one.
    const size_t authorAt = 100 + 1 + 12 + 2 * 12 + 4 + 17 * 2 + 4;
    const std::vector<uint8_t> prefix = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(authorAt),
                                   bytes.begin() + static_cast<long>(authorAt) + 6),
              prefix);
    const size_t noteAt = authorAt + 6 + 600;
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(noteAt),
                                   bytes.begin() + static_cast<long>(noteAt) + 4),
              (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x00}));

    // An empty store: sort column 0, ascending, no records, then the marker text.
    Bytes store;
    store.I32(0).U8(0).I32(0).Text(u"Archived measure database: OK");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 100 + static_cast<long>(body.size()),
                                   bytes.begin() + 100 + static_cast<long>(body.size()) +
                                       static_cast<long>(store.size())),
              store.b);
}

TEST_F(ReportFileTest, WriteThenReadGivesTheSameReport)
{
    CCorvaneDoc doc;
    FillFrom(doc, s);
    CMeasurement m;
    m.sampleId = u"core 1";
    m.SetRawValue(CGreat(2.5e-5), 1, 0, 0);
    m.repeatOf = 3;
    ASSERT_EQ(doc.store.AddRecord(m), 1);
    const std::vector<uint8_t> bytes = Write(doc);

    physicalQuantity = 1;
    CCorvaneDoc back;
    Archive ar = Archive::ForLoading(bytes);
    const ReportReadResult res = ReadReport(ar, back);
    EXPECT_TRUE(res.ok()) << res.Describe();
    s.modified = doc.modifiedTime;
    ExpectPcSettings(back, s);
    EXPECT_EQ(back.fileVersion, 5);
    ASSERT_NE(back.store.Lookup(1), nullptr);
    EXPECT_EQ(back.store.Lookup(1)->sampleId, u"core 1");
    EXPECT_EQ(back.store.Lookup(1)->repeatOf, 3);
    EXPECT_EQ(ar.remaining(), 0u); // nothing follows the store
}

TEST_F(ReportFileTest, CeFileIsWrittenBackAsPcVersion5)
{
    s.tableColumns = 1;
    CCorvaneDoc ce;
    ASSERT_TRUE(Read(CeFile(1, s, {r1}), ce).ok());
    const std::vector<uint8_t> bytes = Write(ce);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 22), "Version=5;Platform=PC;");

    CCorvaneDoc pc;
    Archive ar = Archive::ForLoading(bytes);
    const ReportReadResult res = ReadReport(ar, pc);
    EXPECT_TRUE(res.ok()) << res.Describe();
    EXPECT_EQ(pc.filePlatform, 1);
    EXPECT_EQ(pc.tableColumns, 4097);
    EXPECT_EQ(pc.graphPlotColour, 255u);
    EXPECT_EQ(pc.protocol[1].period, 2500.0f);
    ASSERT_NE(pc.store.Lookup(1), nullptr);
    EXPECT_EQ(pc.store.Lookup(1)->gpsFix.latitude, 46.5);
}

TEST(ReportFileLoad, MissingFileCannotBeOpened)
{
    CCorvaneDoc doc;
    const ReportReadResult res = LoadReport("/nonexistent/dir/x.rpx", doc);
    EXPECT_EQ(res.status, ReportReadStatus::OpenFailed);
    EXPECT_EQ(doc.PathName(), "");
}

} // namespace

namespace {

// The sample files on disk (made with the fixture builder) through LoadReport.
TEST(ReportFileLoad, SampleFiles)
{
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
        EXPECT_EQ(doc.PathName(), path);
        EXPECT_EQ(doc.Title(), std::u16string(c.file, c.file + std::strlen(c.file)));
        EXPECT_FALSE(doc.IsModified());
    }
}

} // namespace
