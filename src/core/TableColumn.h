#pragma once
// One bit per table column. The bit order is the left-to-right order of the columns, and the
// same bits select the measurement store's row orders (0 there means acquisition time order).
#include <cstdint>

enum TableColumn : int64_t {
    ColSampleId = 1,
    ColPosition = 2,
    ColDepth = 4,
    ColTime = 8,
    ColDate = 16,
    ColRawMeas = 32,
    ColMeas = 64,
    ColSampleVariable = 128,
    ColCorrFactor = 256,
    ColCorrOffset = 512,
    ColLatitude = 1024,
    ColLongitude = 2048,
    ColComment = 4096,
};

// Number of table columns that exist.
inline constexpr int kTableColumnCount = 13;
