#pragma once
// GeoJSON (RFC 7946) of reports that carry GPS positions, for geographic information systems:
// a FeatureCollection with one Point (longitude, latitude in WGS 84) per record that has a
// fix. Shared by `corvane-cli report export --format geojson` and File > Export As >
// "GeoJSON File...".
#include <string>
#include <vector>

#include "report/ExportText.h"

class CCorvaneDoc;
class CMeasurement;
struct TableFormat;

// True for reports that show a GPS column (latitude or longitude).
bool HasGpsColumns(const CCorvaneDoc& doc);

inline constexpr const char16_t* kGeoJsonRefusal =
    u"GeoJSON needs GPS positions, and this report has no Latitude or Longitude column. Its local "
    u"x/y positions leave the program through the CSV export (File > Export As > CSV File..., or "
    u"corvane-cli report export --format csv).";

// True when the record's GPS fix is a position on the earth: finite, latitude within +-90,
// longitude within +-180, and not the all-zero fix of a record that never had one.
bool HasGpsFix(const CMeasurement& m);

// The whole document (UTF-8), features in the order of `rows`. Properties: "sample_id",
// "time" (ISO 8601 UTC), then one per visible column in table order (the position as "x" and
// "y"; time and date are in "time"); numbers are JSON numbers in the report's unit, null when
// not valid. The collection's members "name", "units" (the unit of each number property) and
// "records_without_fix" (the records left out) come before "features".
std::string GeoJsonText(const CCorvaneDoc& doc, const std::vector<CMeasurement>& rows,
                        const TableFormat& format, const ExportProgress& progress = {});
