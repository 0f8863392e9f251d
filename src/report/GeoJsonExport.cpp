/*
 * Builds the GeoJSON text of a report in one string. GeoJsonText walks the rows once, drops those
 * without a usable fix and serializes the others one by one, then serializes the collection with
 * an empty feature array and splices the features into it. Units and Properties switch over the
 * same column list and use the same keys, so a unit can be looked up by its property's name; a
 * renamed key has to change in both.
 */
#include "report/GeoJsonExport.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Utf8Text.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/DisplayUnits.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

namespace
{

// Members keep the order they are set in.
using Json = nlohmann::ordered_json;

std::string Dump(const Json& j)
{
    // A text that is not valid UTF-8 gets U+FFFD instead of failing the export.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Number(const CGreat& value)
{
    // Null keeps an invalid value apart from a measured 0.
    return value.valid ? Json(value.ToDouble()) : Json(nullptr);
}

Json Converted(const CGreat& value, const CMeasurement& m, const TableFormat& f)
{
    // The conversion's arithmetic would make an invalid value valid again.
    if (!value.valid)
        return nullptr;
    return Number(ToDisplayUnit(value, m.unit, f.unit, f.specificKind, f.ozzelMeter));
}

Json IsoTime(const SystemTime& t)
{
    // Year 0 is taken as no time at all and gives null instead of an impossible date.
    if (t.year == 0)
        return nullptr;
    char text[64];
    // The fields are printed as they stand, with no zone conversion, so the Z is right only for a
    // time held in UTC. Zero padding keeps the width fixed: month 3 prints as 03 and 40 ms as
    // .040.
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{t.year}, unsigned{t.month},
                  unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second},
                  unsigned{t.milliseconds});
    return text;
}

const char* SampleVariableUnit(int64_t specificKind)
{
    // A kind without a sample variable gives a null pointer, and Units then leaves the entry out.
    switch (specificKind) {
    case SpecificMass: return "g";
    case SpecificVolume: return "ml";
    case SpecificDiameter:
    case SpecificHeight: return "mm";
    default: return nullptr;
    }
}

// The unit of each number property of the visible columns.
Json Units(const std::vector<int64_t>& columns, const TableFormat& format)
{
    const std::string unit = Utf8(UnitShortName(format.unit));
    Json units = Json::object();
    for (int64_t c : columns) {
        switch (c) {
        case ColPosition:
            units["x"] = "m";
            units["y"] = "m";
            break;
        case ColDepth: units["depth"] = "m"; break;
        case ColRawMeas: units["raw_value"] = unit; break;
        case ColMeas: units["value"] = unit; break;
        case ColSampleVariable:
            if (const char* u = SampleVariableUnit(format.specificKind))
                units["sample_variable"] = u;
            break;
        case ColCorrOffset: units["correction_offset"] = unit; break;
        case ColLatitude:
        case ColLongitude: units[c == ColLatitude ? "latitude" : "longitude"] = "degree"; break;
        default: break;
        }
    }
    return units;
}

Json Properties(const CMeasurement& m, const std::vector<int64_t>& columns, const TableFormat& f)
{
    Json p = Json::object();
    // These two are set before the loop, so they come first whatever columns are visible.
    p["sample_id"] = Utf8(m.sampleId);
    p["time"] = IsoTime(m.timestamp);
    for (int64_t c : columns) {
        switch (c) {
        case ColPosition:
            p["x"] = Number(m.x);
            p["y"] = Number(m.y);
            break;
        case ColDepth: p["depth"] = Number(m.z); break;
        case ColRawMeas: p["raw_value"] = Converted(m.rawValue, m, f); break;
        case ColMeas: p["value"] = Converted(m.value, m, f); break;
        case ColSampleVariable: p["sample_variable"] = Number(m.sampleValue); break;
        // A factor has no unit: it is not converted.
        case ColCorrFactor: p["correction_factor"] = Number(m.correctionFactor); break;
        case ColCorrOffset: p["correction_offset"] = Converted(m.correctionOffset, m, f); break;
        // The coordinates need no null case: GeoJsonText passes only rows that HasGpsFix accepted,
        // so both are finite.
        case ColLatitude: p["latitude"] = m.gpsFix.latitude; break;
        case ColLongitude: p["longitude"] = m.gpsFix.longitude; break;
        case ColComment: p["comment"] = Utf8(m.comment); break;
        default: break; // time and date: "time"
        }
    }
    return p;
}

} // namespace

bool HasGpsColumns(const CCorvaneDoc& doc)
{
    return (doc.tableColumns & (ColLatitude | ColLongitude)) != 0;
}

bool HasGpsFix(const CMeasurement& m)
{
    const double lat = m.gpsFix.latitude;
    const double lon = m.gpsFix.longitude;
    // The finite test is needed because comparisons with NaN are false: the range tests alone
    // would let NaN through.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180)
        return false;
    // Only both being 0 means no fix. Latitude 0 with longitude 10 is a point on the equator and
    // is kept.
    return lat != 0 || lon != 0;
}

std::string GeoJsonText(const CCorvaneDoc& doc, const std::vector<CMeasurement>& rows,
                        const TableFormat& format, const ExportProgress& progress)
{
    const std::vector<int64_t> columns = VisibleColumns(doc.tableColumns);
    size_t withoutFix = 0;
    std::string features;
    features.reserve(rows.size() * 200);
    size_t written = 0;
    for (const CMeasurement& m : rows) {
        // Counted before the fix test, so progress covers the rows that are left out too.
        if (progress && ++written % kExportProgressStep == 0)
            progress(written);
        if (!HasGpsFix(m)) {
            ++withoutFix;
            continue;
        }
        Json feature = Json::object();
        feature["type"] = "Feature";
        // GeoJSON puts longitude before latitude. The list of pairs that start with a string
        // becomes an object, the list of two numbers an array.
        feature["geometry"] = {{"type", "Point"}, {"coordinates", {m.gpsFix.longitude, m.gpsFix.latitude}}};
        feature["properties"] = Properties(m, columns, format);
        // The separator goes before each feature, so no comma is left after the last one.
        features += features.empty() ? "\n" : ",\n";
        features += Dump(feature);
    }

    Json collection = Json::object();
    collection["type"] = "FeatureCollection";
    collection["name"] = Utf8(doc.TitleWithoutExtension());
    collection["units"] = Units(columns, format);
    collection["records_without_fix"] = withoutFix;
    // This member must be set last: the splice below relies on the text ending in the empty array
    // and the closing brace.
    collection["features"] = Json::array();
    std::string text = Dump(collection);
    // The features go into the empty array that ends the text ("[]}").
    text.resize(text.size() - 2);
    text += features;
    text += features.empty() ? "]}\n" : "\n]}\n";
    return text;
}
