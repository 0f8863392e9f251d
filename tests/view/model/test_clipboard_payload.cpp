/*
 * Checks the text and the HTML that one builder makes from the selected rows. Measurements go in
 * with a column list, a format and a decimal mark; both forms come out with the titles first and
 * then the selected rows in the order given. With nothing selected, the titles remain.
 */
#include "view/model/ClipboardPayload.h"

#include "core/Measurement.h"
#include "core/TableColumn.h"
#include "report/TableFormat.h"

#include <gtest/gtest.h>

namespace
{

CMeasurement Row(const std::u16string& id, double depth, bool selected)
{
    CMeasurement m;
    m.sampleId = id;
    m.z = CGreat(depth);
    m.selected = selected;
    return m;
}

TEST(ClipboardPayload, TextAndHtmlHoldTheSelectedRowsInDisplayOrder)
{
    const std::vector<CMeasurement> rows{Row(u"B<2>", 1.5, true), Row(u"skip", 0, false),
                                         Row(u"A & \"C\"", 2, true)};
    const ClipboardPayload p =
        BuildClipboardPayload(rows, {ColSampleId, ColDepth}, TableFormat{}, DecimalChoice::Comma);
    // Text cells are padded to 15 characters and end in a tab or a newline; a whole 2 keeps its
    // mark as "2,". The HTML cells are unpadded, with markup characters escaped.
    EXPECT_EQ(p.text, u"Sample ID      \tDepth (z)      \n"
                      u"B<2>           \t1,5            \n"
                      u"A & \"C\"        \t2,             \n");
    EXPECT_EQ(p.html, u"<html><body><table border=\"1\" cellspacing=\"0\"><tr><th>Sample ID</th>"
                      u"<th>Depth (z)</th></tr>\n"
                      u"<tr><td>B&lt;2&gt;</td><td>1,5</td></tr>\n"
                      u"<tr><td>A &amp; &quot;C&quot;</td><td>2,</td></tr>\n"
                      u"</table></body></html>");
}

TEST(ClipboardPayload, NothingSelectedGivesTheTitlesOnly)
{
    const ClipboardPayload p =
        BuildClipboardPayload({Row(u"A", 0, false)}, {ColSampleId}, TableFormat{}, DecimalChoice::Dot);
    EXPECT_EQ(p.text, u"Sample ID      \n");
    EXPECT_EQ(p.html.find(u"<td>"), std::u16string::npos);
}

} // namespace
