// The JSON form of a report: every setting and every record field, decimal values with the
// exact bits of their mantissa (the shortest text that reads back to the same double) so that
// nothing is lost.
#include "cli/ReportCommands.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/SystemTime.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// Members keep the order they are set in.
using Json = nlohmann::ordered_json;

// Lets Record and Settings treat fields alike: plain values pass through by reference, while
// UTF-16 strings pick the overload below and become UTF-8. A reference to a temporary, as with the
// casts in Record, lives until the end of the full statement, by which time the assignment has
// copied it into the Json.
template <class T> const T& V(const T& value)
{
    return value;
}
std::string V(const std::u16string& text)
{
    return Utf8(text);
}

// Gives both the parts of the number and its plain text, so a reader can restore the value exactly
// or just display it. An invalid number is written in full too; "valid" tells them apart.
Json Great(const CGreat& g)
{
    Json j = Json::object();
    j["mantissa"] = g.mantissa;
    j["exponent"] = g.exponent;
    j["valid"] = g.valid;
    j["maxDigits"] = g.maxDigits;
    j["resolutionExponent"] = g.resolutionExponent;
    j["plain"] = Utf8(g.FormatPlain());
    return j;
}

// Fields are zero-padded to fixed widths, so month 3 becomes "03" and 40 milliseconds ".040". The
// stored fields are printed unchanged, with no time zone conversion and no check that they form a
// real date; an all-zero time comes out as zeros.
std::string Time(const SystemTime& t)
{
    char iso[64];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second}, unsigned{t.milliseconds});
    return iso;
}

Json Record(const CMeasurement& m)
{
    Json j = Json::object();
    j["measurementId"] = V(m.measurementId);
    j["sampleId"] = V(m.sampleId);
    j["comment"] = V(m.comment);
    j["quantity"] = V(m.quantity);
    j["sensor"] = V(m.sensor);
    j["entryState"] = V(m.entryState);
    j["unit"] = V(m.unit);
    j["repeatOf"] = V(m.repeatOf);
    j["timestamp"] = Time(m.timestamp);
    j["sampleReference"] = Great(m.sampleReference);
    j["sampleValue"] = Great(m.sampleValue);
    j["specificKind"] = V(m.specificKind);
    j["x"] = Great(m.x);
    j["y"] = Great(m.y);
    j["z"] = Great(m.z);
    j["gridIndex"] = V(static_cast<int64_t>(m.gridIndex));
    j["spareInt"] = V(static_cast<int64_t>(m.spareInt));
    // The cast to bool makes the JSON value true or false, whatever type the field has.
    j["spareFlag"] = V(static_cast<bool>(m.spareFlag));
    // ordered_json keeps its members in a vector, so adding a key to `j` can move this object and
    // leave `fix` dangling. Fill `fix` completely before the next j[...] assignment; the same
    // holds for `data` inside `fix`.
    Json& fix = j["gpsFix"] = Json::object();
    fix["gpsTime"] = Time(m.gpsFix.gpsTime);
    fix["latitude"] = m.gpsFix.latitude;
    fix["longitude"] = m.gpsFix.longitude;
    Json& data = fix["gpsData"] = Json::array();
    // The cast makes each element a JSON integer, whatever its stored type.
    for (auto d : m.gpsFix.gpsData)
        data.push_back(static_cast<int64_t>(d));
    j["rawValue"] = Great(m.rawValue);
    j["value"] = Great(m.value);
    j["correctionFactor"] = Great(m.correctionFactor);
    j["correctionOffset"] = Great(m.correctionOffset);
    j["isValid"] = V(static_cast<bool>(m.isValid));
    j["rowPosition"] = V(m.rowPosition);
    return j;
}

Json Settings(const CCorvaneDoc& doc)
{
    Json j = Json::object();
    j["fileVersion"] = V(doc.fileVersion);
    j["filePlatform"] = V(doc.filePlatform);
    j["physicalQuantity"] = V(physicalQuantity);
    // Worked out from the document by ReportUnit, unlike the neighbouring entries that copy a
    // field.
    j["reportUnit"] = V(ReportUnit(doc));
    j["meterName"] = V(doc.meterName);
    j["meterLink"] = V(doc.storedMeterInfo.link);
    j["author"] = V(doc.author);
    j["note"] = V(doc.note);
    j["reportFamily"] = V(doc.reportFamily);
    j["sensorKind"] = V(doc.sensorKind);
    j["protocolMode"] = V(doc.protocolMode);
    j["cycles"] = V(doc.cycles);
    j["plannedCount"] = V(doc.plannedCount);
    // This reference, like `units` below, is valid only until the next key is added to `j`, so its
    // loop has to come directly after it.
    Json& protocol = j["protocol"] = Json::array();
    // A braced list in which every element is a pair starting with a string becomes a JSON object,
    // so each command is one object with three named members.
    for (const structCommand& c : doc.protocol)
        protocol.push_back({{"code", c.code}, {"iterations", c.iterations}, {"period", static_cast<double>(c.period)}});
    Json& units = j["unitTable"] = Json::array();
    for (const structMeasureUnit& u : doc.unitTable)
        units.push_back({{"quantity", u.quantity}, {"unit", u.unit}});
    j["specificKind"] = V(doc.specificKind);
    j["driftCorrection"] = V(doc.driftCorrection);
    j["sameSampleValue"] = V(doc.sameSampleValue);
    j["containerCorrection"] = V(doc.containerCorrection);
    j["fdCalculation"] = V(doc.fdCalculation);
    j["specificReference"] = Great(doc.specificReference);
    j["constantSampleValue"] = Great(doc.constantSampleValue);
    j["containerSusceptibility"] = Great(doc.containerSusceptibility);
    j["depthStart"] = Great(doc.depthStart);
    j["depthIncrement"] = Great(doc.depthIncrement);
    j["maxDepth"] = Great(doc.maxDepth);
    j["gridIncrementX"] = Great(doc.gridIncrementX);
    j["gridIncrementY"] = Great(doc.gridIncrementY);
    j["gridStartX"] = Great(doc.gridStartX);
    j["gridStartY"] = Great(doc.gridStartY);
    j["gridColumns"] = V(doc.gridColumns);
    j["gridRows"] = V(doc.gridRows);
    j["autoDepth"] = V(doc.autoDepth);
    j["depthInterruption"] = V(doc.depthInterruption);
    j["autoGrid"] = V(doc.autoGrid);
    j["positionReserve"] = V(doc.positionReserve);
    j["createdTime"] = Time(doc.createdTime);
    j["modifiedTime"] = Time(doc.modifiedTime);
    j["graphKind"] = V(doc.graphKind);
    j["graphBackgroundColour"] = V(doc.graphBackgroundColour);
    j["graphAxisColour"] = V(doc.graphAxisColour);
    j["graphPlotColour"] = V(doc.graphPlotColour);
    j["gridLowestColour"] = V(doc.gridLowestColour);
    j["gridHighestColour"] = V(doc.gridHighestColour);
    j["tableColumns"] = V(doc.tableColumns);
    j["notationStyle"] = V(doc.notationStyle);
    j["notationExponent"] = V(doc.notationExponent);
    j["notationDigits"] = V(doc.notationDigits);
    return j;
}

} // namespace

std::string ReportJson(const CCorvaneDoc& doc, const std::string& path,
                       const std::vector<CMeasurement>& rows)
{
    Json j = Json::object();
    j["file"] = path;
    j["settings"] = Settings(doc);
    // Added as the last key, so `records` stays valid while the loop fills it.
    Json& records = j["records"] = Json::array();
    for (const CMeasurement& m : rows)
        records.push_back(Record(m));
    // A text that is not valid UTF-8 (a path's bytes) gets U+FFFD instead of failing the export.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}
