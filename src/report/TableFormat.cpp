/*
 * Copies a report's display settings into a plain record that formats numbers by itself, so a
 * record taken earlier does not follow later changes in the report.
 */
#include "report/TableFormat.h"

#include "core/Great.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"

std::u16string TableFormat::Notation(const CGreat& value) const
{
    return FormatNotation(value, static_cast<int>(notationStyle), notationExponent,
                          static_cast<unsigned>(notationDigits));
}

int64_t ReportUnit(const CCorvaneDoc& doc)
{
    // The first entry for the quantity wins if it is listed twice.
    for (const structMeasureUnit& u : doc.unitTable)
        if (u.quantity == physicalQuantity)
            return u.unit;
    return UnitSI;
}

TableFormat TableFormatOf(const CCorvaneDoc& doc, int64_t meterFamily)
{
    TableFormat f;
    f.specificKind = doc.specificKind;
    f.unit = ReportUnit(doc);
    f.notationStyle = doc.notationStyle;
    f.notationExponent = doc.notationExponent;
    f.notationDigits = doc.notationDigits;
    f.ozzelMeter = meterFamily == DeviceOzzel;
    return f;
}
