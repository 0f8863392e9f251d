// The report file writer: the current layout byte for byte, and what reads back.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/Archive.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "ReportBytesChecks.h"

using namespace report_bytes;

namespace {

// Writes documents to memory, compares the bytes with a fixture built separately, and reads them
// back to see that nothing is lost. WriteReport sets the document's modifiedTime to the time of
// the write, so the tests copy that value into the expected settings after writing and before
// comparing. A document read from a handheld file is written as PC version 5 too.
class ReportWriterTest : public ::testing::Test {
protected:
    Settings s;
    Record r1;
};

// Takes the document by non-const reference because writing changes its modifiedTime.
std::vector<uint8_t> Write(CCorvaneDoc& doc)
{
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    EXPECT_TRUE(ar.ok());
    return ar.TakeBytes();
}

TEST_F(ReportWriterTest, WriterProducesTheLayoutByteForByte)
{
    s.author = std::u16string(300, u'a');
    s.note = u"";
    CCorvaneDoc doc;
    FillFrom(doc, s);
    // Read before the write, so the new modifiedTime can be held between two clock readings, as
    // its exact value is not known.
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
    // Tuples compare from the first member on, so going from the year down to the milliseconds
    // gives the order of time.
    auto key = [](const SystemTime& t) {
        return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.milliseconds);
    };
    EXPECT_GE(key(doc.modifiedTime), key(before));
    EXPECT_LE(key(doc.modifiedTime), key(SystemTime::NowUtc()));

    // The edge cases called out by the layout: a 300-character text and an empty one.
    const size_t authorAt = 100 + 1 + 12 + 2 * 12 + 4 + 17 * 2 + 4;
    // authorAt is 100 + 1 + 12 + 24 + 4 + 34 + 4 = 179, and it moves if the fixture's protocol
    // entries or earlier texts change. 300 does not fit one length byte, so 0xFF takes that place
    // and the length follows in 16 bits, low byte first: 0x2C + 256 = 44 + 256 = 300.
    const std::vector<uint8_t> prefix = {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(authorAt),
                                   bytes.begin() + static_cast<long>(authorAt) + 6),
              prefix);
    // After the 6-byte prefix come 300 characters of 2 bytes, so the note starts at 179 + 6 + 600
    // = 785. An empty text still has its prefix, with length 0.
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

TEST_F(ReportWriterTest, WriteThenReadGivesTheSameReport)
{
    CCorvaneDoc doc;
    FillFrom(doc, s);
    CMeasurement m;
    m.sampleId = u"core 1";
    m.SetRawValue(CGreat(2.5e-5), 1, 0, 0);
    m.repeatOf = 3;
    // The first record of an empty store gets id 1, which the lookups after reading rely on.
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

// Reading the version 1 handheld file adds bit 4096, so 1 becomes 4097. Version 5 neither moves
// nor adds column bits, so the same 4097 must come back after the write.
TEST_F(ReportWriterTest, CeFileIsWrittenBackAsPcVersion5)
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

} // namespace
