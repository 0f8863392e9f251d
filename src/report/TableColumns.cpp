/*
 * Turns the table's column bits into an ordered list, into titles and into names, and names back
 * into bits. One table pairs each name with its bit and serves both directions, so a column added
 * there is understood and printed alike. Titles are put together from shared vocabulary texts,
 * with the specific correction and the unit deciding the wording where it varies.
 */
#include "report/TableColumns.h"

#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/TableFormat.h"

#include <cstdlib>

namespace {

struct NamedColumn {
    int64_t bit;
    const char* name;
};

constexpr NamedColumn kNames[] = {
    {ColSampleId, "sample-id"}, {ColPosition, "position"},   {ColDepth, "depth"},
    {ColTime, "time"},          {ColDate, "date"},           {ColRawMeas, "raw"},
    {ColMeas, "meas"},          {ColSampleVariable, "sample-variable"},
    {ColCorrFactor, "factor"},  {ColCorrOffset, "offset"},   {ColLatitude, "latitude"},
    {ColLongitude, "longitude"}, {ColComment, "comment"},
};

} // namespace

std::vector<int64_t> VisibleColumns(int64_t tableColumns)
{
    std::vector<int64_t> columns;
    // Rising single bits give the left-to-right order: 5 yields 1 and then 4.
    for (int64_t bit = 1; bit <= kLastColumnBit; bit <<= 1)
        if ((tableColumns & bit) != 0)
            columns.push_back(bit);
    return columns;
}

std::u16string TableColumnTitle(int64_t column, int64_t specificKind, int64_t unit)
{
    if (column == ColRawMeas || column == ColMeas) {
        std::u16string title = specificKind == SpecificMass ? u"Mass Susc." : u"Vol. Susc.";
        title += ColumnTitle(column);
        title += u" in ";
        title += UnitShortName(unit);
        return title;
    }
    if (column == ColSampleVariable)
        return SampleInfoText(specificKind);
    return ColumnTitle(column);
}

std::u16string TableColumnTitle(int64_t column, const TableFormat& format)
{
    return TableColumnTitle(column, format.specificKind, format.unit);
}

int64_t ColumnByName(const std::string& name)
{
    if (name == "default" || name == "0")
        return 0;
    for (const auto& n : kNames)
        if (name == n.name)
            return n.bit;
    // Digits alone get this far, so a sign or blank is refused. The number must equal one listed
    // bit: "3", a mix of two, gives -1, and a number too large for strtoll is clamped to a value
    // no column has.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        const long long bit = std::strtoll(name.c_str(), nullptr, 10);
        for (const auto& n : kNames)
            if (n.bit == bit)
                return bit;
    }
    return -1;
}

std::string ColumnName(int64_t column)
{
    for (const auto& n : kNames)
        if (n.bit == column)
            return n.name;
    return {};
}
