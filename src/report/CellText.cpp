/*
 * Turns one measurement into the text of one table cell, chosen by column. TableCellText is the
 * dispatcher: it hands positions, times, dates and comments to the helpers above it and sends
 * measured values through the table format. Nothing here keeps state, so calls may come in any
 * order.
 */
#include "report/CellText.h"

#include "core/DateTimeText.h"
#include "core/Great.h"
#include "core/Measurement.h"
#include "core/NumberFormat.h"
#include "core/NumberText.h"
#include "core/SystemTime.h"
#include "core/TableColumn.h"
#include "report/DisplayUnits.h"
#include "report/TableFormat.h"

std::u16string PositionCoordinateText(const CGreat& value, const CNumberFormat& locale)
{
    CNumberFormat sixDecimals = locale;
    sixDecimals.fractionDigits = 6;
    std::u16string text = sixDecimals.FormatOrPlain(value.FormatPlain());
    // Stripping stops at the decimal mark, so zeros before it survive: "100.000000" becomes "100."
    // and then "100", while "12.500000" becomes "12.5".
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    if (!text.empty() && text.back() == u'.')
        text.pop_back();
    return text;
}

std::u16string TimeCellText(const SystemTime& time)
{
    return time.year < 1900 ? std::u16string() : TimeText(time);
}

std::u16string DateCellText(const SystemTime& time)
{
    return time.year < 1900 ? std::u16string() : DateText(time);
}

std::u16string CommentCellText(const std::u16string& comment)
{
    if (comment.size() <= kCommentCellLength)
        return comment;
    // The dots come on top of the limit, so a 31-unit comment yields 33 units.
    return comment.substr(0, kCommentCellLength) + u"...";
}

std::u16string PrintedIdText(const std::u16string& id)
{
    if (id.size() <= kPrintedIdLength)
        return id;
    return id.substr(0, kPrintedIdLength) + u"...";
}

std::u16string CutTextToWidth(const std::u16string& text, int64_t columnWidth, int64_t textWidth)
{
    // The second test also keeps a zero width out of the division below.
    if (textWidth <= columnWidth || textWidth <= 0)
        return text;
    // Multiplying first keeps the integer division from losing the ratio: 20 characters measuring
    // 200 in a column of 100 give 10 - 3 = 7 kept.
    const int64_t keep = columnWidth * static_cast<int64_t>(text.size()) / textWidth - 3;
    // A negative count would become huge in the cast to size_t.
    if (keep <= 0)
        return u"...";
    return text.substr(0, static_cast<size_t>(keep)) + u"...";
}

std::u16string TableCellText(const CMeasurement& m, int64_t column, const TableFormat& format,
                             const CNumberFormat& locale)
{
    switch (column) {
    case ColSampleId:
        return m.sampleId;
    case ColPosition:
        return PositionCoordinateText(m.x, locale) + u" / " + PositionCoordinateText(m.y, locale);
    case ColDepth:
        return PositionCoordinateText(m.z, locale);
    case ColTime:
        return TimeCellText(m.timestamp);
    case ColDate:
        return DateCellText(m.timestamp);
    case ColRawMeas:
        return format.Notation(
            ToDisplayUnit(m.rawValue, m.unit, format.unit, format.specificKind, format.ozzelMeter));
    case ColMeas:
        return format.Notation(
            ToDisplayUnit(m.value, m.unit, format.unit, format.specificKind, format.ozzelMeter));
    case ColSampleVariable:
        // Unlike the two measured values above, this and the corrections are formatted without
        // unit conversion.
        return format.Notation(m.sampleValue);
    case ColCorrFactor:
        return format.Notation(m.correctionFactor);
    case ColCorrOffset:
        return format.Notation(m.correctionOffset);
    case ColLatitude:
        return DecimalTextKeepPoint(m.gpsFix.latitude);
    case ColLongitude:
        return DecimalTextKeepPoint(m.gpsFix.longitude);
    case ColComment:
        return CommentCellText(m.comment);
    default:
        return {};
    }
}
