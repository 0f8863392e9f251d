#pragma once
// The table's columns: which are visible, in which order, and their titles.
#include <cstdint>
#include <string>
#include <vector>

struct TableFormat;

// Highest column bit that exists (ColComment).
inline constexpr int64_t kLastColumnBit = 4096;

// The visible columns of a `tableColumns` bit set, left to right (ascending bits);
// bits beyond the last column are ignored.
std::vector<int64_t> VisibleColumns(int64_t tableColumns);

// Title of a column. The two value columns build theirs from the susceptibility label, the
// column's own word and the unit ("Vol. Susc.Meas. in SI": no blank between the first two);
// the sample-variable column takes the specific correction's sample-info text.
std::u16string TableColumnTitle(int64_t column, int64_t specificKind, int64_t unit);
std::u16string TableColumnTitle(int64_t column, const TableFormat& format);

// The column bit of a column given by name ("sample-id", "position", "depth", "time", "date",
// "raw", "meas", "sample-variable", "factor", "offset", "latitude", "longitude", "comment")
// or by its bit value ("64"); 0 for "default" or "0"; -1 when unknown.
int64_t ColumnByName(const std::string& name);
// The name ColumnByName understands for a column bit ("" for an unknown bit).
std::string ColumnName(int64_t column);
