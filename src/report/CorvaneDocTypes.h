#pragma once
// Small value types of a report's settings.
#include <cstdint>

// For one physical quantity (1 susceptibility, 2 time period), the Unit its values are shown in.
struct structMeasureUnit {
    int64_t quantity = 0;
    int64_t unit = 0;

    bool operator==(const structMeasureUnit&) const = default;
};
