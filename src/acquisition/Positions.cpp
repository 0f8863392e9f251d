#include "acquisition/Positions.h"

#include "acquisition/EngineState.h"
#include "core/Measurement.h"
#include "report/CorvaneDoc.h"

namespace
{

// An odd-row step that lands this little below 0 is a rounding remainder of the start column.
constexpr double kZeroTolerance = 9e-11;

// Changing rows keeps X and moves one increment along Y.
GridStep NextRow(const GridSettings& grid, const GridCursor& cursor)
{
    GridStep step;
    step.x = cursor.lastX;
    step.y = CGreat(cursor.lastY).Add(grid.incrementY);
    step.row = cursor.row + 1;
    return step;
}

} // namespace

GridSettings GridSettingsOf(const CCorvaneDoc& doc)
{
    GridSettings grid;
    grid.startX = doc.gridStartX;
    grid.startY = doc.gridStartY;
    grid.incrementX = doc.gridIncrementX;
    grid.incrementY = doc.gridIncrementY;
    grid.columns = doc.gridColumns;
    grid.rows = doc.gridRows;
    return grid;
}

GridStep FirstGridStep(const GridSettings& grid)
{
    GridStep step;
    step.x = grid.startX;
    step.y = grid.startY;
    step.column = 0;
    step.row = grid.columns == 1 ? 1 : 0;
    // A grid of one cell is complete with its first record.
    step.complete = grid.columns == 1 && grid.rows == 1;
    return step;
}

GridStep NextGridStep(const GridSettings& grid, const GridCursor& cursor)
{
    const int64_t columns = grid.columns;
    const int64_t rows = grid.rows;
    GridStep step;
    if (cursor.row % 2 != 0) {
        // Odd rows run along -X.
        CGreat x = CGreat(cursor.lastX).Subtract(grid.incrementX);
        if (x.IsNegative() && x.ToDouble() >= -kZeroTolerance)
            x = CGreat(0);
        if (cursor.column - 1 < 0 || x.IsNegative()) {
            step = NextRow(grid, cursor);
            step.column = 0;
        } else {
            step.x = x;
            step.y = cursor.lastY;
            step.column = cursor.column - 1;
            step.row = cursor.row;
        }
        const bool oddRowsLeft = rows % 2 != 0 && step.row < rows;
        step.complete = !oddRowsLeft && step.column == 0 && step.row + 1 >= rows;
    } else {
        // Even rows run along +X.
        if (cursor.column + 1 < columns) {
            step.x = CGreat(cursor.lastX).Add(grid.incrementX);
            step.y = cursor.lastY;
            step.column = cursor.column + 1;
            step.row = cursor.row;
        } else {
            step = NextRow(grid, cursor);
            step.column = static_cast<int32_t>(columns - 1);
        }
        const bool oddRowInside = step.row % 2 != 0 && step.row < rows;
        step.complete = !oddRowInside && step.row + 1 >= rows && step.column + 1 >= columns;
    }
    return step;
}

int32_t GridIndexOf(int32_t row, int32_t column)
{
    // Row and column share the 32-bit field (grids have at most 500 x 500 cells), so the row
    // survives the record's width.
    const uint32_t packed = (static_cast<uint32_t>(row) << 16) | (static_cast<uint32_t>(column) & 0xFFFFu);
    return static_cast<int32_t>(packed);
}

CGreat NextDepth(const CCorvaneDoc& doc, EngineState& state)
{
    if (state.sequencer.depthReset || doc.store.IsEmpty()) {
        state.sequencer.depthReset = 0;
        return doc.depthStart;
    }
    return CGreat(state.lastSample.z).Add(doc.depthIncrement);
}

bool DepthLimitReached(const CCorvaneDoc& doc, const CGreat& depth)
{
    return CGreat(depth).Add(doc.depthIncrement).Greater(doc.maxDepth);
}

bool NextGridPosition(const CCorvaneDoc& doc, EngineState& state, CMeasurement& record)
{
    const GridSettings grid = GridSettingsOf(doc);
    if (record.repeatOf > 0) {
        // A repeat stays on the cell of the reading it repeats.
        record.SetXY(state.lastRecord.x, state.lastRecord.y);
        record.gridIndex = state.lastRecord.gridIndex;
        return state.gridRow + 1 >= grid.rows;
    }
    GridStep step;
    if (doc.store.IsEmpty() || state.gridRestart) {
        state.gridRestart = 0;
        step = FirstGridStep(grid);
    } else {
        step =
            NextGridStep(grid, GridCursor{state.lastGridX, state.lastGridY, state.gridColumn, state.gridRow});
    }
    record.SetXY(step.x, step.y);
    record.gridIndex = GridIndexOf(step.row, step.column);
    state.lastGridX = step.x;
    state.lastGridY = step.y;
    state.gridColumn = step.column;
    state.gridRow = step.row;
    return step.complete;
}

void NextPosition(const CCorvaneDoc& doc, EngineState& state, CMeasurement& record)
{
    if (doc.autoDepth) {
        // A repeat stays at the depth of the reading it repeats (the last record); the last
        // sample's depth may already have gone back to the start for a new cycle.
        const CGreat depth = record.repeatOf > 0 ? state.lastRecord.z : NextDepth(doc, state);
        record.SetDepth(depth);
        if (doc.depthInterruption && DepthLimitReached(doc, depth))
            state.engineState() = kEngineFinished;
    }
    if (doc.autoGrid && NextGridPosition(doc, state, record)) {
        state.engineState() = kEngineFinished;
        state.gridRestart = 1;
    }
}
