// GeoJSON of positioned reports: one Point per record with a fix, longitude first, the visible
// columns as properties with numbers as numbers, the records without a fix counted.
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/GeoJsonExport.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace
{

using Json = nlohmann::json;

// Takes latitude before longitude, the reverse of the order in GeoJSON coordinates, so a swap
// shows up in the geometry checks.
CMeasurement Fix(const char16_t* id, double lat, double lon, double value)
{
    CMeasurement m;
    m.sampleId = id;
    m.comment = u"field \"A\"";
    m.quantity = 1;
    m.unit = UnitSI;
    m.rawValue = CGreat(value);
    m.value = CGreat(value);
    m.z = CGreat(0.5);
    m.gpsFix.latitude = lat;
    m.gpsFix.longitude = lon;
    m.timestamp = SystemTime{2024, 3, 2, 5, 13, 5, 7, 250};
    return m;
}

struct Survey {
    CCorvaneDoc doc;
    std::vector<CMeasurement> rows;
    Survey()
    {
        doc.SetTitle(u"field.rpx");
        doc.reportFamily = ReportSurfaceStudy;
        doc.tableColumns = ColSampleId | ColTime | ColDate | ColRawMeas | ColMeas | ColLatitude |
                           ColLongitude | ColComment;
    }
    // Going through the text and back proves that it is valid JSON, since parse throws otherwise.
    // The document and rows are read anew on each call, so a test may change them in between.
    Json Parse() { return Json::parse(GeoJsonText(doc, rows, TableFormatOf(doc, -1))); }
};

TEST(GeoJsonExport, OnePointPerFixLongitudeFirstWithTheVisibleColumnsAsProperties)
{
    Survey s;
    s.rows = {Fix(u"P1", 51.5, -2.25, 1.25e-5), Fix(u"P2", -33.9, 151.2, 3e-6)};
    const Json j = s.Parse();
    EXPECT_EQ(j["type"], "FeatureCollection");
    EXPECT_EQ(j["name"], "field");
    EXPECT_FALSE(j.contains("crs")); // RFC 7946: WGS 84 without saying so
    EXPECT_EQ(j["records_without_fix"], 0);
    // The whole object is compared, so columns without a unit, such as the comment, must have no
    // entry.
    EXPECT_EQ(j["units"], Json({{"raw_value", "SI"}, {"value", "SI"}, {"latitude", "degree"}, {"longitude", "degree"}}));
    ASSERT_EQ(j["features"].size(), 2u);
    const Json& f = j["features"][0];
    EXPECT_EQ(f["type"], "Feature");
    EXPECT_EQ(f["geometry"], Json({{"type", "Point"}, {"coordinates", {-2.25, 51.5}}}));
    const Json& p = f["properties"];
    EXPECT_EQ(p["sample_id"], "P1");
    // The date and time columns together give this single property, which is why no "date" is
    // expected below.
    EXPECT_EQ(p["time"], "2024-03-05T13:05:07.250Z");
    // The expected number goes through CGreat as well, so the exact comparison covers the JSON
    // round trip and not the conversion from double.
    EXPECT_EQ(p["value"].get<double>(), CGreat(1.25e-5).ToDouble()); // a number, not a text
    EXPECT_EQ(p["raw_value"].get<double>(), CGreat(1.25e-5).ToDouble());
    EXPECT_EQ(p["latitude"], 51.5);
    EXPECT_EQ(p["comment"], "field \"A\"");
    EXPECT_FALSE(p.contains("date"));
    EXPECT_EQ(j["features"][1]["geometry"]["coordinates"], Json({151.2, -33.9}));
}

TEST(GeoJsonExport, RecordsWithoutAFixAreLeftOutAndCounted)
{
    Survey s;
    // Latitude and longitude both 0 count as no fix, as do NaN and values beyond 90 or 180
    // degrees. The limits themselves are valid, so of these six rows four are counted and two
    // kept.
    s.rows = {Fix(u"none", 0, 0, 1e-5),
              Fix(u"kept", 0, 12.5, 1e-5), // on the equator: a fix all the same
              Fix(u"north of the pole", 91, 10, 1e-5),
              Fix(u"nan", std::numeric_limits<double>::quiet_NaN(), 10, 1e-5),
              Fix(u"too far east", 10, 180.5, 1e-5),
              Fix(u"date line", -90, 180, 1e-5)};
    const Json j = s.Parse();
    EXPECT_EQ(j["records_without_fix"], 4);
    ASSERT_EQ(j["features"].size(), 2u);
    EXPECT_EQ(j["features"][0]["properties"]["sample_id"], "kept");
    EXPECT_EQ(j["features"][1]["properties"]["sample_id"], "date line");
}

TEST(GeoJsonExport, NumbersAreInTheReportsUnitAndNullWhenNotValid)
{
    Survey s;
    // Pairs a quantity with its unit. The record has quantity 1, so its SI value must come out in
    // cgs.
    s.doc.unitTable = {{1, UnitCgs}, {2, UnitMillisecond}};
    s.doc.tableColumns = ColSampleId | ColPosition | ColDepth | ColMeas | ColCorrFactor | ColLatitude;
    CMeasurement m = Fix(u"P1", 1, 2, 4e-5);
    m.rawValue = CGreat();
    m.x = CGreat(3.5);
    m.y = CGreat(-1.0);
    m.correctionFactor = CGreat(2);
    s.rows = {m};
    const Json j = s.Parse();
    const Json& p = j["features"][0]["properties"];
    // The tolerance is so tight that the divisor has to be 12.566370616 itself: with 4 pi in full
    // double precision the result would differ by about 4e-16.
    EXPECT_NEAR(p["value"].get<double>(), 4e-5 / 12.566370616, 1e-18);
    EXPECT_EQ(p["correction_factor"], 2.0); // a factor has no unit
    EXPECT_EQ(p["x"], 3.5);
    EXPECT_EQ(p["y"], -1.0);
    EXPECT_EQ(p["depth"], 0.5);
    // The raw value is not valid, but its column is hidden at this point, so the property is
    // absent. Turning the column on below makes it null instead.
    EXPECT_FALSE(p.contains("raw_value"));
    EXPECT_EQ(j["units"]["value"], "cgs");
    EXPECT_EQ(j["units"]["x"], "m");

    s.doc.tableColumns |= ColRawMeas;
    EXPECT_TRUE(s.Parse()["features"][0]["properties"]["raw_value"].is_null());
}

TEST(GeoJsonExport, AnEmptyOrFixlessReportIsAnEmptyCollection)
{
    Survey s;
    EXPECT_EQ(s.Parse()["features"], Json::array());
    s.rows = {Fix(u"none", 0, 0, 1e-5)};
    const Json j = s.Parse();
    EXPECT_EQ(j["features"], Json::array());
    EXPECT_EQ(j["records_without_fix"], 1);
}

TEST(GeoJsonExport, OnlyReportsWithAGpsColumnAreGeoJsonReports)
{
    CCorvaneDoc doc;
    // Either coordinate column is enough on its own. The column mask is printed when a case fails.
    for (const auto& [columns, gps] : std::vector<std::pair<int64_t, bool>>{
             {ColSampleId | ColPosition, false}, {ColLatitude, true}, {ColLongitude | ColMeas, true}, {0, false}}) {
        doc.tableColumns = columns;
        EXPECT_EQ(HasGpsColumns(doc), gps) << columns;
    }
}

} // namespace
