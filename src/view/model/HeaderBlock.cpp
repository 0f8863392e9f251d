/*
 * Prepares the report header as two columns of label and value lines, splits long values into
 * lines, and sets where a column's values begin. The three functions share no state: HeaderTexts
 * supplies the lines, HeaderColumnOf measures their labels, and WrapHeaderValue needs only a text,
 * a width and a font height.
 */
#include "view/model/HeaderBlock.h"

#include <algorithm>

#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/TableFormat.h"

namespace
{

// Dates before 1900 (never set) show as empty text.
std::u16string DateOrEmpty(const SystemTime& time, std::u16string text)
{
    return time.year < 1900 ? std::u16string() : text;
}

} // namespace

HeaderBlock HeaderTexts(const CCorvaneDoc& doc, const TableFormat& format)
{
    HeaderBlock h;
    h.left = {
        {u"Report author:", doc.author},
        {u"Report creation:", DateOrEmpty(doc.createdTime, doc.CreatedText())},
        {u"Report last modification:", DateOrEmpty(doc.modifiedTime, doc.ModifiedText())},
        {u"Report file path:", doc.FolderText()},
    };
    h.right = {
        {u"Report type:", ReportFamilyName(doc.reportFamily)},
        {u"Measurement type:", CommandName(physicalQuantity)},
        {u"Sensor used:", SensorLabel(doc.sensorKind)},
        {u"Specific correction:", SpecificKindName(doc.specificKind)},
        {u"Drift correction:", YesNoText(doc.driftCorrection)},
    };
    // The reference line is added last and only for a specific correction, so the right column has
    // five or six lines.
    if (doc.specificKind != SpecificNone)
        h.right.push_back(
            {ReferenceValuePrompt(doc.specificKind) + u":", format.Notation(doc.specificReference)});
    return h;
}

std::vector<std::u16string> WrapHeaderValue(const std::u16string& text, int width, int fontHeight)
{
    // A character is taken as 0.4 of the font height: width 200 at height 16 gives 200 / 6.4, so
    // 31 characters. At least 1 is needed, or the loop below would never advance. The font height
    // must be above zero.
    const size_t perLine = std::max<size_t>(1, static_cast<size_t>(width / (0.4 * fontHeight)));
    std::vector<std::u16string> lines;
    size_t start = 0;
    // Including the end position gives an empty text one empty line, and keeps the empty line
    // after a final line break.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        const std::u16string paragraph = text.substr(start, end == std::u16string::npos ? end : end - start);
        for (size_t i = 0; i < paragraph.size(); i += perLine)
            lines.push_back(paragraph.substr(i, perLine));
        if (paragraph.empty())
            lines.emplace_back();
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

HeaderColumn HeaderColumnOf(const PageRect& box, int baseLabelWidth, const PageRect& values,
                            const std::vector<HeaderLine>& lines, const TextMetrics& metrics)
{
    HeaderColumn column;
    column.labelWidth = baseLabelWidth;
    for (const HeaderLine& line : lines)
        column.labelWidth = std::max(column.labelWidth, metrics.Width(PageFont::Label, line.label));
    column.values = values;
    const int x = box.x + 10 + column.labelWidth + 4;
    // Values move right only when the widest label would reach them. With the box from 0 to 300,
    // labels 150 wide and values at 120 with width 200, x is 164 and the width shrinks to 300 - 6
    // - 164 = 130. Labels too wide for the box leave width 0.
    if (x > values.x) {
        column.values.x = x;
        column.values.w = std::max(0, std::min(values.w, box.right() - 6 - x));
    }
    return column;
}
