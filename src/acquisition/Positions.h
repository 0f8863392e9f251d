#pragma once
// Automatic positions: the depth walk down a core by a fixed increment and the serpentine walk
// over a surface grid (even rows along +X, odd rows along -X), each ending the run when its
// limit is reached.
#include <cstdint>

#include "core/Great.h"

class CCorvaneDoc;
class CMeasurement;
struct EngineState;

// The grid of the report.
struct GridSettings {
    CGreat startX{0};
    CGreat startY{0};
    CGreat incrementX{0};
    CGreat incrementY{0};
    int32_t columns = 1; // cells along X per row
    int32_t rows = 1;    // rows along Y
};
GridSettings GridSettingsOf(const CCorvaneDoc& doc);

// The walk's state (the cell last assigned).
struct GridCursor {
    CGreat lastX{0};
    CGreat lastY{0};
    int32_t column = 0;
    int32_t row = 0;
};

// One step of the walk.
struct GridStep {
    CGreat x{0};
    CGreat y{0};
    int32_t column = 0;
    int32_t row = 0;
    bool complete = false; // this cell completes the grid
};
// The first cell of a grid: the start, column 0, row 0 (row 1 for a one-column grid, so that
// every following step changes rows). Only a one-cell grid is complete at once.
GridStep FirstGridStep(const GridSettings& grid);
// The cell after `cursor`.
GridStep NextGridStep(const GridSettings& grid, const GridCursor& cursor);

// The record's grid index: row in the high 16 bits, column in the low 16 bits.
int32_t GridIndexOf(int32_t row, int32_t column);

// The next automatic depth: the initial depth after a reset or in an empty report, else the
// last sample's depth + the increment. Clears the reset.
CGreat NextDepth(const CCorvaneDoc& doc, EngineState& state);
// depth + increment is greater than the maximum depth.
bool DepthLimitReached(const CCorvaneDoc& doc, const CGreat& depth);
// Sets the record's position, grid index and the walk's state; answers grid-complete.
bool NextGridPosition(const CCorvaneDoc& doc, EngineState& state, CMeasurement& record);
// Depth and grid position of a sample about to be stored; sets engineState Finished when the
// depth limit or the last grid cell is reached.
void NextPosition(const CCorvaneDoc& doc, EngineState& state, CMeasurement& record);
