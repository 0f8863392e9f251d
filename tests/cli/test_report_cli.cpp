// Black-box tests of 'corvane-cli report ...': the real program on report files made by the
// report writer, checked by exit code, output bytes and what is (not) left on disk.
#include "core/Archive.h"
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "report/GeoJsonExport.h"
#include "report/LasExport.h"
#include "report/ReportFile.h"
#include "core/Utf8Text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Drives the report commands of the real program and checks what a user or script would see: exit
// code, output bytes, error text and files. The fixture writes a small report of three readings
// into a fresh folder before each test, and Run() starts the program on it. Tests that need other
// content overwrite that report through the same archive writer or damage its bytes. Exit code 0
// means success, 1 a file that could not be used or was not clean, and 2 wrong usage.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using CliRun = ProgramRun;

// Reads in binary mode so that line ends and the zero bytes of UTF-16 text arrive unchanged. A
// file that cannot be opened gives an empty string, which the comparisons in the tests then
// reject.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a program is started on it. An existing file is replaced.
void WriteFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// UTF-16LE bytes of an ASCII text, the way the text export writes it.
std::string Utf16(const std::string& ascii)
{
    // The zero high byte makes this right for ASCII alone: "S1" becomes 53 00 31 00. No byte order
    // mark is put in front.
    std::string bytes;
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// Builds a volume reading whose raw and shown values are equal. Of the time, only minute and
// second vary, so those two arguments alone decide the time order of the records.
CMeasurement Reading(const char16_t* id, double value, CGreat depth, uint16_t minute,
                     uint16_t second, const char16_t* comment)
{
    CMeasurement m;
    m.sampleId = id;
    m.comment = comment;
    m.quantity = 1;
    m.unit = 0; // SI
    m.sensor = 3;
    m.entryState = 0;
    m.rawValue = CGreat(value);
    m.value = CGreat(value);
    m.z = depth;
    m.timestamp = SystemTime{2024, 3, 2, 5, 10, minute, second, 0};
    return m;
}

// A linear-study report: three readings added out of time order, scientific notation with
// two digits, columns Sample ID, Depth, Meas., Comment; values shown in `unit`.
void WriteSampleReport(const fs::path& path, int64_t unit = 0,
                       const char16_t* author = u"A. Field", const char16_t* lastComment = u" ")
{
    CCorvaneDoc doc;
    doc.meterName = u"Ozzel Meter Via RS232 - COM:3";
    doc.author = author;
    doc.note = u"Test pit 3";
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.notationStyle = 1;
    doc.notationDigits = 2;
    doc.notationExponent = -4;
    doc.tableColumns = ColSampleId | ColDepth | ColMeas | ColComment;
    doc.unitTable = {{1, unit}, {2, 3}};
    // One blank and three sample readings per cycle, run for two cycles, give 2 * (1 + 3) = 8, the
    // planned count set below. That number is independent of the three records stored.
    doc.protocol = {{100, 1, 1000.0f, 0}, {200, 3, 1000.0f, 0}};
    doc.cycles = 2;
    doc.plannedCount = 8;
    // This is not a member of the document, so the value outlasts the function. SetUp comes
    // through here before each test, which leaves it at 1 for tests that build a document of their
    // own.
    physicalQuantity = 1;
    // The times 0:30, 0:00 and 1:30 give the order S1, S2, S3, and the depths give the same order.
    // The values alone differ, with S3 lowest and S2 highest, so the order tests can tell sorting
    // by value from sorting by time.
    doc.store.AddRecord(Reading(u"S2", 2.5e-5, CGreat(0.5), 0, 30, u"second"));
    doc.store.AddRecord(Reading(u"S1", 1.25e-5, CGreat(0.25), 0, 0, u"first.a"));
    doc.store.AddRecord(Reading(u"S3", -5e-6, CGreat(1), 1, 30, lastComment));
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    // A failed ASSERT leaves this function but not its caller. Inside SetUp it makes gtest skip
    // the test body, while a test that calls this function itself would carry on.
    ASSERT_TRUE(ar.ok());
    const auto& bytes = ar.bytes();
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Gives each test its own folder with a sample report in it and removes the folder afterwards,
// whatever the test has left there. Tests may therefore damage or replace the report freely.
class ReportCli : public ::testing::Test {
protected:
    fs::path dir;
    fs::path report;

    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/corvane-report-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The blank in the name takes part in the tests: it must survive as one program argument,
        // and the LAS export uses "pit 3" as the well name.
        report = dir / "pit 3.rpx";
        WriteSampleReport(report);
    }
    void TearDown() override { fs::remove_all(dir); }

    CliRun Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "report");
        return RunProgram(CorvaneCli(), std::move(args), dir);
    }

    // Files in the test folder other than the report itself.
    std::vector<std::string> OtherFiles() const
    {
        // The iterator has no fixed order, so the names are good for counting but not for
        // comparing by position.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path() != report)
                names.push_back(e.path().filename().string());
        return names;
    }
};

// Counts line breaks, so a last line without one is not counted. A result of 1 for the error text
// thus means one complete line.
int CountLines(const std::string& s)
{
    int n = 0;
    for (char c : s)
        n += c == '\n';
    return n;
}

TEST_F(ReportCli, TextExportIsTheProgramsOwnExportByteForByte)
{
    const CliRun r = Run({"export", report.string(), "-o", (dir / "out.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Cells are padded to 15 characters, or to the heading where that is longer: "Vol. Susc.Meas.
    // in SI" has 21, so the values below it are padded to 21. A whole number keeps its decimal
    // point, as in "1.", and the last column is padded too.
    EXPECT_EQ(ReadFile(dir / "out.txt"),
              Utf16("Sample ID      \tDepth (z)      \tVol. Susc.Meas. in SI\tComment        \r\n"
                    "S1             \t0.25           \t1.25e-5              \tfirst.a        \r\n"
                    "S2             \t0.5            \t2.50e-5              \tsecond         \r\n"
                    "S3             \t1.             \t-5.00e-6             \t               \r\n"));
}

TEST_F(ReportCli, TextExportWithDecimalCommaToStandardOutput)
{
    const CliRun r = Run({"export", report.string(), "--format=text", "--decimal", "comma"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The comma replaces the point in numbers only. The comment "first.a" and the headings keep
    // theirs.
    EXPECT_EQ(r.out,
              Utf16("Sample ID      \tDepth (z)      \tVol. Susc.Meas. in SI\tComment        \r\n"
                    "S1             \t0,25           \t1,25e-5              \tfirst.a        \r\n"
                    "S2             \t0,5            \t2,50e-5              \tsecond         \r\n"
                    "S3             \t1,             \t-5,00e-6             \t               \r\n"));
}

TEST_F(ReportCli, CsvAndTsvCarryTheSameCells)
{
    CliRun r = Run({"export", report.string(), "--format", "csv", "--decimal", "comma"});
    ASSERT_EQ(r.code, 0) << r.err;
    // With a decimal comma the numbers contain the separator and must be quoted, even "1,". The
    // comment of S3 is a single blank and stays one, without quotes or padding.
    EXPECT_EQ(r.out, "Sample ID,Depth (z),Vol. Susc.Meas. in SI,Comment\r\n"
                     "S1,\"0,25\",\"1,25e-5\",first.a\r\n"
                     "S2,\"0,5\",\"2,50e-5\",second\r\n"
                     "S3,\"1,\",\"-5,00e-6\", \r\n");
    r = Run({"export", report.string(), "--format", "tsv"});
    ASSERT_EQ(r.code, 0) << r.err;
    // TSV ends its lines with a bare line feed, unlike the CSV and text forms.
    EXPECT_EQ(r.out, "Sample ID\tDepth (z)\tVol. Susc.Meas. in SI\tComment\n"
                     "S1\t0.25\t1.25e-5\tfirst.a\n"
                     "S2\t0.5\t2.50e-5\tsecond\n"
                     "S3\t1.\t-5.00e-6\t \n");
}

TEST_F(ReportCli, MeterFamilyDecidesTheUnitConversion)
{
    WriteSampleReport(report, 1); // shown in cgs
    CliRun r = Run({"export", report.string(), "--format", "tsv"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Vol. Susc.Meas. in cgs"), std::string::npos);
    EXPECT_NE(r.out.find("S1\t0.25\t9.95e-7\t"), std::string::npos) << r.out; // 1.25e-5 / 4 pi
    // The heading unit comes from the report, but the number depends on the family: ozzel leaves
    // 1.25e-5 as stored, and pryne divides it by 4 pi. The default gives the same number as pryne
    // although the report's meter name says Ozzel.
    r = Run({"export", report.string(), "--format", "tsv", "--meter-family", "ozzel"});
    EXPECT_NE(r.out.find("S1\t0.25\t1.25e-5\t"), std::string::npos) << r.out;
    r = Run({"export", report.string(), "--format", "tsv", "--meter-family", "pryne"});
    EXPECT_NE(r.out.find("S1\t0.25\t9.95e-7\t"), std::string::npos) << r.out;
}

TEST_F(ReportCli, OrderOptions)
{
    CliRun r = Run({"export", report.string(), "--format", "tsv", "--order", "meas", "--descending"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Skips the heading line and looks at the start of the first row. Descending values are
    // 2.5e-5, 1.25e-5 and -5e-6, so the rows must be S2, S1, S3.
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 3), "S2\t");
    EXPECT_LT(r.out.find("S1\t"), r.out.find("S3\t"));
    r = Run({"export", report.string(), "--format", "tsv", "--order", "comment"});
    EXPECT_LT(r.out.find("S3\t"), r.out.find("S1\t")); // " " sorts before "first.a"
    r = Run({"export", report.string(), "--order", "colour"});
    EXPECT_EQ(r.code, 2);
}

TEST_F(ReportCli, JsonCarriesSettingsAndFullPrecision)
{
    const CliRun r = Run({"export", report.string(), "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"author\":\"A. Field\""), std::string::npos);
    // The number is the bit mask of the four chosen columns: 4096 + 64 + 4 + 1 = 4165.
    EXPECT_NE(r.out.find("\"tableColumns\":4165"), std::string::npos);
    EXPECT_NE(r.out.find("\"sampleId\":\"S1\""), std::string::npos);
    // 1.25e-5 keeps every bit of its mantissa.
    char mantissa[40];
    // Seventeen significant digits are enough to identify a double. The expected mantissa comes
    // from the same CGreat conversion as the stored one, since that conversion need not yield
    // exactly 1.25.
    std::snprintf(mantissa, sizeof mantissa, "\"mantissa\":%.17g", CGreat(1.25e-5).mantissa);
    EXPECT_NE(r.out.find(mantissa), std::string::npos) << mantissa;
    EXPECT_LT(r.out.find("\"S1\""), r.out.find("\"S2\""));
}

TEST_F(ReportCli, JsonMantissasReadBackToTheSameDoubles)
{
    // Mantissas without a short exact decimal form, and the largest and smallest doubles of the
    // mantissa range.
    CCorvaneDoc doc;
    doc.tableColumns = ColSampleId | ColMeas;
    const double mantissas[] = {1.0 / 3.0, 3.6, 9.999999999999998, 1.0000000000000002, -6.91, 2.0, 0.0};
    for (double mantissa : mantissas) {
        CMeasurement m = Reading(u"M", 1e-5, CGreat(0), 0, 0, u" ");
        // The members are set directly so that no conversion from a plain number can alter the
        // chosen bits. The raw value gets the opposite sign, so an export that mixed up the two
        // fields would show.
        m.value.mantissa = mantissa;
        m.value.exponent = -5;
        m.rawValue.mantissa = -mantissa;
        doc.store.AddRecord(m);
    }
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    WriteFile(report, std::string(ar.bytes().begin(), ar.bytes().end()));
    const CliRun r = Run({"export", report.string(), "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["records"].size(), std::size(mantissas));
    std::vector<double> read, rawRead;
    for (const auto& record : j["records"]) {
        read.push_back(record["value"]["mantissa"].get<double>());
        rawRead.push_back(record["rawValue"]["mantissa"].get<double>());
        EXPECT_EQ(record["value"]["exponent"], -5);
    }
    // The records share one timestamp, so their order in the output is no basis for pairing them.
    // Sorting both sides puts equal values at the same position.
    std::sort(read.begin(), read.end());
    std::vector<double> expected(std::begin(mantissas), std::end(mantissas));
    std::sort(expected.begin(), expected.end());
    // Comparing bytes is stricter than ==, which would accept -0.0 in place of 0.0.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::memcmp(&read[i], &expected[i], sizeof(double)), 0) << expected[i] << " read as " << read[i];
    for (double raw : rawRead)
        EXPECT_NE(std::find(expected.begin(), expected.end(), -raw), expected.end()) << raw;
}

TEST_F(ReportCli, LasAndGeoJsonExportWhatTheReportHasAndRefuseTheRest)
{
    // The sample report is a core and down-hole survey without GPS columns.
    const fs::path las = dir / "pit 3.las";
    CliRun r = Run({"export", report.string(), "--format", "las", "-o", las.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = ReadFile(las);
    EXPECT_EQ(text.rfind("~Version Information\n", 0), 0u);
    // Depth order, the report's scientific notation with two digits.
    EXPECT_NE(text.find("0.25              1.25e-5              1.25e-5\n"), std::string::npos) << text;
    // The rows follow the depths 0.25, 0.5 and 1, so the negative value comes last although it is
    // the smallest.
    EXPECT_LT(text.find("1.25e-5"), text.find("2.50e-5"));
    EXPECT_LT(text.find("2.50e-5"), text.find("-5.00e-6"));
    EXPECT_NE(text.find(" WELL.         pit 3 "), std::string::npos) << text;

    const fs::path geojson = dir / "pit 3.geojson";
    r = Run({"export", report.string(), "--format", "geojson", "-o", geojson.string()});
    // The format is known but does not suit this report, so the answer is 1 and not the 2 of a
    // usage error. The refusal must also come before the output file is created.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "corvane-cli report export: " + report.string() + ": " + Utf8(kGeoJsonRefusal) + "\n");
    EXPECT_NE(r.err.find("--format csv"), std::string::npos);
    EXPECT_FALSE(fs::exists(geojson));

    // A grid survey with GPS columns: GeoJSON yes, LAS no.
    CCorvaneDoc doc;
    doc.reportFamily = 3;
    doc.tableColumns = ColSampleId | ColPosition | ColMeas | ColLatitude | ColLongitude;
    CMeasurement m = Reading(u"G1", 1e-5, CGreat(0), 0, 0, u" ");
    m.gpsFix.latitude = 46.5;
    m.gpsFix.longitude = 6.625;
    doc.store.AddRecord(m);
    // A reading without a position is left out of the features and counted instead, so two records
    // give one feature and one in records_without_fix.
    doc.store.AddRecord(Reading(u"G2", 2e-5, CGreat(0), 0, 1, u" ")); // no fix
    Archive ar = Archive::ForStoring();
    WriteReport(ar, doc);
    WriteFile(report, std::string(ar.bytes().begin(), ar.bytes().end()));
    r = Run({"export", report.string(), "--format", "geojson"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["records_without_fix"], 1);
    ASSERT_EQ(j["features"].size(), 1u);
    // GeoJSON puts longitude before latitude. Both numbers have exact binary forms, so they can be
    // compared without a tolerance.
    EXPECT_EQ(j["features"][0]["geometry"]["coordinates"], nlohmann::json({6.625, 46.5}));
    // Uses the path of the LAS file written earlier in this test, so that a refusal which had
    // already opened or emptied the target would be noticed.
    r = Run({"export", report.string(), "--format", "las", "-o", las.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "corvane-cli report export: " + report.string() + ": " + Utf8(kLasRefusal) + "\n");
    EXPECT_EQ(ReadFile(las), text); // the earlier file is left as it was

    r = Run({"export", "--help"});
    EXPECT_NE(r.out.find("--format text|tsv|csv|json|las|geojson"), std::string::npos);
}

TEST_F(ReportCli, TextsAreEscapedForEachFormat)
{
    // Puts a quote, a tab, a comma and a non-ASCII letter into the texts, because each output
    // format has different characters that would break it.
    WriteSampleReport(report, 0, u"\"Zo\u00eb\"\tK.", u"wet, \"soft\"\tclay");
    CliRun r = Run({"export", report.string(), "--format", "json"});
    ASSERT_EQ(r.code, 0) << r.err;
    // TAB in its short form; the other control characters as \u00XX.
    EXPECT_NE(r.out.find("\"author\":\"\\\"Zo\xc3\xab\\\"\\tK.\""), std::string::npos) << r.out;
    r = Run({"export", report.string(), "--format", "csv"});
    // CSV quotes the cell because of its comma and quotes, and doubles the inner quotes. The tab
    // does no harm there and is kept.
    EXPECT_NE(r.out.find("S3,1.,-5.00e-6,\"wet, \"\"soft\"\"\tclay\"\r\n"), std::string::npos) << r.out;
    r = Run({"export", report.string(), "--format", "tsv"});
    // In TSV a tab would start a new cell, so it becomes a blank, while quotes and commas pass
    // unchanged.
    EXPECT_NE(r.out.find("S3\t1.\t-5.00e-6\twet, \"soft\" clay\n"), std::string::npos) << r.out;
    r = Run({"show", report.string()});
    EXPECT_NE(r.out.find("Report author:              \"Zo\xc3\xab\"\tK.\n"), std::string::npos);
}

TEST_F(ReportCli, ShowListsSettingsAndTheTableInTimeOrder)
{
    const CliRun r = Run({"show", report.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* text :
         {"Report author:              A. Field\n", "Note:                       Test pit 3\n",
          "Report type:                Core and down-hole survey\n",
          "Sensor used:                Ozzel-3 core logging sensor\n",
          "Meter:                      Ozzel Meter Via RS232 - COM:3\n", "2 cycles, 8 readings",
          "Blank measurement x1", "Sample measurement x3", "Measurements:               3\n",
          "Sample ID  Depth (z)  Vol. Susc.Meas. in SI  Comment\n"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // The leading line break ties each name to the start of a row. If S2 were missing, its
    // position would be the largest possible value and the second comparison would fail. S3 is
    // looked for again below.
    const size_t s1 = r.out.find("\nS1 "), s2 = r.out.find("\nS2 "), s3 = r.out.find("\nS3 ");
    ASSERT_NE(s1, std::string::npos) << r.out;
    EXPECT_LT(s1, s2);
    EXPECT_LT(s2, s3);
    // This table shows the whole depth as "1", without the trailing point that the exports print.
    EXPECT_NE(r.out.find("S3         1          -5.00e-6"), std::string::npos) << r.out;
}

TEST_F(ReportCli, StatsWithTheDialogsLabels)
{
    const CliRun r = Run({"stats", report.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The average is (2.5 + 1.25 - 0.5) / 3 = 1.083, shown as 1.08e-5. The deviation divides by
    // the number of readings and not by one less: the squared differences add up to 4.54, a third
    // of that is 1.51, and its root is 1.23. The period runs from the earliest reading at 0:00 to
    // the latest at 1:30.
    EXPECT_EQ(r.out, "Full Report Statistics\n"
                     " Number of Measurements: 3\n"
                     " Overall Testing Period: 01 m 30 s\n"
                     "Values\n"
                     " Maximum Value Measured: 2.50e-5 SI\n"
                     " Minimum Value Measured: -5.00e-6 SI\n"
                     " Average of all Values: 1.08e-5 SI\n"
                     " Values Total Deviation: 1.23e-5 SI\n"
                     "Depth\n"
                     " Minimum Measured: 2.50e-1\n"
                     " Maximum Measured: 1.00\n"
                     "Position\n"
                     " Minimum Measured: X: 0 Y: 0\n"
                     " Maximum Measured: X: 0 Y: 0\n"
                     " Minimum Interval: X: 0.000000 Y: 0.000000\n");
}

TEST_F(ReportCli, ConvertWritesAVersion5PcFileThatReadsBackClean)
{
    const fs::path out = dir / "copy.rpx";
    CliRun r = Run({"convert", report.string(), out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = ReadFile(out);
    ASSERT_GE(bytes.size(), 100u);
    // The header has a fixed size of 100 bytes: 22 characters of text filled up with 78 blanks.
    EXPECT_EQ(bytes.substr(0, 100), "Version=5;Platform=PC;" + std::string(78, ' '));
    r = Run({"check", out.string()});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = Run({"export", out.string()});
    EXPECT_EQ(r.out, Run({"export", report.string()}).out);
}

TEST_F(ReportCli, CheckTellsCleanRepairedAndFailedReads)
{
    CliRun r = Run({"check", report.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("measurements: 3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: clean\n"), std::string::npos) << r.out;

    // Damage the marker between the records and the indices: the indices get rebuilt.
    std::string bytes = ReadFile(report);
    const std::string marker = Utf16("Archived measure database");
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Overwriting a single byte spoils the marker without moving anything after it, so the records
    // before it can still be read.
    bytes[at] = 'X';
    WriteFile(report, bytes);
    r = Run({"check", report.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("indices: rebuilt\n"), std::string::npos) << r.out;
    // The other commands still read such a file, as the program opens it, with a warning.
    r = Run({"export", report.string(), "--format", "tsv"});
    EXPECT_EQ(r.code, 0);
    // One heading and three rows: the damage costs no records. The warning goes to the error
    // stream, where it cannot mix with the table.
    EXPECT_EQ(CountLines(r.out), 4);
    EXPECT_EQ(CountLines(r.err), 1);

    // 150 bytes leave the 100-byte header and 50 more, so reading stops early. There is nothing to
    // repair, and the result is a failure.
    WriteFile(report, bytes.substr(0, 150));
    r = Run({"check", report.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("result: failed: truncated"), std::string::npos) << r.out;

    // A handheld file opens even with rebuilt indices, but that is not a clean read either.
    const fs::path handheld = dir / "handheld.rpx";
    std::string ce = ReadFile(fs::path(CORVANE_TEST_DATA) / "report" / "ce_v3.rpx");
    const size_t ceMarker = ce.find(marker);
    // Also catches a sample file that is not there, because ReadFile would then return an empty
    // string.
    ASSERT_NE(ceMarker, std::string::npos);
    ce[ceMarker] = 'X';
    WriteFile(handheld, ce);
    r = Run({"check", handheld.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("indices: rebuilt\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("result: repaired: inconsistent indices rebuilt\n"), std::string::npos) << r.out;
}

TEST_F(ReportCli, FailuresNameTheFileAndWriteNothing)
{
    const fs::path out = dir / "out.txt";
    // Known content in the target shows whether a failed command has opened or replaced it.
    WriteFile(out, "previous");
    const std::string truncated = (dir / "short.rpx").string();
    WriteFile(truncated, ReadFile(report).substr(0, 120));
    const std::string missing = (dir / "missing.rpx").string();

    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases = {
        {{"export", truncated, "-o", out.string()}, truncated},
        {{"export", missing, "-o", out.string()}, missing},
        {{"show", missing}, missing},
        {{"stats", truncated}, truncated},
        {{"convert", truncated, out.string()}, truncated},
        {{"check", missing}, missing},
        {{"export", report.string(), "-o", (dir / "no-such-dir" / "x.txt").string()}, "no-such-dir"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        // A table begins with the heading "Sample ID", so this makes sure that no part of one was
        // printed before the failure.
        EXPECT_EQ(r.out.find("Sample"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(out), "previous");
    // Counting the files also finds temporary ones that a failed write might leave behind.
    const auto names = OtherFiles();
    EXPECT_EQ(names.size(), 2u) << "left behind: " << names.size(); // out.txt and short.rpx
}

// The sample files of every layout the reader knows.
// A FIFO given as the report to read is refused at once, by every reading command.
TEST_F(ReportCli, AFifoIsNoReportAndNothingWaitsOnIt)
{
    const fs::path fifo = dir / "pipe.rpx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = (dir / "cmd.out").string(), err = (dir / "cmd.err").string();
    const std::vector<std::vector<std::string>> commands = {
        {"report", "show", fifo.string()},
        {"report", "check", fifo.string()},
        {"report", "export", fifo.string(), "-o", (dir / "x.txt").string()},
        {"report", "convert", fifo.string(), (dir / "x.rpx").string()},
        {"run", fifo.string(), "--meter", "0"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[1]);
        // Opening a FIFO for reading normally waits for a writer, and there is none here. The
        // program is therefore started separately and watched with a time limit, so that a hang
        // becomes a failed test and does not block the run. WaitForExit answers -2 when the time
        // is up.
        const pid_t pid = StartProgram(CorvaneCli(), args, out, err);
        ASSERT_GT(pid, 0);
        const int code = WaitForExit(pid, std::chrono::seconds(15));
        ASSERT_NE(code, -2) << "still waiting on the FIFO";
        EXPECT_EQ(code, 1);
        EXPECT_NE(ReadWholeFile(err).find(fifo.string() + ": is not a report file"), std::string::npos)
            << ReadWholeFile(err);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The two commands with an output path must refuse the input before they create their target.
    EXPECT_FALSE(fs::exists(dir / "x.txt"));
    EXPECT_FALSE(fs::exists(dir / "x.rpx"));
}

// Targets that are not plain files: an export goes into a FIFO or follows a dangling link; a
// report refuses a FIFO and a write-protected file, and leaves each as it was.
TEST_F(ReportCli, OutputsIntoFifosLinksAndWriteProtectedFiles)
{
    const fs::path fifo = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // The reader has to be running before the export starts, since each end of a FIFO normally
    // waits for the other to open. It collects bytes until the program closes its end.
    std::thread reader([&] { received = ReadFile(fifo); });
    CliRun r = Run({"export", report.string(), "--format", "csv", "-o", fifo.string()});
    // Only after the join is it correct to read the received text, which the other thread fills.
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(received, Run({"export", report.string(), "--format", "csv"}).out);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The target path is relative and is resolved from the folder of the link. today.csv does not
    // exist yet, so the export has to create it through the link and may not replace the link with
    // a plain file.
    fs::create_symlink("exports/today.csv", dir / "latest.csv");
    fs::create_directories(dir / "exports");
    r = Run({"export", report.string(), "--format", "csv", "-o", (dir / "latest.csv").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir / "latest.csv"));
    EXPECT_EQ(ReadFile(dir / "exports" / "today.csv"), received);

    // No reader is attached to the FIFO now, so the refusal must come without waiting for one.
    // Unlike an export, a report demands a regular file as its target.
    r = Run({"convert", report.string(), fifo.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(fifo.string() + ": it is not a regular file"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_fifo(fifo));

    const fs::path locked = dir / "locked.rpx";
    fs::copy_file(report, locked);
    // Replaces the permission bits with read access alone. Both commands must then refuse the
    // file, even the text export that may write into a FIFO.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
    const std::string before = ReadFile(locked);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", report.string(), locked.string()},
          std::vector<std::string>{"export", report.string(), "-o", locked.string()}}) {
        r = Run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.err.find(locked.string() + " is read-only"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(locked), before);
    const auto names = OtherFiles();
    EXPECT_EQ(names.size(), 4u); // pipe.txt, latest.csv, exports, locked.rpx
}

TEST_F(ReportCli, FixturesCheckAndConvertWithoutChangingTheTable)
{
    const fs::path data = fs::path(CORVANE_TEST_DATA) / "report";
    // The number is the exit code expected from check: 0 for a clean read, 1 for a repaired or
    // failed one. The file without a marker is repaired, so it still converts, while the truncated
    // file and the version 6 file do not.
    const struct {
        const char* name;
        int check;
    } cases[] = {
        {"ce_v1.rpx", 0},         {"ce_v3.rpx", 0},         {"no_header.rpx", 0},
        {"pc_v2_comment_bit.rpx", 0}, {"pc_v4_gps.rpx", 0}, {"pc_v5_empty.rpx", 0},
        {"pc_v5_two_records.rpx", 0}, {"pc_v5_no_marker.rpx", 1}, {"pc_v5_truncated.rpx", 1},
        {"pc_v6.rpx", 1},
    };
    for (const auto& c : cases) {
        const std::string in = (data / c.name).string();
        if (!fs::exists(in))
            continue; // sample files come and go with the reader's own tests
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run({"check", in}).code, c.check);
        const fs::path out = dir / c.name;
        const CliRun converted = Run({"convert", in, out.string()});
        // One side must be a std::string, because == between two C strings compares addresses and
        // not text.
        if (c.name == std::string("pc_v5_truncated.rpx") || c.name == std::string("pc_v6.rpx")) {
            EXPECT_EQ(converted.code, 1);
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ASSERT_EQ(converted.code, 0) << converted.err;
        EXPECT_EQ(Run({"check", out.string()}).code, 0); // repaired files come out clean
        EXPECT_EQ(ReadFile(out).substr(0, 22), "Version=5;Platform=PC;");
        // Compares the tables before and after conversion, so a change of layout or version may
        // not alter a cell.
        EXPECT_EQ(Run({"export", out.string(), "--format", "csv"}).out,
                  Run({"export", in, "--format", "csv"}).out);
    }
}

TEST_F(ReportCli, BadUsageAnswersTwoAndHelpAnswersZero)
{
    // Covers a missing or unknown command, missing files and option values, unknown options and
    // values, and one file too many. The report itself is valid, so the 2 comes from the arguments
    // and not from reading it.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"show"},
        {"show", report.string(), "--colour"},
        {"export", report.string(), "--format", "xml"},
        {"export", report.string(), "--decimal", "semicolon"},
        {"export", report.string(), "-o"},
        {"stats", report.string(), "--meter-family", "tessivar"},
        {"convert", report.string()},
        {"check", report.string(), report.string()},
    };
    for (const auto& args : bad) {
        const CliRun r = Run(args);
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
    // Help is asked for without a report file, so it has to be answered before missing arguments
    // are counted as an error.
    for (const char* sub : {"show", "export", "stats", "convert", "check"}) {
        const CliRun r = Run({sub, "--help"});
        EXPECT_EQ(r.code, 0) << sub;
        EXPECT_NE(r.out.find(std::string("corvane-cli report ") + sub), std::string::npos) << sub;
    }
    EXPECT_EQ(Run({"--help"}).code, 0);
}

} // namespace
