// The run's two progress bars: the current command's share of its period and the run's share
// of the whole protocol, clamped, and empty outside a run.
#include <gtest/gtest.h>

#include "acquisition/EngineState.h"
#include "view/model/RunProgress.h"

namespace
{

TEST(RunProgress, BarsFollowTicksAndPlannedTime)
{
    // blank 1 s, sample 400 ms, blank 1 s: ticks are 50 ms for the blanks, 25 ms for the sample.
    const Protocol protocol = {{100, 1, 1000.0f, 0}, {200, 3, 400.0f, 0}, {100, 1, 1000.0f, 0}};
    struct Case {
        int64_t commandIndex, tickCount, plannedTime, cycles;
        int command, run;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0},        {0, 10, 1000, 1, 50, 41}, // 500 of 1000 ms; 1000 of 2400 ms
        {1, 8, 1400, 1, 50, 58},                             // 200 of 400 ms
        {1, 40, 1400, 2, 100, 29}, // a late reply stays at 100 %; two cycles double the whole
        {2, 5, 9000, 1, 25, 100},  // planned time past the whole is clamped
        {7, 5, 1000, 1, 0, 41},    // no such entry: no command bar
        {0, -3, -5, 1, 0, 0},      // nothing below 0
    };
    for (const Case& c : cases) {
        EngineState state;
        state.runActive = 1;
        state.sequencer.commandIndex = c.commandIndex;
        state.sequencer.tickCount = c.tickCount;
        state.sequencer.plannedTime = c.plannedTime;
        const RunProgress p = RunProgressOf(protocol, c.cycles, state);
        EXPECT_EQ(p.command, c.command) << c.commandIndex << "/" << c.tickCount;
        EXPECT_EQ(p.run, c.run) << c.plannedTime << "/" << c.cycles;
    }
}

TEST(RunProgress, EmptyOutsideARunAndForAnEmptyProtocol)
{
    EngineState state;
    state.sequencer.tickCount = 10;
    state.sequencer.plannedTime = 1000;
    const Protocol protocol = {{100, 1, 1000.0f, 0}};
    RunProgress p = RunProgressOf(protocol, 1, state);
    EXPECT_EQ(p.command, 0);
    EXPECT_EQ(p.run, 0);
    state.runActive = 1;
    p = RunProgressOf({}, 1, state);
    EXPECT_EQ(p.command, 0);
    EXPECT_EQ(p.run, 0);
    p = RunProgressOf({{99, 1, 0.0f, 0}}, 1, state);
    EXPECT_EQ(p.command, 0) << "a zero period divides nothing";
}

} // namespace
