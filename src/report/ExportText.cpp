/*
 * Turns measurements into text for the export file, the clipboard and spreadsheets. The three
 * share one path: ExportRowCells asks ExportCellText for each column, which converts units and
 * sets the decimal mark, and the caller then joins the cells. The file and clipboard texts pad
 * cells to the width of their titles; the delimited text quotes or cleans them instead. Nothing is
 * kept between calls and nothing is written to disk here.
 */
#include "report/ExportText.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/NumberText.h"
#include "core/TableColumn.h"
#include "core/Utf8Text.h"
#include "report/CellText.h"
#include "report/DisplayUnits.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

#include <algorithm>

namespace
{

// The plain decimal text without trailing zeros; a bare point stays (2 gives "2.").
std::u16string CoordinateText(const CGreat& value)
{
    std::u16string text = value.FormatPlain();
    // The point stops the loop: "10.500" gives "10.5" and "10.000" gives "10.". This relies on the
    // text having a point, since the zeros of a bare "10" would be stripped too.
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    return text;
}

// The source unit is the record's own, so rows recorded in different units still come out in the
// report's one unit wherever a conversion rule exists.
std::u16string ConvertedNotation(const CGreat& value, const CMeasurement& m, const TableFormat& f)
{
    return f.Notation(ToDisplayUnit(value, m.unit, f.unit, f.specificKind, f.ozzelMeter));
}

// The number cell of `column` with '.' as its mark.
std::u16string NumberCell(const CMeasurement& m, int64_t column, const TableFormat& format)
{
    switch (column) {
    case ColPosition:
        return CoordinateText(m.x) + u"/" + CoordinateText(m.y);
    case ColDepth:
        return CoordinateText(m.z);
    case ColRawMeas:
        return ConvertedNotation(m.rawValue, m, format);
    case ColMeas:
        return ConvertedNotation(m.value, m, format);
    case ColCorrFactor:
        // A factor has no unit: converting it like a value would change 1 into 1 / 4 pi.
        return format.Notation(m.correctionFactor);
    case ColCorrOffset:
        return ConvertedNotation(m.correctionOffset, m, format);
    case ColLatitude:
        return DecimalTextKeepPoint(m.gpsFix.latitude);
    case ColLongitude:
        return DecimalTextKeepPoint(m.gpsFix.longitude);
    // An unknown column yields an empty cell rather than none, so the cells after it stay under
    // their titles.
    default:
        return {};
    }
}

// Replacing bytes after the UTF-8 conversion cannot damage other characters, because bytes of a
// multi-byte sequence are never ASCII. A CR LF pair becomes two blanks.
std::string TsvCell(const std::u16string& cell)
{
    std::string s = Utf8(cell);
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return s;
}

// Quotes inside a quoted cell are doubled: 5" core, wet becomes "5"" core, wet". With the comma
// choice a number such as 1,5 holds the separator and is quoted as well.
std::string CsvCell(const std::u16string& cell)
{
    const std::string s = Utf8(cell);
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::u16string ExportCellText(const CMeasurement& m, int64_t column, const TableFormat& format,
                              DecimalChoice choice)
{
    const bool comma = choice == DecimalChoice::Comma;
    // Text cells return before the replacement below, so an identifier like "A.1" keeps its dot.
    // The sample variable also returns here, as it is formatted with the chosen mark directly.
    switch (column) {
    case ColSampleId:
        return m.sampleId;
    case ColTime:
        return TimeCellText(m.timestamp);
    case ColDate:
        return DateCellText(m.timestamp);
    case ColComment:
        return m.comment;
    case ColSampleVariable:
        return ShortNumberText(m.sampleValue.ToDouble(), comma ? u',' : u'.');
    default:
        break;
    }
    // Each dot is replaced, not just the first, because a position holds two numbers: "1.5/2."
    // becomes "1,5/2,". NotAsked gives the same text as Dot.
    std::u16string text = NumberCell(m, column, format);
    if (comma)
        std::replace(text.begin(), text.end(), u'.', u',');
    return text;
}

std::u16string PaddedExportTitle(const std::u16string& title)
{
    std::u16string padded = title;
    // The sizes are unsigned, so the test must precede the subtraction; a longer title would
    // otherwise wrap to a huge count. An 8-character title gets 7 blanks.
    if (padded.size() < kExportTitleWidth)
        padded.append(kExportTitleWidth - padded.size(), u' ');
    return padded;
}

std::vector<std::u16string> ExportTitles(const std::vector<int64_t>& columns, const TableFormat& format)
{
    std::vector<std::u16string> titles;
    titles.reserve(columns.size());
    for (int64_t c : columns)
        titles.push_back(PaddedExportTitle(TableColumnTitle(c, format)));
    return titles;
}

std::u16string ExportHeaderLine(const std::vector<std::u16string>& paddedTitles)
{
    std::u16string line;
    for (size_t i = 0; i < paddedTitles.size(); ++i) {
        if (i > 0)
            line += u'\t';
        line += paddedTitles[i];
    }
    return line;
}

std::u16string ExportRowLine(const std::vector<std::u16string>& cells,
                             const std::vector<std::u16string>& paddedTitles)
{
    std::u16string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += u'\t';
        line += cells[i];
        // A cell beyond the last title gets width 0 and so no padding. Widths count UTF-16 units,
        // not visible characters.
        const size_t width = i < paddedTitles.size() ? paddedTitles[i].size() : 0;
        if (cells[i].size() < width)
            line.append(width - cells[i].size(), u' ');
    }
    return line;
}

std::vector<std::u16string> ExportRowCells(const CMeasurement& m, const std::vector<int64_t>& columns,
                                           const TableFormat& format, DecimalChoice choice)
{
    std::vector<std::u16string> cells;
    cells.reserve(columns.size());
    for (int64_t c : columns)
        cells.push_back(ExportCellText(m, c, format, choice));
    return cells;
}

std::u16string ExportFileText(const std::vector<CMeasurement>& rows, const std::vector<int64_t>& columns,
                              const TableFormat& format, DecimalChoice choice, const ExportProgress& progress)
{
    // The titles are built once and serve both as the header and as the column widths of each row,
    // which keeps the two aligned.
    const std::vector<std::u16string> titles = ExportTitles(columns, format);
    std::u16string text = ExportHeaderLine(titles) + u"\r\n";
    size_t written = 0;
    for (const CMeasurement& m : rows) {
        text += ExportRowLine(ExportRowCells(m, columns, format, choice), titles);
        text += u"\r\n";
        // The counter advances only when a callback was given. The call comes after the row is
        // appended, so 600 rows report 256 and 512, and the remaining 88 are not reported.
        if (progress && ++written % kExportProgressStep == 0)
            progress(written);
    }
    return text;
}

std::string Utf16LeBytes(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    // Splitting by shifts fixes the byte order whatever the machine's own is: 'A' (0x0041) becomes
    // 41 00. A surrogate pair passes through as two units.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

std::u16string ClipboardText(const std::vector<CMeasurement>& displayRows,
                             const std::vector<int64_t>& columns, const TableFormat& format,
                             DecimalChoice choice)
{
    const std::vector<std::u16string> titles = ExportTitles(columns, format);
    std::u16string text = ExportHeaderLine(titles) + u"\n";
    // Widths come from the titles alone, so skipping unselected rows does not shift the columns.
    for (const CMeasurement& m : displayRows) {
        if (!m.selected)
            continue;
        text += ExportRowLine(ExportRowCells(m, columns, format, choice), titles);
        text += u"\n";
    }
    return text;
}

std::u16string ExportSavedText(const std::u16string& path, uint64_t sizeInBytes)
{
    const std::string size = std::to_string(sizeInBytes);
    // The size is plain ASCII digits, so widening it character by character is exact.
    return u"File saved as: '" + path + u"' size: '" + std::u16string(size.begin(), size.end()) + u"' ";
}

std::string DelimitedText(const std::vector<CMeasurement>& rows, const std::vector<int64_t>& columns,
                          const TableFormat& format, DecimalChoice choice, DelimitedFormat kind,
                          const ExportProgress& progress)
{
    const bool csv = kind == DelimitedFormat::Csv;
    const char separator = csv ? ',' : '\t';
    const char* lineEnd = csv ? "\r\n" : "\n";
    // Titles and cells go through the same function, so a title containing the separator cannot
    // split into two columns.
    auto cell = [csv](const std::u16string& c) { return csv ? CsvCell(c) : TsvCell(c); };
    std::string text;
    size_t written = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            text += separator;
        // The title is taken unpadded, unlike in ExportTitles, so no trailing blanks reach the
        // spreadsheet's column names.
        text += cell(TableColumnTitle(columns[i], format));
    }
    text += lineEnd;
    for (const CMeasurement& m : rows) {
        const auto cells = ExportRowCells(m, columns, format, choice);
        // ExportRowCells returns one cell per column, so each line has as many separators as the
        // title line.
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += separator;
            text += cell(cells[i]);
        }
        text += lineEnd;
        if (progress && ++written % kExportProgressStep == 0)
            progress(written);
    }
    return text;
}
