// The exports read by independent programs of the field: a core survey exported to LAS with
// corvane-cli and read back by las-js under Node, a GPS survey exported to GeoJSON and read by
// GDAL's ogrinfo and linted by @mapbox/geojsonhint. The values read must be the report's.
// The tools come from scripts/deps.sh; a missing tool fails the test, it never skips.
#include "core/Archive.h"
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/DisplayUnits.h"
#include "report/ReportFile.h"

#include <gtest/gtest.h>

#include "../cli/ProgramRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace
{

const std::string kNode = CORVANE_NODE;
const std::string kOgrInfo = CORVANE_OGRINFO;
const std::string kScripts = CORVANE_INTEROP_SCRIPTS;

// Stores the document in an in-memory archive and writes to disk only if the archive reports
// success. A failed ASSERT leaves only this helper, not the calling test.
void WriteReportFile(const fs::path& path, const CCorvaneDoc& doc)
{
    Archive ar = Archive::ForStoring();
    WriteReport(ar, const_cast<CCorvaneDoc&>(doc));
    ASSERT_TRUE(ar.ok());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the exporter opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ar.bytes().data()),
                                                static_cast<std::streamsize>(ar.bytes().size()));
}

// Builds one SI reading whose fields all follow from i, so a test can work out what an export must
// show. The letter repeats after 26 readings and the digit after 10: i = 27 gives "CB-7", and ids
// stay distinct for 130 readings.
CMeasurement Reading(int i, double depth, double value)
{
    CMeasurement m;
    m.sampleId = u"C" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"-" +
                 std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
    m.quantity = 1;
    m.unit = UnitSI;
    m.sensor = 3;
    m.entryState = 0;
    // Raw and final value differ by a factor of 1.5, so an export that swaps the two columns
    // cannot match.
    m.rawValue = CGreat(value * 1.5);
    m.value = CGreat(value);
    m.z = CGreat(depth);
    // The day of the month is the fourth field, after a 0. Times rise with i within the first
    // hour; the GPS test relies on that order.
    m.timestamp = SystemTime{2025, 6, 0, 14, 9, static_cast<uint16_t>(i / 60 % 60), static_cast<uint16_t>(i % 60), 125};
    return m;
}

class Interop : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/corvane-interop-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_FALSE(kNode.empty()) << "node is missing: run scripts/deps.sh";
        ASSERT_FALSE(kOgrInfo.empty()) << "ogrinfo (gdal-bin) is missing: run scripts/deps.sh";
        // Global npm packages of scripts/deps.sh.
        setenv("NODE_PATH", CORVANE_NODE_PATH, 1);
    }
    void TearDown() override { fs::remove_all(dir); }

    ProgramRun Export(const fs::path& report, const char* format, const fs::path& out)
    {
        return RunProgram(CorvaneCli(), {"report", "export", report.string(), "--format", format, "-o", out.string()},
                          dir);
    }
};

TEST_F(Interop, LasJsReadsEveryDepthAndCurveOfACoreSurvey)
{
    CCorvaneDoc doc;
    doc.reportFamily = ReportLinearStudy;
    doc.sensorKind = 3;
    doc.author = u"Core Shed";
    doc.note = u"Hole 12, box 3";
    doc.meterName = u"Ozzel Meter Via RS232 - COM:3";
    doc.notationStyle = 1; // scientific
    doc.notationDigits = 4;
    // Quantity 1, which Reading stores in SI, is to be shown in cgs, so the export has to convert;
    // the expected rows below do the same.
    doc.unitTable = {{1, UnitCgs}, {2, UnitMillisecond}};
    doc.tableColumns = ColSampleId | ColDepth | ColRawMeas | ColMeas;
    doc.createdTime = SystemTime{2025, 6, 0, 14, 9, 0, 0, 0};
    // Depths out of order, two records at 1.2 m, a value that is not valid, awkward mantissas.
    std::vector<CMeasurement> records;
    // 17 and 40 share no factor, so i * 17 % 40 hits each of 0 to 39 once: the depths are 0.10 to
    // 2.05 in steps of 0.05, shuffled (i = 1 gives 0.95).
    for (int i = 0; i < 40; ++i)
        records.push_back(Reading(i, 0.05 * ((i * 17) % 40) + 0.1, (1.0 + i / 3.0) * 1e-5 * (i % 7 == 3 ? -1 : 1)));
    records.push_back(Reading(40, 1.2, 7.77e-6));
    // Only the final value is cleared; the raw value stays, so this row must carry a gap beside a
    // number.
    records[5].value = CGreat();
    for (const CMeasurement& m : records)
        doc.store.AddRecord(m);
    // Report and LAS file share the stem "hole 12", which the checker expects back as the WELL
    // entry.
    const fs::path report = dir / "hole 12.rpx";
    WriteReportFile(report, doc);
    const fs::path las = dir / "hole 12.las";
    const ProgramRun exported = Export(report, "las", las);
    ASSERT_EQ(exported.code, 0) << exported.err;

    // The report's values in cgs, in depth order; ties in the order they were added.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not records. A plain sort could swap records of equal depth, and the rows
    // would no longer line up with the export.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].z.ToDouble() < records[b].z.ToDouble(); });
    Json rows = Json::array();
    for (size_t i : order) {
        const CMeasurement& m = records[i];
        // A cgs susceptibility is the SI one divided by 4 pi: 1e-5 becomes about 7.96e-7. An
        // invalid number becomes JSON null.
        auto cgs = [](const CGreat& v) { return v.valid ? Json(v.ToDouble() / kFourPi) : Json(nullptr); };
        rows.push_back({m.z.ToDouble(), cgs(m.value), cgs(m.rawValue)});
    }
    // nlohmann turns a list of pairs that start with a string into an object, and other lists into
    // arrays. LAS uses STEP 0 for uneven depths; STOP is the deepest reading, 0.05 * 39 + 0.1 =
    // 2.05. Rounding a mantissa of at least 1 to four decimals errs by at most 0.5e-4, and 1.0001
    // adds slack.
    const Json expected = {{"curves", {"DEPT", "SUSC", "SUSCRAW"}},
                           {"rows", rows},
                           // four decimals of a scientific mantissa
                           {"relative", 0.5e-4 * 1.0001},
                           {"well",
                            {{"STRT", "0.1"},
                             {"STOP", "2.05"},
                             {"STEP", "0"},
                             {"WELL", "hole 12"},
                             {"AUTH", "Core Shed"},
                             {"DATE", "2025-06-14"}}},
                           {"other", {"Note: Hole 12, box 3"}}};
    std::ofstream(dir / "expected.json") << expected.dump();
    const ProgramRun read =
        RunProgram(kNode, {kScripts + "/check_las.js", las.string(), (dir / "expected.json").string()}, dir);
    EXPECT_EQ(read.code, 0) << read.out << read.err;
    EXPECT_NE(read.out.find("las-js read 41 rows of 3 curves"), std::string::npos) << read.out << read.err;
}

// ogrinfo's listing of one feature: its "name (Type) = value" fields and its POINT.
struct OgrFeature {
    std::vector<std::pair<std::string, std::string>> fields;
    // NAN stands for no POINT line seen; EXPECT_NEAR fails on it.
    double lon = NAN, lat = NAN;
    // Returns the first field of that name. The marker for an absent one fails a text comparison,
    // and strtod reads it as 0, which matches none of the non-zero readings.
    std::string Field(const std::string& name) const
    {
        for (const auto& [n, v] : fields)
            if (n == name)
                return v;
        return "<missing " + name + ">";
    }
};

// Reads line by line: a point or field belongs to the latest feature header, and anything before
// the first header is dropped.
std::vector<OgrFeature> OgrFeatures(const std::string& listing)
{
    std::vector<OgrFeature> features;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
        } else if (!features.empty() && line.find("POINT (") != std::string::npos) {
            std::istringstream point(line.substr(line.find("POINT (") + 7));
            point >> features.back().lon >> features.back().lat;
        } else if (!features.empty() && line.rfind("  ", 0) == 0 && line.find(") = ") != std::string::npos) {
            // In "  sample_id (String) = CA-0" the " (" is at 11, so the name is the 9 characters
            // from 2 on; the value follows the 4 characters of ") = ".
            const size_t open = line.find(" (");
            features.back().fields.emplace_back(line.substr(2, open - 2), line.substr(line.find(") = ") + 4));
        }
    }
    return features;
}

TEST_F(Interop, GdalAndGeojsonhintReadTheGpsSurveyAsTheReportHoldsIt)
{
    CCorvaneDoc doc;
    doc.reportFamily = ReportSurfaceStudy;
    doc.sensorKind = 4;
    doc.notationStyle = 0;
    doc.notationDigits = 3;
    doc.tableColumns = ColSampleId | ColTime | ColRawMeas | ColMeas | ColLatitude | ColLongitude | ColComment;
    std::vector<CMeasurement> records;
    for (int i = 0; i < 25; ++i) {
        CMeasurement m = Reading(i, 0, (2.0 + i / 7.0) * 1e-5);
        // Dividing by 3 gives latitudes such as 47.3000333..., so an export cut to a few decimals
        // would miss the 1e-9 tolerance below.
        m.gpsFix.latitude = 47.3 + i * 1.0e-4 / 3;
        m.gpsFix.longitude = -122.1 - i * 2.5e-4;
        m.comment = i == 2 ? u"wet, \"soft\" ground \u00e9" : u" ";
        records.push_back(m);
    }
    records[7].gpsFix = {}; // never had a fix
    records[11].gpsFix.latitude = 95; // not on the earth
    for (const CMeasurement& m : records)
        doc.store.AddRecord(m);
    const fs::path report = dir / "field.rpx";
    WriteReportFile(report, doc);
    const fs::path geojson = dir / "field.geojson";
    const ProgramRun exported = Export(report, "geojson", geojson);
    ASSERT_EQ(exported.code, 0) << exported.err;

    const ProgramRun hint = RunProgram(kNode, {kScripts + "/check_geojson.js", geojson.string()}, dir);
    EXPECT_EQ(hint.code, 0) << hint.out << hint.err;
    EXPECT_NE(hint.out.find("geojsonhint: no errors"), std::string::npos) << hint.out << hint.err;

    const ProgramRun ogr = RunProgram(kOgrInfo, {"-ro", "-al", geojson.string()}, dir);
    ASSERT_EQ(ogr.code, 0) << ogr.err;
    EXPECT_NE(ogr.out.find("Feature Count: 23"), std::string::npos) << ogr.out.substr(0, 2000);
    const std::vector<OgrFeature> features = OgrFeatures(ogr.out);
    // ASSERT, not EXPECT, because the loop below indexes by this count. Records 7 and 11 have no
    // usable position, which leaves 25 - 2 = 23.
    ASSERT_EQ(features.size(), 23u);
    // The features in table order (acquisition time), two left out.
    size_t f = 0;
    // i walks the records and f the exported features, so they drift apart at the gaps: record 8
    // is feature 7, record 12 is feature 10.
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == 7 || i == 11)
            continue;
        const CMeasurement& m = records[i];
        const OgrFeature& feature = features[f++];
        EXPECT_EQ(feature.Field("sample_id"), std::string(m.sampleId.begin(), m.sampleId.end()));
        EXPECT_NEAR(feature.lon, m.gpsFix.longitude, 1e-9) << i;
        EXPECT_NEAR(feature.lat, m.gpsFix.latitude, 1e-9) << i;
        // The document shows 3 digits, yet the export has to carry nearly full precision. No unit
        // table is set, so the SI value is expected unchanged.
        EXPECT_NEAR(std::strtod(feature.Field("value").c_str(), nullptr), m.value.ToDouble(),
                    1e-12 * std::fabs(m.value.ToDouble()))
            << i;
        EXPECT_NEAR(std::strtod(feature.Field("raw_value").c_str(), nullptr), m.rawValue.ToDouble(),
                    1e-12 * std::fabs(m.rawValue.ToDouble()))
            << i;
        // GDAL reads ISO 8601 times as date-times.
        char time[32];
        std::snprintf(time, sizeof time, "2025/06/14 09:%02d:%02d.125", static_cast<int>(i / 60 % 60), static_cast<int>(i % 60));
        EXPECT_EQ(feature.Field("time").substr(0, std::string(time).size()), time) << i;
    }
    EXPECT_EQ(features[2].Field("comment"), "wet, \"soft\" ground \xc3\xa9");
}

} // namespace
