#pragma once
// The visible table rows of a page with their cell texts and colours, as the painter draws
// them and the layout trace records them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "view/model/PageLayout.h"

class CCorvaneDoc;
class CNumberFormat;
class TableState;
struct TableFormat;

// Row fill colours (red, green, blue).
struct RowColour {
    int r = 255, g = 255, b = 255;
    bool operator==(const RowColour&) const = default;
};
RowColour RowFill(bool selected, bool inRepeatGroup);

struct VisibleRow {
    int64_t row = -1; // display-list index
    int64_t id = -1;
    bool readable = false;
    bool selected = false;
    bool pointed = false;
    bool inRepeatGroup = false;
    std::array<std::u16string, kColumnSlots> cells{};
};

// The rows from firstVisibleRow to the last one that fits, with the texts of each slot.
std::vector<VisibleRow> VisibleRows(const CCorvaneDoc& doc, const TableState& table, const PageLayout& layout,
                                    const TableFormat& format, const CNumberFormat& locale,
                                    const TextMetrics& metrics, bool printer);

// The columns of a report as the layout takes them (bit and title).
std::vector<ColumnInput> ReportColumns(const CCorvaneDoc& doc, const TableFormat& format);
