// The JSON form of a report: every setting and every record field, decimal values with the
// exact bits of their mantissa (17 significant digits) so that nothing is lost.
#include "cli/ReportCommands.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/SystemTime.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"

#include <cmath>
#include <cstdio>

namespace {

class JsonWriter {
public:
    std::string text;

    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }

    // Object member names; the value follows with one of the value calls.
    void Key(const char* name)
    {
        Separate();
        String(name);
        text += ':';
        afterKey_ = true;
    }
    void Value(const std::u16string& s) { Value(Utf8(s)); }
    void Value(const std::string& s)
    {
        Separate();
        String(s);
    }
    void Value(const char* s) { Value(std::string(s)); }
    void Value(int64_t n)
    {
        Separate();
        text += std::to_string(n);
    }
    void Value(uint64_t n)
    {
        Separate();
        text += std::to_string(n);
    }
    void Value(int n) { Value(static_cast<int64_t>(n)); }
    void Value(uint32_t n) { Value(static_cast<uint64_t>(n)); }
    void Value(bool b)
    {
        Separate();
        text += b ? "true" : "false";
    }
    void Value(double d)
    {
        Separate();
        if (!std::isfinite(d)) {
            text += "null"; // JSON has no NaN or infinity
            return;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        text += buf;
    }

private:
    bool first_ = true;
    bool afterKey_ = false;

    void Open(char c)
    {
        Separate();
        text += c;
        first_ = true;
    }
    void Close(char c)
    {
        text += c;
        first_ = false;
    }
    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_)
            text += ',';
        first_ = false;
    }
    void String(const std::string& s)
    {
        text += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += static_cast<char>(c);
            } else if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                text += buf;
            } else {
                text += static_cast<char>(c);
            }
        }
        text += '"';
    }
};

void Great(JsonWriter& j, const char* key, const CGreat& g)
{
    j.Key(key);
    j.BeginObject();
    j.Key("mantissa");
    j.Value(g.mantissa);
    j.Key("exponent");
    j.Value(g.exponent);
    j.Key("valid");
    j.Value(g.valid);
    j.Key("maxDigits");
    j.Value(g.maxDigits);
    j.Key("resolutionExponent");
    j.Value(g.resolutionExponent);
    j.Key("plain");
    j.Value(g.FormatPlain());
    j.EndObject();
}

void Time(JsonWriter& j, const char* key, const SystemTime& t)
{
    char iso[64];
    std::snprintf(iso, sizeof iso, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second}, unsigned{t.milliseconds});
    j.Key(key);
    j.Value(iso);
}

void Record(JsonWriter& j, const CMeasurement& m)
{
    j.BeginObject();
    j.Key("measurementId");
    j.Value(m.measurementId);
    j.Key("sampleId");
    j.Value(m.sampleId);
    j.Key("comment");
    j.Value(m.comment);
    j.Key("quantity");
    j.Value(m.quantity);
    j.Key("sensor");
    j.Value(m.sensor);
    j.Key("entryState");
    j.Value(m.entryState);
    j.Key("unit");
    j.Value(m.unit);
    j.Key("repeatOf");
    j.Value(m.repeatOf);
    Time(j, "timestamp", m.timestamp);
    Great(j, "sampleReference", m.sampleReference);
    Great(j, "sampleValue", m.sampleValue);
    j.Key("specificKind");
    j.Value(m.specificKind);
    Great(j, "x", m.x);
    Great(j, "y", m.y);
    Great(j, "z", m.z);
    j.Key("gridIndex");
    j.Value(static_cast<int64_t>(m.gridIndex));
    j.Key("spareInt");
    j.Value(static_cast<int64_t>(m.spareInt));
    j.Key("spareFlag");
    j.Value(static_cast<bool>(m.spareFlag));
    j.Key("gpsFix");
    j.BeginObject();
    Time(j, "gpsTime", m.gpsFix.gpsTime);
    j.Key("latitude");
    j.Value(m.gpsFix.latitude);
    j.Key("longitude");
    j.Value(m.gpsFix.longitude);
    j.Key("gpsData");
    j.BeginArray();
    for (auto d : m.gpsFix.gpsData)
        j.Value(static_cast<int64_t>(d));
    j.EndArray();
    j.EndObject();
    Great(j, "rawValue", m.rawValue);
    Great(j, "value", m.value);
    Great(j, "correctionFactor", m.correctionFactor);
    Great(j, "correctionOffset", m.correctionOffset);
    j.Key("isValid");
    j.Value(static_cast<bool>(m.isValid));
    j.Key("rowPosition");
    j.Value(m.rowPosition);
    j.EndObject();
}

void Settings(JsonWriter& j, const CCorvaneDoc& doc)
{
    j.Key("fileVersion");
    j.Value(doc.fileVersion);
    j.Key("filePlatform");
    j.Value(doc.filePlatform);
    j.Key("physicalQuantity");
    j.Value(physicalQuantity);
    j.Key("reportUnit");
    j.Value(ReportUnit(doc));
    j.Key("meterName");
    j.Value(doc.meterName);
    j.Key("meterLink");
    j.Value(doc.storedMeterInfo.link);
    j.Key("author");
    j.Value(doc.author);
    j.Key("note");
    j.Value(doc.note);
    j.Key("reportFamily");
    j.Value(doc.reportFamily);
    j.Key("sensorKind");
    j.Value(doc.sensorKind);
    j.Key("protocolMode");
    j.Value(doc.protocolMode);
    j.Key("cycles");
    j.Value(doc.cycles);
    j.Key("plannedCount");
    j.Value(doc.plannedCount);
    j.Key("protocol");
    j.BeginArray();
    for (const structCommand& c : doc.protocol) {
        j.BeginObject();
        j.Key("code");
        j.Value(c.code);
        j.Key("iterations");
        j.Value(c.iterations);
        j.Key("period");
        j.Value(static_cast<double>(c.period));
        j.EndObject();
    }
    j.EndArray();
    j.Key("unitTable");
    j.BeginArray();
    for (const structMeasureUnit& u : doc.unitTable) {
        j.BeginObject();
        j.Key("quantity");
        j.Value(u.quantity);
        j.Key("unit");
        j.Value(u.unit);
        j.EndObject();
    }
    j.EndArray();
    j.Key("specificKind");
    j.Value(doc.specificKind);
    j.Key("driftCorrection");
    j.Value(doc.driftCorrection);
    j.Key("sameSampleValue");
    j.Value(doc.sameSampleValue);
    j.Key("containerCorrection");
    j.Value(doc.containerCorrection);
    j.Key("fdCalculation");
    j.Value(doc.fdCalculation);
    Great(j, "specificReference", doc.specificReference);
    Great(j, "constantSampleValue", doc.constantSampleValue);
    Great(j, "containerSusceptibility", doc.containerSusceptibility);
    Great(j, "depthStart", doc.depthStart);
    Great(j, "depthIncrement", doc.depthIncrement);
    Great(j, "maxDepth", doc.maxDepth);
    Great(j, "gridIncrementX", doc.gridIncrementX);
    Great(j, "gridIncrementY", doc.gridIncrementY);
    Great(j, "gridStartX", doc.gridStartX);
    Great(j, "gridStartY", doc.gridStartY);
    j.Key("gridColumns");
    j.Value(doc.gridColumns);
    j.Key("gridRows");
    j.Value(doc.gridRows);
    j.Key("autoDepth");
    j.Value(doc.autoDepth);
    j.Key("depthInterruption");
    j.Value(doc.depthInterruption);
    j.Key("autoGrid");
    j.Value(doc.autoGrid);
    j.Key("positionReserve");
    j.Value(doc.positionReserve);
    Time(j, "createdTime", doc.createdTime);
    Time(j, "modifiedTime", doc.modifiedTime);
    j.Key("graphKind");
    j.Value(doc.graphKind);
    j.Key("graphBackgroundColour");
    j.Value(doc.graphBackgroundColour);
    j.Key("graphAxisColour");
    j.Value(doc.graphAxisColour);
    j.Key("graphPlotColour");
    j.Value(doc.graphPlotColour);
    j.Key("gridLowestColour");
    j.Value(doc.gridLowestColour);
    j.Key("gridHighestColour");
    j.Value(doc.gridHighestColour);
    j.Key("tableColumns");
    j.Value(doc.tableColumns);
    j.Key("notationStyle");
    j.Value(doc.notationStyle);
    j.Key("notationExponent");
    j.Value(doc.notationExponent);
    j.Key("notationDigits");
    j.Value(doc.notationDigits);
}

} // namespace

std::string ReportJson(const CCorvaneDoc& doc, const std::string& path,
                       const std::vector<CMeasurement>& rows)
{
    JsonWriter j;
    j.BeginObject();
    j.Key("file");
    j.Value(path);
    j.Key("settings");
    j.BeginObject();
    Settings(j, doc);
    j.EndObject();
    j.Key("records");
    j.BeginArray();
    for (const CMeasurement& m : rows)
        Record(j, m);
    j.EndArray();
    j.EndObject();
    j.text += '\n';
    return j.text;
}
