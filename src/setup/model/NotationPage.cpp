/*
 * Maps quantities, units and number styles to the choices and texts shown, and reads or changes a
 * report's unit table. Quantity 2 is the time period; the texts and unit lists treat other values
 * as susceptibility. The order in UnitsOfQuantity matters, because UnitOf takes its first entry as
 * the default.
 */
#include "setup/model/NotationPage.h"

#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"

bool CheckExponent(Dialogs& dialogs, int64_t style, int64_t exponent)
{
    // Only style 2 uses the exponent, so other styles pass with any value; ExponentKept replaces
    // it with -4 for them.
    if (style != 2 || (exponent >= -kExponentLimit && exponent <= kExponentLimit))
        return true;
    dialogs.MessageBox(u"The exponent value must be between -15 to +15, inclusive. ", u"Invalid exponent!",
                       MB_ICONNONE, MB_OK);
    return false;
}

int64_t ExponentKept(int64_t style, int64_t exponent)
{
    return style == 2 ? exponent : -4;
}

std::vector<int64_t> QuantitiesOffered(int64_t meterFamily)
{
    if (meterFamily == DeviceOzzel)
        return {1};
    return {1, 2};
}

std::u16string QuantityText(int64_t quantity)
{
    return quantity == 2 ? u"Time Period" : u"Magnetic Susc.";
}

std::vector<int64_t> UnitsOfQuantity(int64_t quantity)
{
    if (quantity == 2)
        return {UnitMillisecond};
    return {UnitSI, UnitCgs};
}

std::u16string UnitItemText(int64_t unit)
{
    switch (unit) {
    case UnitCgs:
        return u"CGS";
    case UnitMillisecond:
        return u"ms";
    default:
        return u"SI";
    }
}

std::u16string UnitLine(int64_t quantity, int64_t unit)
{
    if (quantity == 2)
        return u" Time in milliseconds";
    return u" Selected unit for:  '" + QuantityText(quantity) + u"'  is:  '" + UnitItemText(unit) + u"'";
}

void UnitWarning(Dialogs& dialogs, int64_t meterFamily, int64_t unit)
{
    if (meterFamily != DeviceOzzel)
        return;
    dialogs.MessageBox(u"Please make sure that the switch\non the right of the meter is set to " +
                           UnitShortName(unit),
                       u"UNIT SETTING WARNING:", MB_ICONWARNING, MB_OK);
}

int64_t UnitOf(const std::vector<structMeasureUnit>& table, int64_t quantity)
{
    for (const structMeasureUnit& entry : table)
        if (entry.quantity == quantity)
            return entry.unit;
    // A quantity missing from the table gets ms for 2 and SI otherwise. front() needs a list that
    // is not empty, so UnitsOfQuantity must keep returning at least one unit.
    return UnitsOfQuantity(quantity).front();
}

void SetUnit(std::vector<structMeasureUnit>& table, int64_t quantity, int64_t unit)
{
    // Changes the first match, which is the one UnitOf reads, and appends only when there is none,
    // so no second entry for a quantity is added.
    for (structMeasureUnit& entry : table)
        if (entry.quantity == quantity) {
            entry.unit = unit;
            return;
        }
    table.push_back({quantity, unit});
}

std::vector<structMeasureUnit> DefaultUnitTable()
{
    return {{1, UnitSI}, {2, UnitMillisecond}};
}
