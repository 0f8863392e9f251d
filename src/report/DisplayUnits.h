#pragma once
// Display unit conversion: a measurement keeps the unit its value was recorded in, the report
// shows values in its own unit. Shared by the table, the graph labels, the exports and the
// statistics.
#include <cstdint>

class CGreat;

// 4 pi and the period factor as the program has always used them; changing their digits
// would change every shown value.
inline constexpr double kFourPi = 12.566370616;
inline constexpr double kPeriodFactor = 1.5121357037e-4;

// `value` recorded in `recordedUnit` brought to `reportUnit` (unit codes: 0 SI, 1 cgs,
// 2 s, 3 ms). An Ozzel meter's values are shown as recorded. Mass-specific reports scale
// between SI and cgs by a further 1000. Pairs without a rule are returned unchanged.
CGreat ToDisplayUnit(const CGreat& value, int64_t recordedUnit, int64_t reportUnit,
                     int64_t specificKind, bool ozzelMeter);

// The statistics' simpler rule: a cgs report of a meter that is not an Ozzel meter divides
// by 4 pi, whatever unit the values were recorded in (and, as the table does, multiplies a
// mass-specific value by 1000); anything else is unchanged.
CGreat ToStatisticsUnit(const CGreat& value, int64_t reportUnit, int64_t specificKind,
                        bool ozzelMeter);
