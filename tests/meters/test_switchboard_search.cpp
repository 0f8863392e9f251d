#include "MeterTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

TEST(SwitchBoardSearch, EndsAtTheFirstTickAfterEveryAnswer)
{
    MeterTestRig rig(2);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.Search());
    // The countdown would take 40 ticks (12 s); both meters answer within a few ticks.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(8));
    ASSERT_GE(rig.scanStates.size(), 2u);
    EXPECT_EQ(rig.scanStates.front().w, 2);
    EXPECT_FALSE(rig.scanStates.front().list);
    EXPECT_EQ(rig.scanStates.back().w, 1);
    ASSERT_TRUE(rig.scanStates.back().list);
    EXPECT_EQ(rig.scanStates.back().list->size(), 2u);
    // Each meter got its window, which released it.
    EXPECT_TRUE(rig.WaitReleased());
    for (const auto& meter : rig.board.Snapshot().meters)
        EXPECT_TRUE(rig.host.MeterWindowOf(meter.meterId));
}

TEST(SwitchBoardSearch, NoPortsAndNoUsbIsIdleAtOnceWithAnEmptyList)
{
    MeterTestRig rig(0);
    ASSERT_TRUE(rig.host.Start());
    ASSERT_TRUE(rig.host.FindMeters());
    ASSERT_TRUE(rig.RunUntil([&] { return rig.scanStates.size() >= 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(rig.scanStates[0].w, 2);
    EXPECT_EQ(rig.scanStates[1].w, 1);
    ASSERT_TRUE(rig.scanStates[1].list);
    EXPECT_TRUE(rig.scanStates[1].list->empty());
    EXPECT_EQ(rig.board.BoardState(), 1);
    // The countdown still runs to its tick (USB devices may arrive until then), then the
    // search ends with the list still empty.
    EXPECT_TRUE(rig.RunUntil([&] { return !rig.board.SearchRunning(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(rig.board.Snapshot().meters.empty());
}

TEST(SwitchBoardSearch, MeterThatNeverAnswersIsDropped)
{
    OzzelDeviceConfig silent = MeterTestRig::FastDevice(1);
    silent.faults.noAnswer = true;
    MeterTestRig rig(1, silent, MeterTestRig::RigOptions());
    ASSERT_TRUE(rig.Search(std::chrono::seconds(20)));
    EXPECT_TRUE(rig.board.Snapshot().meters.empty());
    ASSERT_FALSE(rig.scanStates.empty());
    ASSERT_TRUE(rig.host.MeterList());
    EXPECT_TRUE(rig.host.MeterList()->empty());
}

TEST(SwitchBoardSearch, PortLimitSearchesOnlyThatPort)
{
    SearchOptions options = MeterTestRig::RigOptions();
    options.portLimit = 2;
    MeterTestRig rig(2, MeterTestRig::FastDevice(1), options);
    ASSERT_TRUE(rig.Search());
    const BoardSnapshot board = rig.board.Snapshot();
    ASSERT_EQ(board.meters.size(), 1u);
    EXPECT_EQ(board.meters[0].port, 2);
    EXPECT_EQ(rig.board.FindMeterOnPort(2)->meterId, board.meters[0].meterId);
    EXPECT_FALSE(rig.board.FindMeterOnPort(1));
}

TEST(SwitchBoardSearch, ClearMetersFromAnotherThreadDoesNotWaitForTheSearch)
{
    // The meter answers its identification only after 3 s, so the search runs that long.
    OzzelDeviceConfig slow = MeterTestRig::FastDevice(1);
    slow.measureMs = 3000;
    MeterTestRig rig(1, slow, MeterTestRig::RigOptions());
    ASSERT_TRUE(rig.host.Start());
    ASSERT_TRUE(rig.host.FindMeters());
    ASSERT_TRUE(
        rig.RunUntil([&] { return rig.board.SearchRunning() && rig.board.Snapshot().meters.size() == 1; }));
    std::atomic<bool> cleared{false};
    std::atomic<bool> searchRanOn{false};
    std::thread user([&] {
        rig.board.ClearMeters();
        searchRanOn.store(rig.board.SearchRunning());
        cleared.store(true);
    });
    // The loop keeps ticking meanwhile, as the user interface does.
    const bool done = rig.RunUntil([&] { return cleared.load(); }, std::chrono::seconds(20));
    user.join();
    ASSERT_TRUE(done);
    EXPECT_TRUE(searchRanOn.load()); // it returned while the search still ran
    EXPECT_TRUE(rig.board.Snapshot().meters.empty());
    // The search still ends, without the meter that was cleared.
    EXPECT_TRUE(rig.RunUntil([&] { return rig.host.SearchFinished(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(rig.board.Snapshot().meters.empty());
}
