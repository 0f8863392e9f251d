// Automatic positions: the serpentine grid walk and the depth walk with its stop.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "acquisition/EngineState.h"
#include "acquisition/Positions.h"
#include "report/CorvaneDoc.h"

namespace
{

// Plain doubles let the expected walks be written as literals and compared with converted CGreat
// positions.
struct Cell {
    double x;
    double y;
};

// Records samples one after another as the engine does: position, store, last sample.
class PositionsTest : public ::testing::Test
{
protected:
    // With the default start of 0 and increment of 1, a cell's x and y equal its column and row
    // numbers.
    void UseGrid(int32_t columns, int32_t rows, double x0 = 0, double y0 = 0, double dx = 1, double dy = 1)
    {
        doc.autoGrid = 1;
        doc.gridColumns = columns;
        doc.gridRows = rows;
        doc.gridStartX = CGreat(x0);
        doc.gridStartY = CGreat(y0);
        doc.gridIncrementX = CGreat(dx);
        doc.gridIncrementY = CGreat(dy);
    }

    // The default of -1 marks a new sample, which moves the walk on; the tests pass a positive
    // number to make the record a repeat, which stays at the last position.
    CMeasurement Record(int64_t repeatOf = -1)
    {
        CMeasurement record;
        record.protocolCode = 1;
        record.repeatOf = repeatOf;
        // Set back before each record, so a finished state seen afterwards was caused by this
        // record and not left over from an earlier one.
        state.engineState() = kEngineMeasuring;
        // Has to run while state.lastSample still holds the previous record, since a repeat takes
        // its position from there. It fills in the position and may set the engine to finished.
        NextPosition(doc, state, record);
        // The id is put into the record before the copies below, so the state holds the record as
        // stored.
        record.measurementId = doc.store.AddRecord(record);
        state.lastSample = record;
        state.lastRecord = record;
        return record;
    }

    // Walks n cells; answers positions and the index of the records that finished the run.
    std::pair<std::vector<Cell>, std::vector<size_t>> Walk(size_t n)
    {
        std::vector<Cell> cells;
        std::vector<size_t> finished;
        for (size_t i = 0; i < n; ++i) {
            const CMeasurement r = Record();
            cells.push_back({r.x.ToDouble(), r.y.ToDouble()});
            // Must be read before the next Record() call, which sets the state back to measuring.
            if (state.engineState() == kEngineFinished)
                finished.push_back(i);
        }
        return {cells, finished};
    }

    // GoogleTest builds a new fixture for each test, so walks do not carry over between tests.
    // Within a test, doc and state together carry the walk from one record to the next.
    CCorvaneDoc doc;
    EngineState state;
};

// The cells stand in the order they are to be visited, and the last one is where the run must
// finish.
struct GridCase {
    int32_t columns;
    int32_t rows;
    std::vector<Cell> cells;
};

TEST_F(PositionsTest, SerpentineWalksCompleteOnTheLastCell)
{
    // Even rows run to the right and odd rows to the left. In the 3 x 2 grid, row 0 visits columns
    // 0, 1, 2 and row 1 starts at column 2 and goes back to 0. With one column just y changes.
    const GridCase cases[] = {
        {3, 2, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {1, 3, {{0, 0}, {0, 1}, {0, 2}}},
        {2, 3, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}}},
        {2, 2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        // The cases share one fixture, so records and state are both reset. Otherwise a grid would
        // go on from where the previous one ended.
        doc.store.ClearAll();
        state = EngineState{};
        UseGrid(c.columns, c.rows);
        const auto [cells, finished] = Walk(c.cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_DOUBLE_EQ(cells[i].x, c.cells[i].x) << "cell " << i;
            EXPECT_DOUBLE_EQ(cells[i].y, c.cells[i].y) << "cell " << i;
        }
        // Exactly one record may finish the run: index 5 for the six cells of the 3 x 2 grid.
        EXPECT_EQ(finished, std::vector<size_t>{c.cells.size() - 1});
        EXPECT_EQ(state.gridRestart, 1);
    }
}

TEST_F(PositionsTest, ACompletedGridRestartsAtTheStart)
{
    // Two cells in one row, at (5, 7) and (5.5, 7), so the run is complete after two records.
    UseGrid(2, 1, 5, 7, 0.5, 2);
    Walk(2);
    EXPECT_EQ(state.engineState(), kEngineFinished);
    // The third record finds the restart mark set, goes back to (5, 7) and clears the mark.
    const CMeasurement next = Record();
    EXPECT_DOUBLE_EQ(next.x.ToDouble(), 5);
    EXPECT_DOUBLE_EQ(next.y.ToDouble(), 7);
    EXPECT_EQ(state.gridRestart, 0);
}

TEST_F(PositionsTest, GridIndexKeepsRowAndColumn)
{
    UseGrid(3, 2);
    std::vector<int32_t> indices;
    // Five of the six cells, so the walk stops partway through row 1, which runs to the left.
    for (int i = 0; i < 5; ++i)
        indices.push_back(Record().gridIndex);
    EXPECT_EQ(indices, (std::vector<int32_t>{GridIndexOf(0, 0), GridIndexOf(0, 1), GridIndexOf(0, 2),
                                             GridIndexOf(1, 2), GridIndexOf(1, 1)}));
    // The row is held in the upper 16 bits and the column in the lower 16: row 1 gives 0x00010000,
    // and column 2 adds 2.
    EXPECT_EQ(GridIndexOf(1, 2), 0x00010002);
    // The state keeps the cell of the last record, here row 1, column 1, not the cell to come.
    EXPECT_EQ(state.gridRow, 1);
    EXPECT_EQ(state.gridColumn, 1);
}

TEST_F(PositionsTest, RepeatKeepsTheLastCellAndEndsInTheLastRow)
{
    UseGrid(3, 2);
    Walk(2); // (0,0), (1,0)
    // The repeat stays on column 1 of row 0, so the walk after it goes on with column 2 as if the
    // repeat had not happened.
    const CMeasurement repeat = Record(2);
    EXPECT_DOUBLE_EQ(repeat.x.ToDouble(), 1);
    EXPECT_DOUBLE_EQ(repeat.y.ToDouble(), 0);
    EXPECT_EQ(repeat.gridIndex, GridIndexOf(0, 1));
    EXPECT_NE(state.engineState(), kEngineFinished); // row 0 of 2
    Walk(2);                                         // (2,0), (2,1)
    // Column 2 is the first cell visited in row 1, with columns 1 and 0 still to come. The repeat
    // ends the run all the same, because it lies in the last row.
    const CMeasurement lastRowRepeat = Record(4);
    EXPECT_EQ(lastRowRepeat.gridIndex, GridIndexOf(1, 2));
    EXPECT_EQ(state.engineState(), kEngineFinished);
    EXPECT_EQ(state.gridColumn, 2); // a repeat does not move the walk
}

TEST(GridStep, OddRowRemainderBelowZeroCountsAsZero)
{
    GridSettings grid;
    grid.incrementX = CGreat(1.0);
    grid.incrementY = CGreat(1.0);
    grid.columns = 3;
    grid.rows = 4;
    // The cursor stands in row 1, which runs to the left. One step of 1.0 from x = 0.999999999995
    // gives -0.000000000005, small enough to be taken as 0, so the walk moves to column 0 of the
    // same row.
    GridCursor cursor{CGreat(0.999999999995), CGreat(1.0), 1, 1};
    const GridStep step = NextGridStep(grid, cursor);
    // Compared exactly, since the tiny remainder must be replaced by 0 and not just lie near it.
    EXPECT_EQ(step.x.ToDouble(), 0.0);
    EXPECT_EQ(step.row, 1);
    EXPECT_EQ(step.column, 0);

    // Further below 0 is a real negative position: the walk changes rows instead.
    cursor.lastX = CGreat(0.9999999);
    // Now the step would give -0.0000001, which is no longer taken as 0. The walk keeps its x and
    // goes up one row, from y = 1 to y = 2.
    const GridStep down = NextGridStep(grid, cursor);
    EXPECT_EQ(down.row, 2);
    EXPECT_DOUBLE_EQ(down.x.ToDouble(), 0.9999999);
    EXPECT_DOUBLE_EQ(down.y.ToDouble(), 2.0);
}

TEST_F(PositionsTest, OneCellGridEndsTheRunWithItsFirstRecord)
{
    UseGrid(1, 1, 2, 3);
    const auto [cells, finished] = Walk(2);
    // The first cell is also the last, so both records finish the run, and the second one restarts
    // at the same place.
    EXPECT_EQ(finished, (std::vector<size_t>{0, 1}));
    for (const Cell& cell : cells) {
        EXPECT_DOUBLE_EQ(cell.x, 2);
        EXPECT_DOUBLE_EQ(cell.y, 3);
    }
}

TEST(GridStep, OneColumnStartsOnRowOne)
{
    GridSettings grid;
    grid.columns = 1;
    grid.rows = 4;
    // The first step already reports row 1 here, although the 1 x 3 walk above still gives its
    // first record y = 0. The row number and the position must not be derived from each other.
    const GridStep first = FirstGridStep(grid);
    EXPECT_EQ(first.row, 1);
    EXPECT_EQ(first.column, 0);
    EXPECT_FALSE(first.complete);
}

TEST_F(PositionsTest, DepthWalkStopsAtTheLimit)
{
    doc.autoDepth = 1;
    // Turns on the stop at maxDepth; without it the walk goes on past the limit.
    doc.depthInterruption = 1;
    doc.depthStart = CGreat(0.0);
    doc.depthIncrement = CGreat(0.05);
    doc.maxDepth = CGreat(0.2);
    std::vector<double> depths;
    // Depths run 0, 0.05, 0.10, 0.15, 0.20, so the fifth record, i = 4, is the first to reach the
    // limit and the one that finishes.
    for (int i = 0; i < 5; ++i) {
        const CMeasurement r = Record();
        depths.push_back(r.z.ToDouble());
        EXPECT_EQ(state.engineState() == kEngineFinished, i == 4) << "depth " << depths.back();
    }
    const std::vector<double> expected{0, 0.05, 0.10, 0.15, 0.20};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(depths[i], expected[i], 1e-12);
    // The limit itself counts as reached, while one increment before it does not.
    EXPECT_TRUE(DepthLimitReached(doc, CGreat(0.2)));
    EXPECT_FALSE(DepthLimitReached(doc, CGreat(0.15)));
}

TEST_F(PositionsTest, DepthResetAndRepeats)
{
    doc.autoDepth = 1;
    doc.depthStart = CGreat(1.0);
    doc.depthIncrement = CGreat(0.5);
    doc.maxDepth = CGreat(0.1); // no interruption: the limit is not looked at
    EXPECT_DOUBLE_EQ(Record().z.ToDouble(), 1.0);
    EXPECT_DOUBLE_EQ(Record().z.ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Record(2).z.ToDouble(), 1.5); // a repeat keeps the last sample's depth
    EXPECT_NE(state.engineState(), kEngineFinished);
    // A request for one record: the next depth is the start, 1.0, instead of 2.0, and the flag is
    // then cleared so that the walk can go on from there.
    state.sequencer.depthReset = 1;
    EXPECT_DOUBLE_EQ(Record().z.ToDouble(), 1.0);
    EXPECT_EQ(state.sequencer.depthReset, 0);
}

} // namespace
