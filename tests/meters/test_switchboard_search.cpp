#include "MeterTestRig.h"

#include <gtest/gtest.h>

TEST(SwitchBoardSearch, TwoOzzelPortsAreFoundAndListed)
{
    MeterTestRig rig(2);
    ASSERT_TRUE(rig.Search());
    const BoardSnapshot board = rig.board.Snapshot();
    ASSERT_EQ(board.meters.size(), 2u);
    EXPECT_EQ(board.boardState, 1);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(board.meters[i].family, 1);
        EXPECT_EQ(board.meters[i].port, static_cast<int64_t>(i + 1));
        EXPECT_EQ(board.meters[i].status, 0);
        EXPECT_EQ(board.meters[i].model, u"Old Ozzel Sensors to PC Interface");
    }
}
