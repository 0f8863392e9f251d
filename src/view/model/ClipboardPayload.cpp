/*
 * Builds both clipboard forms of a table from the same rows, columns, format and decimal choice,
 * so that text and HTML agree. Each title and cell goes through HtmlEscaped before it enters the
 * markup.
 */
#include "view/model/ClipboardPayload.h"

#include "core/Measurement.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"

std::u16string HtmlEscaped(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    // A single pass over the input, so the & of an escape just written isn't escaped again: "a<b"
    // gives "a&lt;b".
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\'':
            out += u"&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

ClipboardPayload BuildClipboardPayload(const std::vector<CMeasurement>& displayRows,
                                       const std::vector<int64_t>& columns, const TableFormat& format,
                                       DecimalChoice choice)
{
    ClipboardPayload payload;
    payload.text = ClipboardText(displayRows, columns, format, choice);
    std::u16string& html = payload.html;
    html = u"<html><body><table border=\"1\" cellspacing=\"0\"><tr>";
    for (int64_t column : columns)
        html += u"<th>" + HtmlEscaped(TableColumnTitle(column, format)) + u"</th>";
    html += u"</tr>\n";
    for (const CMeasurement& m : displayRows) {
        // displayRows may hold unselected rows too. With none selected, the table is just its
        // header row.
        if (!m.selected)
            continue;
        html += u"<tr>";
        for (const std::u16string& cell : ExportRowCells(m, columns, format, choice))
            html += u"<td>" + HtmlEscaped(cell) + u"</td>";
        html += u"</tr>\n";
    }
    html += u"</table></body></html>";
    return payload;
}
