#pragma once
// The unit rule of a meter's reading: an Ozzel meter (the ASCII family) reads in SI already;
// other meters read susceptibility in their own counts (1.5121357037e-4 of them are 1 SI) or a
// time period in milliseconds.
#include <cstdint>

#include "core/Great.h"

struct ReadingUnit {
    CGreat factor{1}; // reading / factor = value in `unit`
    int64_t unit = 0; // 0 SI, 3 ms, -1 unknown
};

inline ReadingUnit ReadingUnitFor(int64_t meterFamily, int64_t physicalQuantity)
{
    ReadingUnit rule;
    if (meterFamily == 1)
        return rule;
    if (physicalQuantity == 1)
        rule.factor = CGreat(1.5121357037e-4);
    else if (physicalQuantity == 2)
        rule.unit = 3;
    else
        rule.unit = -1;
    return rule;
}
