// Routing rules of the switchboard: board state answers, reservations, listeners, meter
// windows, status updates.
#include "MeterTestRig.h"

#include <gtest/gtest.h>

namespace {

// Runs a real search over two meters, then posts jobs to the switchboard by meter index and checks
// which messages come back to the asking window. Posting returns before the job is handled, so the
// tests run the loop with WaitFor or RunUntil until a reply or a state change shows. Replies land
// in the inbox given to AddView, and the board's own state is read through Snapshot. Indices 0 and
// 1 are the valid ones; meter ids are separate numbers, used by the meter windows and in the
// replies.
constexpr uint32_t kScanState = 0x8041;
// The first number of this reply holds the outcome in its low word; a served job also has the
// meter id above it.
constexpr uint32_t kReply = 0x8043;
constexpr uint32_t kMeterInfo = 0x8056;
constexpr uint32_t kMeterList = 0x8058;

// Counts what has arrived so far without running the loop, so a count of 0 means something only
// after a wait that gave the message time to come.
size_t Count(const std::vector<ReceivedMessage>& inbox, uint32_t id)
{
    size_t n = 0;
    for (const auto& m : inbox)
        n += m.id == id ? 1 : 0;
    return n;
}

// Gives each test its own rig with two meters already found and free. A new meter is held by its
// own window until that window releases it, so SetUp waits for the release; a job posted earlier
// could be refused as if another window had reserved the meter. When an assertion fails in SetUp,
// GoogleTest skips the test body.
class SwitchBoardJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.Search());
        ASSERT_TRUE(rig.WaitReleased());
    }
    MeterTestRig rig{2};
};

} // namespace

TEST_F(SwitchBoardJobs, IndexBeyondTheListIsAnsweredWithTheBoardState)
{
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 3, 0, Payload(rig.NewRequest(view, 1, 1000)));
    const ReceivedMessage* reply = rig.WaitFor(inbox, kReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->w, 1); // idle, and no meter id
    // Unlike a refusal by a reserved meter, this answer does not hand the request back.
    EXPECT_FALSE(reply->request);
    EXPECT_EQ(Count(inbox, kMeterInfo), 0u);
}

TEST_F(SwitchBoardJobs, ReservedMeterRefusesASecondWindowWith5AndSendsItsInfo)
{
    std::vector<ReceivedMessage> first, second;
    const WindowHandle a = rig.AddView(&first);
    const WindowHandle b = rig.AddView(&second);
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, a.Word());
    // The reservation must be recorded before the second window asks, or its job could still be
    // served.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.board.Snapshot().meters[0].owner == a.Id(); }));
    EXPECT_FALSE(rig.board.IsMeterUsable(0));
    EXPECT_TRUE(rig.board.IsMeterUsable(1));

    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(b, 1, 100)));
    const ReceivedMessage* refused = rig.WaitFor(second, kReply);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->w, 5);
    EXPECT_TRUE(refused->request); // handed back
    ASSERT_TRUE(rig.WaitFor(second, kMeterInfo));
    EXPECT_EQ(rig.WaitFor(second, kMeterInfo)->info->port, 1);

    // The owner itself is served and gets no description.
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(a, 1, 100)));
    const ReceivedMessage* served = rig.WaitFor(first, kReply);
    ASSERT_TRUE(served);
    // The full value also contains the meter id, so just the low word is compared; 0 means served.
    EXPECT_EQ(LowWord(served->w), 0);
    EXPECT_EQ(Count(first, kMeterInfo), 0u);

    // Only the owner releases.
    rig.Post(SwitchboardMsg::WM_SB_RELEASE_METER, 0, b.Word());
    rig.Post(SwitchboardMsg::WM_SB_RELEASE_METER, 0, a.Word());
    EXPECT_TRUE(rig.RunUntil([&] { return rig.board.Snapshot().meters[0].owner == 0; }));
}

TEST_F(SwitchBoardJobs, ClosedWindowLeavesTheListenersAtTheNextBroadcast)
{
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_REGISTER_VIEW, 0, view.Word());
    const ReceivedMessage* state = rig.WaitFor(inbox, kScanState);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->w, 1);
    ASSERT_TRUE(state->list);
    EXPECT_EQ(state->list->size(), 2u);
    rig.Post(SwitchboardMsg::WM_SB_REGISTER_VIEW, 0, view.Word()); // known: no second answer
    // The condition is never true, so this runs the loop for the whole 200 ms and gives a wrong
    // second answer time to arrive.
    rig.RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Count(inbox, kScanState), 1u);

    auto listed = [&] {
        for (const WindowHandle& w : rig.board.Listeners())
            if (w == view)
                return true;
        return false;
    };
    EXPECT_TRUE(listed());
    rig.CloseView(view);
    EXPECT_TRUE(listed()); // until a broadcast finds it gone
    // A new search broadcasts its scan state, and that broadcast is what drops the closed window.
    ASSERT_TRUE(rig.host.FindMeters());
    EXPECT_TRUE(rig.RunUntil([&] { return !listed(); }));
}

TEST_F(SwitchBoardJobs, GetMeterListAnswersTheList)
{
    std::vector<ReceivedMessage> inbox;
    const WindowHandle page = rig.AddView(&inbox);
    // The page never registered as a listener; the answer goes to the window handle sent with the
    // question.
    rig.Post(SwitchboardMsg::WM_SB_GET_METER_LIST, 0, page.Word());
    const ReceivedMessage* list = rig.WaitFor(inbox, kMeterList);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->w, 1);
    ASSERT_TRUE(list->list);
    EXPECT_EQ(list->list->size(), 2u);
}

TEST_F(SwitchBoardJobs, StatusUpdateBroadcastsOnlyRealChanges)
{
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_REGISTER_VIEW, 0, view.Word());
    ASSERT_TRUE(rig.WaitFor(inbox, kScanState));
    // A copy, because each status message below carries its own meter description to say which
    // meter it is about.
    const structMeterInfo meter = rig.board.Snapshot().meters[0];

    // Code 24 on a meter whose status was 0: nothing changes, nothing is said.
    rig.Post(SwitchboardMsg::WM_SB_METER_STATUS, 24, 0, Payload(std::make_unique<structMeterInfo>(meter)));
    rig.RunUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(Count(inbox, kMeterList), 0u);

    // A warning status is a change.
    rig.Post(SwitchboardMsg::WM_SB_METER_STATUS, 4, 0, Payload(std::make_unique<structMeterInfo>(meter)));
    const ReceivedMessage* list = rig.WaitFor(inbox, kMeterList);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->list);
    ASSERT_EQ(list->list->size(), 2u);
    // The description sent along still had status 0, so the 4 comes from the code in the message.
    EXPECT_EQ((*list->list)[0].status, 4);
}

TEST_F(SwitchBoardJobs, MeterWindowJobsAndRefusals)
{
    // Meter windows are looked up by meter id, not by the index used for the posted jobs.
    const int64_t id = rig.board.Snapshot().meters[0].meterId;
    EXPECT_FALSE(rig.host.WindowTitle(rig.host.MeterWindowOf(id)).empty());
    EXPECT_EQ(rig.host.WindowTitle(rig.host.MeterWindowOf(id)), u"Ozzel Meter Via RS232 - COM:1");

    std::vector<std::pair<uint32_t, int64_t>> seen;
    std::shared_ptr<MeasureRequest> done;
    MeterHost::Observer observer;
    observer.meterWindowMessage = [&](int64_t meterId, Message& m) {
        // Every meter list also gives the window its description; not part of this job.
        if (meterId != id || m.id == Msg(MeterWindowMsg::WM_SHOW_METER_INFO))
            return;
        seen.emplace_back(m.id.value, m.w);
        // Taking the request out of the message keeps it for the checks after the loop has moved
        // on.
        if (m.id == Msg(MeterWindowMsg::WM_METER_DONE))
            if (auto r = m.payload.Take<MeasureRequest>())
                done = std::move(r);
    };
    rig.host.SetObserver(observer);
    ASSERT_TRUE(rig.host.MeasureFromMeterWindow(id, MeasureRequest::kSusceptibility, false));
    ASSERT_TRUE(rig.RunUntil([&] { return done != nullptr; }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().first, 0x8054u);  // busy
    // 0x10001 is (1 << 16) + 1: meter id 1 above a low word of 1.
    EXPECT_EQ(seen.back(), std::make_pair(0x8055u, int64_t{0x10001})); // done, the window frees it
    EXPECT_EQ(done->measurements.size(), 1u);

    // No meter with that id: 3 in the low word, the id above it.
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_MEASURE_BY_ID, 99, 0, Payload(rig.NewRequest(view, 1, 1500)));
    // A job addressed by id is answered with the same message that tells a meter window its job is
    // done, not with kReply.
    const ReceivedMessage* refused = rig.WaitFor(inbox, 0x8055);
    ASSERT_TRUE(refused);
    // For id 99 this is 0x630003.
    EXPECT_EQ(refused->w, (int64_t{99} << 16) + 3);
}

TEST_F(SwitchBoardJobs, DelayRunsOnTheMeterWindowTimer)
{
    std::vector<ReceivedMessage> inbox;
    const WindowHandle view = rig.AddView(&inbox);
    auto request = rig.NewRequest(view, MeasureRequest::kDelay, 300);
    rig.Post(SwitchboardMsg::WM_SB_DELAY, 1, 0, Payload(std::move(request)));
    const ReceivedMessage* reply = rig.WaitFor(inbox, kReply);
    ASSERT_TRUE(reply);
    // The low word is 0 for success; a meter id of 2, for example, would give 0x20000.
    EXPECT_EQ(reply->w, rig.board.Snapshot().meters[1].meterId << 16);
    ASSERT_TRUE(reply->request);
    EXPECT_EQ(reply->request->command, 99);
}

TEST_F(SwitchBoardJobs, ShowMeterWindowSendsTheDescriptionToTheMainFrame)
{
    const structMeterInfo second = rig.board.Snapshot().meters[1];
    rig.Post(SwitchboardMsg::WM_SB_METER_MENU, 1, 0);
    rig.Post(SwitchboardMsg::WM_SB_SHOW_METER_WINDOW, 7, 0); // no such index: nothing
    // The menu message names the meter by index 1, but the main frame is told its meter id.
    const ReceivedMessage* shown = rig.WaitFor(rig.mainInbox, 0x8050);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->w, second.meterId);
    // Leaves time for a second message, which would mean that index 7 had been answered too.
    rig.RunUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(Count(rig.mainInbox, 0x8050), 1u);
}

TEST_F(SwitchBoardJobs, TwoReservationsInARowLeaveTheMeterWithTheFirst)
{
    std::vector<ReceivedMessage> first, second, third;
    const WindowHandle a = rig.AddView(&first);
    const WindowHandle b = rig.AddView(&second);
    const WindowHandle c = rig.AddView(&third);
    // A zero job keeps the meter's thread busy (1.7 s) while both reservations arrive.
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(c, 100, 1000)));
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, a.Word());
    rig.Post(SwitchboardMsg::WM_SB_RESERVE_METER, 0, b.Word());
    // A job of the first window passes the switchboard and the meter's thread after both
    // reservations: when it is answered, the meter has seen everything they sent it.
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(a, 1, 100)));
    ASSERT_TRUE(rig.WaitFor(first, kReply));
    // The job posted before the reservations still gets its reply, although its window never owned
    // the meter.
    ASSERT_TRUE(rig.WaitFor(third, kReply));
    EXPECT_EQ(rig.board.Snapshot().meters[0].owner, static_cast<uint64_t>(a.Word()));
    // The losing window is now treated like any stranger: its own job is refused with 5.
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(b, 1, 100)));
    const ReceivedMessage* refused = rig.WaitFor(second, kReply);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->w, 5);
}
