#pragma once
// The report settings that decide how the table's values read: the specific correction (for
// titles and the mass factor), the report's unit, the number notation and whether the meter
// attached to the report is an Ozzel meter (whose values are shown as recorded).
#include <cstdint>
#include <string>

class CCorvaneDoc;
class CGreat;

struct TableFormat {
    int64_t specificKind = 0;
    int64_t unit = 0;             // the report's unit (0 SI, 1 cgs, 2 s, 3 ms)
    int64_t notationStyle = 0;    // NotationStyle value
    int64_t notationExponent = -4;
    int64_t notationDigits = 4;
    bool ozzelMeter = false;

    // `value` in the report's number notation.
    std::u16string Notation(const CGreat& value) const;
};

// The unit that the report's unit table pairs with the program-wide physical quantity;
// 0 (SI) when that quantity is not listed.
int64_t ReportUnit(const CCorvaneDoc& doc);

// The table format of a report; `meterFamily` is the device family of the attached meter
// (1 Ozzel; anything else converts like a multi-frequency meter).
TableFormat TableFormatOf(const CCorvaneDoc& doc, int64_t meterFamily);
