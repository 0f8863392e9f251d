#pragma once
// The number format page of the wizard and the number notation dialog: styles, the exponent
// check, the physical characteristics and units offered, and the unit line and warning.
#include <cstdint>
#include <string>
#include <vector>

#include "report/CorvaneDocTypes.h"

class Dialogs;

inline constexpr int64_t kExponentLimit = 15;

// Fixed exponent only: the exponent must lie in -15 … +15, else the message and false.
bool CheckExponent(Dialogs& dialogs, int64_t style, int64_t exponent);
// What the report keeps: the page's exponent only for the fixed exponent style.
int64_t ExponentKept(int64_t style, int64_t exponent);

// "Magnetic Susc." always, "Time Period" unless the meter is an Ozzel meter.
std::vector<int64_t> QuantitiesOffered(int64_t meterFamily);
std::u16string QuantityText(int64_t quantity);
// SI and CGS for susceptibility, ms for time period.
std::vector<int64_t> UnitsOfQuantity(int64_t quantity);
std::u16string UnitItemText(int64_t unit);
// " Selected unit for:  'Magnetic Susc.'  is:  'SI'" or " Time in milliseconds".
std::u16string UnitLine(int64_t quantity, int64_t unit);
// An Ozzel meter has a unit switch: the user is reminded to set it.
void UnitWarning(Dialogs& dialogs, int64_t meterFamily, int64_t unit);

// The unit of a quantity in a report's list, and a list with one unit changed.
int64_t UnitOf(const std::vector<structMeasureUnit>& table, int64_t quantity);
void SetUnit(std::vector<structMeasureUnit>& table, int64_t quantity, int64_t unit);
std::vector<structMeasureUnit> DefaultUnitTable();
