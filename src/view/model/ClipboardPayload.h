#pragma once
// What a copy puts on the clipboard: the tab-stopped text that every program reads and an
// HTML table for word processors, both of the selected rows in display order.
#include <cstdint>
#include <string>
#include <vector>

#include "report/ExportText.h"

struct ClipboardPayload {
    std::u16string text; // header line and selected rows, each ending in "\n"
    std::u16string html; // the same cells as a table, titles in <th>
};

ClipboardPayload BuildClipboardPayload(const std::vector<CMeasurement>& displayRows,
                                       const std::vector<int64_t>& columns, const TableFormat& format,
                                       DecimalChoice choice);

// Text with the five characters that HTML gives a meaning escaped.
std::u16string HtmlEscaped(const std::u16string& text);
