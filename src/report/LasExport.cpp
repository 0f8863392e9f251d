#include "report/LasExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "core/Utf8Text.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/CorvaneDocGlobals.h"
#include "report/DisplayUnits.h"
#include "report/TableFormat.h"

namespace
{

// Width of "MNEM.UNIT" in the header sections. Readers split the fields on runs of blanks, so
// at least four blanks stand between the name and the data, and one between the data and its
// colon: a reader that takes "blanks, a word, blanks" for the separator would otherwise swallow
// a data field of one word, such as a step of 0.
constexpr size_t kNameWidth = 10;

// A user's text as one header value: a line break or control character would end the line,
// a '~' would start a section for readers that look for it anywhere, and a ':' ends the data
// field for readers that take the first colon, so these become blanks or '-'. Runs of blanks
// become one, since blanks separate the fields.
std::string HeaderText(const std::u16string& text)
{
    std::string out;
    for (unsigned char c : Utf8(text)) {
        char ch = static_cast<char>(c);
        if (c < 0x20 || c == 0x7F)
            ch = ' ';
        else if (ch == ':' || ch == '~')
            ch = '-';
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void Item(std::string& out, const char* mnemonic, const char* unit, const std::string& data,
          const char* description)
{
    std::string name = std::string(" ") + mnemonic + "." + unit;
    name.resize(std::max(name.size(), kNameWidth + 1), ' ');
    out += name;
    out += "    ";
    out += data;
    out += " : ";
    out += description;
    out += '\n';
}

// The depth as the text export writes it, the plain decimal text without trailing zeros, but
// with a "0" after a bare point: some readers take a point followed by a blank for the end of
// a header item's unit.
std::string DepthText(const CGreat& depth)
{
    std::u16string text = depth.FormatPlain();
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    if (!text.empty() && text.back() == u'.')
        text += u'0';
    return Utf8(text);
}

// True when the whole text reads as one number, so that a reader takes it as data.
bool IsNumber(const std::string& text)
{
    double x = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, x);
    return error == std::errc() && at == end && std::isfinite(x);
}

// A value of a curve in the report's unit and notation; NULL when it is not valid.
std::string CurveValue(const CGreat& value, const CMeasurement& m, const TableFormat& format)
{
    if (!value.valid)
        return kLasNull;
    const std::string text =
        Utf8(format.Notation(ToDisplayUnit(value, m.unit, format.unit, format.specificKind, format.ozzelMeter)));
    return IsNumber(text) ? text : kLasNull;
}

std::string DateText(const SystemTime& t)
{
    if (t.year == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{t.year}, unsigned{t.month}, unsigned{t.day});
    return text;
}

std::string OnOff(int64_t flag)
{
    return flag ? "ON" : "OFF";
}

// The records in depth order; those at one depth stay in the order of the report file.
std::vector<const CMeasurement*> ByDepth(const CCorvaneDoc& doc)
{
    std::vector<const CMeasurement*> rows;
    for (int64_t id : doc.store.Ids())
        if (const CMeasurement* m = doc.store.Lookup(id))
            rows.push_back(m);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CMeasurement* a, const CMeasurement* b) { return a->z.Less(b->z); });
    return rows;
}

// The spacing of evenly spaced depths, else "0" (also for fewer than two records and for
// several records at one depth).
std::string StepText(const std::vector<const CMeasurement*>& rows)
{
    if (rows.size() < 2)
        return "0";
    CGreat first = rows[0]->z;
    CGreat step = CGreat(rows[1]->z).Subtract(first);
    const double spacing = step.ToDouble();
    if (!(spacing > 0))
        return "0";
    // Depths are kept to the micrometre; differences within that count as equal.
    for (size_t i = 1; i < rows.size(); ++i)
        if (std::fabs(rows[i]->z.ToDouble() - rows[i - 1]->z.ToDouble() - spacing) > 1e-6)
            return "0";
    return DepthText(step);
}

} // namespace

bool HasDepths(const CCorvaneDoc& doc)
{
    return doc.reportFamily == ReportLinearStudy || (doc.tableColumns & ColDepth) != 0;
}

std::string LasFileText(const CCorvaneDoc& doc, const TableFormat& format, const ExportProgress& progress)
{
    const std::vector<const CMeasurement*> rows = ByDepth(doc);
    const bool period = physicalQuantity == 2;
    const std::string unit = Utf8(UnitShortName(format.unit));
    const char* curve = period ? "PERIOD" : "SUSC";
    const char* rawCurve = period ? "PERIODRAW" : "SUSCRAW";
    const std::string kind = period ? "time period"
                             : format.specificKind == SpecificMass ? "mass susceptibility"
                                                                   : "volume susceptibility";
    const CGreat& container = doc.containerSusceptibility;

    std::string out;
    out.reserve(512 + rows.size() * 48);
    // The line after each section's title starts with a character that is neither a letter nor
    // a blank: readers that match the title with a pattern over words and blanks stop there
    // instead of running into the section's text (which can take them minutes).
    out += "~Version Information\n";
    out += "#MNEM.UNIT       DATA                       DESCRIPTION\n";
    Item(out, "VERS", "", "2.0", "CWLS LOG ASCII STANDARD - VERSION 2.0");
    Item(out, "WRAP", "", "NO", "ONE LINE PER DEPTH STEP");

    out += "~Well Information\n";
    out += "#MNEM.UNIT       DATA                       DESCRIPTION\n";
    Item(out, "STRT", "M", rows.empty() ? "0" : DepthText(rows.front()->z), "START DEPTH");
    Item(out, "STOP", "M", rows.empty() ? "0" : DepthText(rows.back()->z), "STOP DEPTH");
    Item(out, "STEP", "M", StepText(rows), "STEP (0 WHEN THE DEPTHS ARE NOT EVENLY SPACED)");
    Item(out, "NULL", "", kLasNull, "NULL VALUE");
    Item(out, "COMP", "", "", "COMPANY");
    Item(out, "WELL", "", HeaderText(doc.TitleWithoutExtension()), "WELL (REPORT TITLE)");
    Item(out, "FLD", "", "", "FIELD");
    Item(out, "LOC", "", "", "LOCATION");
    Item(out, "PROV", "", "", "PROVINCE");
    Item(out, "SRVC", "", "", "SERVICE COMPANY");
    Item(out, "DATE", "", DateText(doc.createdTime), "LOG DATE (REPORT CREATION)");
    Item(out, "UWI", "", "", "UNIQUE WELL ID");
    Item(out, "AUTH", "", HeaderText(doc.author), "REPORT AUTHOR");
    Item(out, "SENS", "", HeaderText(SensorLabel(doc.sensorKind)), "SENSOR");
    Item(out, "METR", "", HeaderText(doc.meterName), "METER");

    out += "~Curve Information\n";
    out += "#MNEM.UNIT       API CODE                   DESCRIPTION\n";
    Item(out, "DEPT", "M", "", "DEPTH");
    Item(out, curve, unit.c_str(), "", ("Corrected " + kind).c_str());
    Item(out, rawCurve, unit.c_str(), "", ("Raw " + kind).c_str());

    out += "~Parameter Information\n";
    out += "#MNEM.UNIT       VALUE                      DESCRIPTION\n";
    Item(out, "DRFT", "", OnOff(doc.driftCorrection), "DRIFT CORRECTION");
    Item(out, "CONT", "", OnOff(doc.containerCorrection), "CONTAINER CORRECTION");
    // The report keeps the container's susceptibility negated (it is added to the readings).
    Item(out, "CSUS", "SI", DepthText(container.IsZero() ? container : container.Negate()), "CONTAINER SUSCEPTIBILITY");
    const std::string specific = HeaderText(SpecificKindName(doc.specificKind));
    Item(out, "SPEC", "", specific, "SPECIFIC CORRECTION");
    if (doc.specificKind != SpecificNone) {
        Item(out, "SREF", "", DepthText(doc.specificReference),
             HeaderText(ReferenceValuePrompt(doc.specificKind)).c_str());
        if (doc.sameSampleValue)
            Item(out, "SVAL", "", DepthText(doc.constantSampleValue),
                 HeaderText(ConstantValueLabel(doc.specificKind)).c_str());
    }
    Item(out, "FDEP", "", OnOff(doc.fdCalculation), "FREQUENCY DEPENDENCE (LF-HF) CALCULATION");

    // Free text, each item on a line of its own that starts with "- " (a reader that joins the
    // section into one text would otherwise drop it all behind a leading comment).
    out += "~Other Information\n";
    std::u16string note = doc.note;
    std::replace(note.begin(), note.end(), u'\r', u'\n');
    bool firstLine = true;
    size_t start = 0;
    while (start <= note.size()) {
        size_t end = note.find(u'\n', start);
        if (end == std::u16string::npos)
            end = note.size();
        const std::string line = HeaderText(note.substr(start, end - start));
        if (!line.empty()) {
            out += firstLine ? "- Note: " : "        ";
            out += line;
            out += '\n';
            firstLine = false;
        }
        start = end + 1;
    }
    out += "- Records at one depth are listed in the order of the report file.\n";
    out += "- A value that is not valid is written as the NULL value ";
    out += kLasNull;
    out += ".\n";

    out += "~A  DEPT                 ";
    out += curve;
    out += "                 ";
    out += rawCurve;
    out += '\n';
    size_t written = 0;
    for (const CMeasurement* m : rows) {
        std::string depth = DepthText(m->z);
        std::string value = CurveValue(m->value, *m, format);
        std::string raw = CurveValue(m->rawValue, *m, format);
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%14s %20s %20s\n", depth.c_str(), value.c_str(), raw.c_str());
        if (n > 0 && static_cast<size_t>(n) < sizeof line)
            out.append(line, static_cast<size_t>(n));
        else
            out += " " + depth + " " + value + " " + raw + "\n";
        if (progress && ++written % kExportProgressStep == 0)
            progress(written);
    }
    return out;
}
