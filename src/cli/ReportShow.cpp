/*
 * Turns one report file into text: a block of padded setting lines, a count of measurements, a
 * blank line and an aligned table. RunReportShow checks the arguments, loads the document and
 * derives one TableFormat, which it hands to both Settings and Table so that units and notation
 * agree between them. The small helpers render single values as UTF-16 text, and Line and Table
 * convert that text to UTF-8 on output. Apart from the help text, nothing goes to the output
 * stream before the report has loaded.
 */
#include "cli/CliOptions.h"
#include "cli/ReportCommands.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/NumberFormat.h"
#include "core/Vocabulary.h"
#include "report/CellText.h"
#include "report/CorvaneDoc.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

const char* const kCommand = "corvane-cli report show";

const char* const kHelp =
    "Usage: corvane-cli report show FILE [--meter-family F] [--order COLUMN] [--descending]\n"
    "\n"
    "Prints the report's settings (family, sensor, meter, author, note, corrections, protocol\n"
    "with cycles, automatic positions, graph, columns, notation, units, dates; one\n"
    "\"label: value\" line each, dates in UTC) and then its table: the visible columns in\n"
    "their order, titled as in the program, one row per measurement with the cell texts of\n"
    "the report window (the report's number notation and unit; positions in the number form\n"
    "of the environment's locale).\n"
    "\n"
    "Options:\n";

// Column at which the values start: "Note:" has 5 characters and gets 23 spaces, "Report last
// modification:" has 25 and gets 3.
constexpr size_t kLabelWidth = 28;

// Only the value is converted, so the label must already be UTF-8. A label of 28 bytes or more is
// written whole: the size test keeps the unsigned subtraction from wrapping.
void Line(std::ostream& out, const std::string& label, const std::u16string& value)
{
    std::string l = label;
    if (l.size() < kLabelWidth)
        l.append(kLabelWidth - l.size(), ' ');
    out << l << Utf8(value) << '\n';
}

// Widens each char to one UTF-16 unit without decoding, which is exact for ASCII input such as the
// formatted numbers.
std::u16string Ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// A setting value as a short decimal: the plain text without trailing zeros or a bare point.
std::u16string Number(const CGreat& g)
{
    std::u16string t = g.FormatPlain();
    // Zeros are cut only behind a decimal point, so "100" stays "100", while "0.500" becomes "0.5"
    // and "12.000" becomes "12." and then "12".
    if (t.find(u'.') != std::u16string::npos) {
        while (!t.empty() && t.back() == u'0')
            t.pop_back();
        if (!t.empty() && t.back() == u'.')
            t.pop_back();
    }
    return t;
}

std::u16string Int(int64_t n)
{
    return Ascii(std::to_string(n));
}

// The "UTC" is fixed text and nothing is converted, so t must already hold UTC. Fields are padded
// with zeros: month 3 prints as "03".
std::u16string DateTimeUtc(const SystemTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u UTC", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second});
    return Ascii(buf);
}

// A negative index means that kGraphColours has no name to show; the value is then printed as at
// least six hex digits, so 255 reads "0x0000FF".
std::u16string Colour(uint32_t c)
{
    const int i = ColourIndex(c);
    if (i >= 0)
        return kGraphColours[i].name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(c));
    return Ascii(buf);
}

// The style number is added in every case because an unlisted style also reads "Plain": style 7
// gives "Plain (style 7)". Style 2 with exponent -3 and 4 digits gives "Fixed exponent -3, 4
// digits (style 2)".
std::u16string NotationText(const CCorvaneDoc& doc)
{
    std::u16string t;
    switch (doc.notationStyle) {
    case 0: t = u"Engineering, " + Int(doc.notationDigits) + u" digits"; break;
    case 1: t = u"Scientific, " + Int(doc.notationDigits) + u" digits"; break;
    case 2:
        t = u"Fixed exponent " + Int(doc.notationExponent) + u", " + Int(doc.notationDigits) +
            u" digits";
        break;
    case 3: t = u"Integer"; break;
    default: t = u"Plain"; break;
    }
    return t + u" (style " + Int(doc.notationStyle) + u")";
}

// A kind outside 0 to 2 keeps its number, as in "Unknown 5". The colours follow whatever the kind
// is, even for "None".
std::u16string GraphText(const CCorvaneDoc& doc)
{
    std::u16string kind = doc.graphKind == 0   ? u"None"
                          : doc.graphKind == 1 ? u"2D graph"
                          : doc.graphKind == 2 ? u"Grid map"
                                               : u"Unknown " + Int(doc.graphKind);
    return kind + u"; background " + Colour(doc.graphBackgroundColour) + u", axis " +
           Colour(doc.graphAxisColour) + u", plot " + Colour(doc.graphPlotColour) +
           u", grid lowest " + Colour(doc.gridLowestColour) + u", grid highest " +
           Colour(doc.gridHighestColour);
}

// Uses format only for the specific reference, the column titles and the unit shown; the other
// decimal settings go through Number and so stay plain whatever notation the report has chosen.
void Settings(std::ostream& out, const CCorvaneDoc& doc, const std::string& path,
              const TableFormat& format)
{
    Line(out, "Report:", doc.TitleWithoutExtension());
    Line(out, "Report file path:", Ascii(path));
    Line(out, "File layout:",
         u"version " + Int(doc.fileVersion) + u", " +
             (doc.filePlatform == 2 ? u"CE" : doc.filePlatform == 1 ? u"PC" : u"PC (no header)"));
    Line(out, "Report type:", ReportFamilyName(doc.reportFamily));
    Line(out, "Measurement type:", CommandName(physicalQuantity));
    Line(out, "Sensor used:", SensorLabel(doc.sensorKind));
    Line(out, "Meter:", doc.meterName);
    Line(out, "Meter link:",
         doc.storedMeterInfo.link < 0 ? u"none" : LinkText(doc.storedMeterInfo.link));
    Line(out, "Report author:", doc.author);
    Line(out, "Note:", doc.note);
    Line(out, "Report creation:", DateTimeUtc(doc.createdTime));
    Line(out, "Report last modification:", DateTimeUtc(doc.modifiedTime));

    Line(out, "Specific correction:", SpecificKindName(doc.specificKind));
    // The prompt and the constant's label both depend on the kind of correction, so these two
    // lines are left out when there is none.
    if (doc.specificKind != SpecificNone) {
        Line(out, Utf8(ReferenceValuePrompt(doc.specificKind)) + ":",
             format.Notation(doc.specificReference));
        Line(out, "Same sample value:",
             YesNoText(doc.sameSampleValue) + u" (" + ConstantValueLabel(doc.specificKind) +
                 u": " + Number(doc.constantSampleValue) + u")");
    }
    Line(out, "Container correction:",
         YesNoText(doc.containerCorrection) + u" (susceptibility " +
             Number(doc.containerSusceptibility) + u")");
    Line(out, "Drift correction:", YesNoText(doc.driftCorrection));
    Line(out, "LF/HF calculation:", YesNoText(doc.fdCalculation));

    Line(out, "Protocol:",
         Int(doc.cycles) + (doc.cycles == 1 ? u" cycle, " : u" cycles, ") +
             Int(doc.plannedCount) + u" readings planned, mode " + Int(doc.protocolMode ? 1 : 0));
    // Steps are numbered from 1, and a code without a name is still listed: code 42 with 3
    // iterations and a period of 500 prints as "code 42 x3, 500 ms".
    for (size_t i = 0; i < doc.protocol.size(); ++i) {
        const structCommand& c = doc.protocol[i];
        std::u16string name = CommandName(c.code);
        if (name.empty())
            name = u"code " + Int(c.code);
        char period[64];
        std::snprintf(period, sizeof period, "%g ms", static_cast<double>(c.period));
        Line(out, "  " + std::to_string(i + 1) + ".",
             name + u" x" + Int(c.iterations) + u", " + Ascii(period));
    }

    Line(out, "Automatic depth:",
         YesNoText(doc.autoDepth) + u" (start " + Number(doc.depthStart) + u" m, increment " +
             Number(doc.depthIncrement) + u" m, max. " + Number(doc.maxDepth) +
             u" m, stop at max.: " + YesNoText(doc.depthInterruption) + u")");
    Line(out, "Automatic grid:",
         YesNoText(doc.autoGrid) + u" (start " + Number(doc.gridStartX) + u"/" +
             Number(doc.gridStartY) + u" m, increment " + Number(doc.gridIncrementX) + u"/" +
             Number(doc.gridIncrementY) + u" m, " + Int(doc.gridColumns) + u" x " +
             Int(doc.gridRows) + u" measurements)");
    Line(out, "Graph:", GraphText(doc));

    std::u16string columns;
    // The separator depends on whether the text is still empty, so no comma comes before the first
    // title.
    for (int64_t c : VisibleColumns(doc.tableColumns))
        columns += (columns.empty() ? u"" : u", ") + TableColumnTitle(c, format);
    Line(out, "Columns:", columns + u" (mask " + Int(doc.tableColumns) + u")");
    Line(out, "Number notation:", NotationText(doc));
    std::u16string units;
    for (const structMeasureUnit& u : doc.unitTable)
        units += (units.empty() ? u"" : u", ") + CommandName(u.quantity) + u": " +
                 UnitShortName(u.unit);
    Line(out, "Units:", units + u"; shown in " + UnitShortName(format.unit));
}

// Works in two passes, since a column's width is known only after its title and all its cells have
// been formatted. Every cell text is therefore held in memory until the printing starts. Without
// rows, only the title line is printed.
void Table(std::ostream& out, const std::vector<CMeasurement>& rows,
           const std::vector<int64_t>& columns, const TableFormat& format)
{
    CNumberFormat locale;
    locale.LoadFromLocale(); // a partial load keeps sensible defaults for the rest

    std::vector<std::vector<std::u16string>> cells;
    std::vector<size_t> width(columns.size(), 0);
    std::vector<std::u16string> titles;
    for (size_t i = 0; i < columns.size(); ++i) {
        titles.push_back(TableColumnTitle(columns[i], format));
        width[i] = titles[i].size();
    }
    for (const CMeasurement& m : rows) {
        std::vector<std::u16string> row;
        for (size_t i = 0; i < columns.size(); ++i) {
            row.push_back(TableCellText(m, columns[i], format, locale));
            width[i] = std::max(width[i], row.back().size());
        }
        cells.push_back(std::move(row));
    }
    // Every row given here was measured into width first, so width[i] - row[i].size() cannot go
    // below zero. A cell of 5 units in a column 8 wide gets 5 spaces: 3 to fill it and 2 as the
    // gap. The last cell gets none, which avoids trailing padding.
    auto print = [&](const std::vector<std::u16string>& row) {
        std::u16string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line.append(width[i] - row[i].size() + 2, u' ');
        }
        out << Utf8(line) << '\n';
    };
    print(titles);
    for (const auto& row : cells)
        print(row);
}

} // namespace

int RunReportShow(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kHelp << kMeterFamilyHelp << kOrderHelp << kReadingHelp;
        return 0;
    }
    CliOptions options;
    std::string error;
    int64_t family = -1;
    RowOrder order;
    // The chain stops at the first step that fails, so error holds that step's message.
    if (!options.Parse(args,
                       {{"meter-family", 0, true}, {"order", 0, true}, {"descending", 0, false}},
                       error) ||
        !MeterFamilyOption(options, family, error) || !RowOrderOption(options, order, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "expects one report FILE", err);

    const std::string& path = options.Positional().front();
    CCorvaneDoc doc;
    if (!LoadReportForCommand(kCommand, path, doc, err))
        return 1;
    // The same format serves the settings and the table; building a second one without the family
    // given on the command line could make them disagree.
    const TableFormat format = TableFormatOf(doc, family);
    const std::vector<CMeasurement> rows = RowsInOrder(doc, order);
    Settings(out, doc, path, format);
    Line(out, "Measurements:", Int(static_cast<int64_t>(rows.size())));
    out << '\n';
    Table(out, rows, VisibleColumns(doc.tableColumns), format);
    return 0;
}
