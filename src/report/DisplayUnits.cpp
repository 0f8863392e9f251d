/*
 * Converts values between the unit they were recorded in and the unit a report shows, with SI as
 * the step between the other two: cgs and SI differ by 4 pi, SI and milliseconds by the period
 * factor. Both functions return a new value and keep no state, and the first rule that fits
 * decides.
 */
#include "report/DisplayUnits.h"

#include "core/Great.h"
#include "core/Vocabulary.h"

CGreat ToDisplayUnit(const CGreat& value, int64_t recordedUnit, int64_t reportUnit,
                     int64_t specificKind, bool ozzelMeter)
{
    CGreat v = value;
    if (ozzelMeter)
        return v;
    const bool mass = specificKind == SpecificMass;
    if (reportUnit == UnitCgs && recordedUnit == UnitSI) {
        // An SI value of 12.566370616 gives 1 in cgs, or 1000 when mass-specific.
        CGreat r = v.Divide(kFourPi);
        return mass ? r.Multiply(int64_t{1000}) : r;
    }
    if (reportUnit == UnitCgs && recordedUnit == UnitMillisecond)
        return v.Divide(kPeriodFactor).Divide(kFourPi);
    if (reportUnit == UnitSI && recordedUnit == UnitCgs) {
        CGreat r = v.Multiply(kFourPi);
        return mass ? r.Divide(int64_t{1000}) : r;
    }
    if (reportUnit == UnitSI && recordedUnit == UnitMillisecond)
        return v.Divide(kPeriodFactor);
    if (reportUnit == UnitMillisecond && recordedUnit == UnitCgs)
        return v.Multiply(kFourPi).Multiply(kPeriodFactor);
    if (reportUnit == UnitMillisecond && recordedUnit == UnitSI)
        return v.Multiply(kPeriodFactor);
    // Equal units end here, as does a pair with seconds.
    return v;
}

CGreat ToStatisticsUnit(const CGreat& value, int64_t reportUnit, int64_t specificKind,
                        bool ozzelMeter)
{
    CGreat v = value;
    if (reportUnit != UnitCgs || ozzelMeter)
        return v;
    CGreat r = v.Divide(kFourPi);
    // Mass susceptibility in cgs is per gram, in SI per kilogram: without the factor the
    // statistics would read 1000 times smaller than the table's values of the same unit.
    return specificKind == SpecificMass ? r.Multiply(int64_t{1000}) : r;
}
