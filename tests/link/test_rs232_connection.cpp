/*
 * Runs CRs232Connection exchanges against a scripted peer that plays the device at the far end of
 * the port. The fixture configures, starts and opens the connection. A test then lays down the
 * peer's script, submits a transaction to the connection's worker, waits on its completion and
 * checks both the transaction and what the peer received. A good exchange sends a command, gets
 * its complement plus a reply and a status byte, and may then read a data block that the host
 * answers with three bytes. The tests at the top need no port and check defaults and timing sums.
 */
#include "PtyPortFixture.h"
#include "link/Rs232Connection.h"
#include "link/Transaction.h"
#include "runtime/MessageThread.h"
#include "sim/ScriptedPeer.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {
const Bytes kCommand = {0x21, 0x05};
constexpr uint8_t kAck0 = 0xDF; // 0x100 - 0x21
constexpr uint8_t kBlockHeader = 0x5A;
constexpr uint8_t kBlockHeaderAck = 0xA6; // 0x100 - 0x5A

// A data block: three header bytes, the data and their sum (or a wrong one).
Bytes Block(const Bytes& data, bool goodChecksum = true)
{
    // The three header bytes stay out of the sum, which covers the data alone and wraps at 256.
    // For 0x10, 0x20, 0x30, 0xF0 the total is 0x150, so the last byte sent is 0x50.
    Bytes block = {kBlockHeader, 0x01, 0x02};
    uint8_t sum = 0;
    for (uint8_t b : data) {
        block.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    // One more than the right sum differs from it even when it wraps, so the bad block is bad for
    // whatever data is given.
    block.push_back(goodChecksum ? sum : static_cast<uint8_t>(sum + 1));
    return block;
}

// dataLength counts the data alone, without the block's header and checksum; 0 asks for an
// exchange that ends after the status byte. The delay is 0 here rather than the transaction's own
// default of -1.
std::shared_ptr<Transaction> MakeTransaction(size_t dataLength, int deviceDelayMs = 0)
{
    auto t = std::make_shared<Transaction>();
    std::copy(kCommand.begin(), kCommand.end(), t->command.begin());
    t->commandLength = kCommand.size();
    t->dataLength = dataLength;
    t->deviceDelayMs = deviceDelayMs;
    return t;
}

// The worker turns idle just after it signalled the completion; on a loaded machine that can
// take longer than the polls of one WaitIdle(true).
bool BecomesIdle(IConnection& connection)
{
    // The deadline is looked at only after a failed poll, so a worker that turns idle late still
    // counts, and the wait may overrun 5 s by one WaitIdle.
    const auto deadline = Clock::now() + 5s;
    while (connection.WaitIdle(true) != 0)
        if (Clock::now() > deadline)
            return false;
    return true;
}

// Gives each test a running worker and an open port. A failed ASSERT in SetUp skips the test body,
// but TearDown still runs.
class Rs232ConnectionTest : public PtyPortFixture {
protected:
    void SetUp() override
    {
        PtyPortFixture::SetUp();
        // Settings come before Open, which uses them: 9600 baud, no parity, 8 data bits and 2 stop
        // bits. A test that needs another rate has to close, configure and open again.
        connection.Configure(kPort, 0x800, 0x100, 8, 4);
        ASSERT_EQ(connection.Start(), kConnectionOk);
        ASSERT_EQ(connection.Open(), kConnectionOk);
        ASSERT_TRUE(connection.IsOpen());
    }
    void TearDown() override
    {
        // The connection stops before the base fixture takes its port down, so no worker is left
        // using it. Some tests have already called Stop or Close by now, so Stop has to bear being
        // called again.
        connection.Stop();
        PtyPortFixture::TearDown();
    }

    CRs232Connection connection;
};
} // namespace

TEST(Rs232ConnectionDefaults, SettingsSlotsAndTransactionStartAsDescribed)
{
    CRs232Connection connection;
    EXPECT_EQ(connection.portNumber, 1u);
    EXPECT_EQ(connection.baudMask, 0x800u);
    EXPECT_EQ(connection.parityMask, 0x100u);
    EXPECT_EQ(connection.dataBitsMask, 8u);
    EXPECT_EQ(connection.stopBitsMask, 4u);
    // -1 stands for "no error" here, as it does in the result of a transaction that went well.
    EXPECT_EQ(connection.LastErrorCode(), -1);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(connection.Reserved1());
    EXPECT_EQ(connection.Reserved6(), 0);
    EXPECT_EQ(connection.Reserved8(), kConnectionFailed);
    // The cast pins the sign as well as the bits: as an int32_t the value is -2147467259, so
    // failure is a negative number.
    EXPECT_EQ(kConnectionFailed, static_cast<int32_t>(0x80004005u));

    Transaction t;
    // No byte can equal -1, so a caller can tell "no reply came" from a reply of 0x00.
    EXPECT_EQ(t.replyByte, -1);
    EXPECT_EQ(t.statusByte, 0);
    EXPECT_EQ(t.deviceDelayMs, -1);
    EXPECT_EQ(t.result, ConnectionError::kNotRun); // never success before an exchange ran it
    EXPECT_NE(t.result, -1);
    EXPECT_EQ(t.notifyThread, 0u);
    EXPECT_EQ(t.data.size(), 512u);
    EXPECT_EQ(t.command.size(), 512u);
    EXPECT_FALSE(t.completion.IsSet());
}

TEST(Rs232ConnectionDefaults, DataStageTimingFollowsRateAndDeviceDelay)
{
    EXPECT_EQ(CRs232Connection::DataReadTimeoutMs(16, 0x800), 300u);
    // The same 16 bytes get 200 ms more at 1200 baud than at 9600.
    EXPECT_EQ(CRs232Connection::DataReadTimeoutMs(16, 0x40), 500u);
    // 0x40000 is the largest mask but not the highest rate. Comparing masks as if they were rates
    // would go wrong here.
    EXPECT_EQ(CRs232Connection::DataReadTimeoutMs(16, 0x40000), 300u); // 57600: a high mask
    EXPECT_EQ(CRs232Connection::DataReadTimeoutMs(0, 0x400), 180u);
    EXPECT_EQ(CRs232Connection::DataStageDelayMs(299), 369u);
    // The extra time jumps at 300: 299 + 70 gives 369, while 300 + 400 gives 700. The two calls
    // pin both sides of that edge.
    EXPECT_EQ(CRs232Connection::DataStageDelayMs(300), 700u);
    // An unset delay of -1 goes through the same sum as a short one: -1 + 70 = 69.
    EXPECT_EQ(CRs232Connection::DataStageDelayMs(-1), 69u);
}

// What a meter adds to its wait for an exchange: the bytes' time at the configured format (the
// device information's 244 bytes take over 2 s at 1200 baud 8N2), nothing for a format the
// masks do not name.
TEST(Rs232ConnectionDefaults, LineTimeFollowsTheConfiguredFormat)
{
    CRs232Connection connection;
    connection.Configure(1, 0x40, 0x100, 8, 4); // 1200 baud, 8 data bits, no parity, 2 stop bits
    // A byte takes 11 bits on the line: one start, eight data and two stop. 244 bytes make 2684
    // bits, or 2236666.67 microseconds at 1200 baud. Adding 1199 before the division rounds that
    // up to 2236667, so the wait is not cut short.
    EXPECT_EQ(connection.LineTime(244), std::chrono::microseconds((int64_t{244} * 11 * 1000000 + 1199) / 1200));
    connection.Configure(1, 0x800, 0x100, 8, 4); // 9600
    // 132 bits at 9600 baud are exactly 13750 microseconds, so rounding plays no part.
    EXPECT_EQ(connection.LineTime(12), std::chrono::microseconds(int64_t{12} * 11 * 1000000 / 9600));
    connection.Configure(1, 0, 0x100, 8, 4);
    EXPECT_EQ(connection.LineTime(244), std::chrono::microseconds(0));
}

TEST_F(Rs232ConnectionTest, ExchangeWithDataIsAcknowledgedAndReportedToTheNotifyThread)
{
    const Bytes data = {0x10, 0x20, 0x30, 0xF0};
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Answer({kAck0, 0x11, 0x00}).Answer(Block(data)).Expect({kBlockHeaderAck, 0, 0});
    peer.Start();

    // The promise is declared before the thread whose handler uses it, so it is destroyed after
    // that thread. A second set_value would throw, which means the handler counts on a single
    // completion notice.
    std::promise<std::pair<int64_t, const Transaction*>> done;
    MessageThread meter;
    ASSERT_TRUE(meter.Start([&](Message& m) {
        if (m.id == MeterMsg::WM_TRANSACTION_DONE)
            done.set_value({m.w, m.payload.Get<Transaction>()});
    }));
    auto t = MakeTransaction(data.size());
    // The thread id has to be in place before Submit, because from then on the worker may finish
    // the exchange at any moment.
    t->notifyThread = meter.Id();
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));

    EXPECT_EQ(t->result, -1);
    EXPECT_EQ(t->replyByte, 0x11);
    EXPECT_EQ(t->statusByte, 0x00);
    // The data starts at index 0, so the block's three header bytes are not stored in front of it.
    EXPECT_EQ(Bytes(t->data.begin(), t->data.begin() + 4), data);
    auto notice = done.get_future();
    // The notice travels through another thread's queue and may come after the completion is set,
    // so it gets a wait of its own.
    ASSERT_EQ(notice.wait_for(5s), std::future_status::ready);
    const auto [w, carried] = notice.get();
    // A w of 1 tells of success; the hang-up test below gets 0. The payload is the submitted
    // transaction itself, not a copy.
    EXPECT_EQ(w, 1);
    EXPECT_EQ(carried, t.get());
    // Ok is asked only after the script has ended, since the peer may still be reading the host's
    // answer when the completion is set.
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();
}

TEST_F(Rs232ConnectionTest, AcknowledgeOfAnotherCommandGives14AndNoDataIsRead)
{
    ScriptedPeer peer(*device);
    // 0xDE is 0x100 - 0x22, the complement of a command that was not sent. The silence keeps the
    // peer listening for another 700 ms, so that a stray answer would show up in Received.
    peer.Expect(kCommand).Answer({0xDE, 0x11, 0x00}).Silence(700ms);
    peer.Start();
    auto t = MakeTransaction(4);
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));
    EXPECT_EQ(t->result, 14);
    // The 0x11 that followed the wrong acknowledge is not taken as a reply.
    EXPECT_EQ(t->replyByte, -1);
    ASSERT_TRUE(peer.WaitDone(5s));
    EXPECT_EQ(peer.Received(), kCommand); // no answer to a data block went out
    EXPECT_EQ(t->data[0], 0);
}

TEST_F(Rs232ConnectionTest, ErrorStatusGives50ButTheDataIsStillReadAndAnswered)
{
    const Bytes data = {0x01, 0x02};
    ScriptedPeer peer(*device);
    // Status 0x01 makes the result 50, yet the host still answers the block with a last byte of 0:
    // the block itself arrived intact.
    peer.Expect(kCommand).Answer({kAck0, 0x33, 0x01}).Answer(Block(data)).Expect({kBlockHeaderAck, 0, 0});
    peer.Start();
    auto t = MakeTransaction(data.size());
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));
    EXPECT_EQ(t->result, 50);
    EXPECT_EQ(t->statusByte, 0x01);
    EXPECT_EQ(t->replyByte, 0x33);
    EXPECT_EQ(t->data[0], 0x01);
    EXPECT_EQ(t->data[1], 0x02);
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();
}

TEST_F(Rs232ConnectionTest, ChecksumMismatchIsAnswered0x82)
{
    const Bytes data = {0x40, 0x41, 0x42};
    ScriptedPeer peer(*device);
    // The data adds up to 0xC3 but the block ends in 0xC4. The host tells the device with 0x82 in
    // the third byte of its answer.
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).Answer(Block(data, false)).Expect({kBlockHeaderAck, 0, 0x82});
    peer.Start();
    auto t = MakeTransaction(data.size());
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));
    // The device sent status 0x00; the host's own 0x82 replaces it, and that turns the result into
    // 50.
    EXPECT_EQ(t->statusByte, 0x82);
    EXPECT_FALSE(t->dataIntact) << "its bytes are not the device's";
    EXPECT_EQ(t->result, 50);
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();
}

TEST_F(Rs232ConnectionTest, ShortDataBlockGives14)
{
    ScriptedPeer peer(*device);
    // Four data bytes need a block of 3 + 4 + 1 = 8 bytes, but just four come. The silence
    // outlasts the read, so it ends by time-out.
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).Answer({kBlockHeader, 0, 0, 0x01}).Silence(900ms);
    peer.Start();
    auto t = MakeTransaction(4);
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));
    EXPECT_EQ(t->result, 14);
    ASSERT_TRUE(peer.WaitDone(5s));
    // An incomplete block gets no answer at all, unlike a complete one with a wrong sum.
    EXPECT_EQ(peer.Received(), kCommand);
}

TEST_F(Rs232ConnectionTest, SubmitWhileAnExchangeRunsIsRefusedWith24)
{
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Silence(6s); // never acknowledges
    peer.Start();
    // The first exchange waits far longer than a busy machine may keep this thread from the
    // second Submit; the Close below ends it.
    connection.Port().readTimeoutMs = 5000;
    auto first = MakeTransaction(0);
    ASSERT_EQ(connection.Submit(first), kConnectionOk);
    auto second = MakeTransaction(0);
    // Submit does not queue. It refuses at once, and the reason is read from LastErrorCode.
    EXPECT_EQ(connection.Submit(second), kConnectionFailed);
    EXPECT_EQ(connection.LastErrorCode(), 24);
    EXPECT_NE(connection.WaitIdle(false), 0);
    // Shows that the first exchange was still running during the checks above, so the refusal was
    // due to it.
    EXPECT_FALSE(first->completion.IsSet());

    std::this_thread::sleep_for(200ms); // the command is out; the acknowledge is awaited
    EXPECT_EQ(connection.Close(), kConnectionOk);
    ASSERT_TRUE(first->completion.Wait(5s));
    // An exchange ended by Close reports 14, the same as one whose device stayed silent.
    EXPECT_EQ(first->result, 14);
    EXPECT_TRUE(BecomesIdle(connection));
    EXPECT_FALSE(second->completion.IsSet()); // the refused one is untouched
    EXPECT_EQ(second->result, ConnectionError::kNotRun);
}

TEST_F(Rs232ConnectionTest, DeviceGoingAwayMidExchangeEndsItPromptly)
{
    ScriptedPeer peer(*device);
    // The device goes after its acknowledge, so the loss falls between the status byte and the
    // data block.
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).HangUp();
    peer.Start();
    std::promise<int64_t> done;
    MessageThread meter;
    ASSERT_TRUE(meter.Start([&](Message& m) { done.set_value(m.w); }));
    auto t = MakeTransaction(200, 100);
    t->notifyThread = meter.Id();
    connection.Port().readTimeoutMs = 0;
    const auto start = Clock::now();
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(10s));
    EXPECT_LT(Clock::now() - start, 2s); // far less than the block's read time-out
    EXPECT_EQ(t->result, 14);
    auto notice = done.get_future();
    ASSERT_EQ(notice.wait_for(5s), std::future_status::ready);
    // A failed exchange is announced too, with w at 0, so a meter waiting for the notice is not
    // left hanging.
    EXPECT_EQ(notice.get(), 0);
}

TEST_F(Rs232ConnectionTest, LongDeviceDelayIsSleptBeforeTheBlock)
{
    const Bytes data = {0x07};
    ScriptedPeer peer(*device);
    // The peer sends the block straight after the acknowledge, so the time measured below comes
    // from the host's own sleep and not from a slow device.
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).Answer(Block(data)).Expect({kBlockHeaderAck, 0, 0});
    peer.Start();
    auto t = MakeTransaction(data.size(), 300);
    const auto start = Clock::now();
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(10s));
    // 100 + 700 makes 800 ms; the bound leaves 10 ms for clock rounding.
    EXPECT_GE(Clock::now() - start, 790ms); // 100 ms after the command, 300 + 400 before the block
    EXPECT_EQ(t->result, -1);
}

TEST_F(Rs232ConnectionTest, CancelDoesNotCutASerialExchangeShort)
{
    // The meter cancels when its own wait runs out, then gives a serial exchange a grace
    // period: a slow answer that comes within it must still be taken.
    const Bytes data = {0x0A, 0x0B};
    // A cancel set before Submit must not stop the exchange from starting, and one set halfway
    // must not end it.
    for (const bool beforeSubmit : {true, false}) {
        ScriptedPeer peer(*device);
        peer.Expect(kCommand)
            .Answer({kAck0, 0x00, 0x00})
            .Silence(500ms)
            .Answer(Block(data))
            .Expect({kBlockHeaderAck, 0, 0});
        peer.Start();
        auto t = MakeTransaction(data.size(), 100);
        if (beforeSubmit)
            t->Cancel();
        ASSERT_EQ(connection.Submit(t), kConnectionOk);
        if (!beforeSubmit) {
            // After 200 ms the peer is still in its 500 ms of silence, so the cancel lands before
            // the block has been sent.
            std::this_thread::sleep_for(200ms);
            t->Cancel();
        }
        ASSERT_TRUE(t->completion.Wait(5s)) << beforeSubmit;
        EXPECT_EQ(t->result, -1) << beforeSubmit;
        // The last data byte shows that the whole block was taken, not just its start.
        EXPECT_EQ(t->data[1], 0x0B) << beforeSubmit;
        EXPECT_TRUE(peer.WaitDone(5s));
        EXPECT_TRUE(peer.Ok()) << peer.Failure();
        // The next round submits on the same connection, so the worker has to be idle first.
        EXPECT_TRUE(BecomesIdle(connection));
    }
}

TEST_F(Rs232ConnectionTest, StopEndsAWaitingExchangeWithinBounds)
{
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).Silence(3s);
    peer.Start();
    // With a device delay of 20 s the worker would sleep long past the end of the test if Stop
    // could not wake it.
    auto t = MakeTransaction(4, 20000);
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(t->completion.IsSet());
    const auto stopStart = Clock::now();
    EXPECT_EQ(connection.Stop(), kConnectionOk);
    EXPECT_LT(Clock::now() - stopStart, 1s);
    // No Wait is needed: by the time Stop returns, the exchange has been finished and its
    // completion set.
    EXPECT_TRUE(t->completion.IsSet());
    EXPECT_EQ(t->result, 14);
    EXPECT_FALSE(connection.IsOpen());
}

TEST_F(Rs232ConnectionTest, OpenCloseAndSubmitFromSeveralThreadsStayConsistent)
{
    // A meter submits while the switchboard disconnects it: each call sees the link whole.
    ScriptedPeer peer(*device);
    // The peer answers nothing, so no exchange in this test can succeed; what counts is that each
    // accepted one ends.
    peer.Silence(3s);
    peer.Start();
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    // Needs no lock: the meter thread alone appends to it, and this thread reads it only after the
    // join.
    std::vector<std::shared_ptr<Transaction>> submitted;
    std::thread meter([&] {
        while (!done) {
            auto t = MakeTransaction(0);
            if (connection.Submit(t) == kConnectionOk) {
                ++accepted;
                submitted.push_back(t);
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    const auto until = Clock::now() + 600ms;
    while (Clock::now() < until) {
        EXPECT_EQ(connection.Close(), kConnectionOk);
        // Submits keep coming from the other thread, and none of them may leave the port open once
        // Close has returned.
        EXPECT_FALSE(connection.Port().IsOpen());
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(connection.Open(), kConnectionOk);
        std::this_thread::sleep_for(20ms);
    }
    done = true;
    meter.join();
    // Without an accepted exchange the loop below would check nothing and still pass.
    EXPECT_GT(accepted.load(), 0);
    for (const auto& t : submitted)
        EXPECT_TRUE(t->completion.Wait(5s)); // every exchange handed over ran to its end
    // The loop's last call is Open, so the link has to end up open.
    EXPECT_TRUE(connection.IsOpen());
    EXPECT_TRUE(connection.Port().IsOpen());
}

TEST_F(Rs232ConnectionTest, ResetRestartsTheWorker)
{
    EXPECT_TRUE(connection.IsIdle());
    // The argument is a mask of the threads to restart, of which 2 is the worker. Success is
    // returned as 1.
    EXPECT_EQ(connection.Reset(2), 1);
    EXPECT_TRUE(connection.IsIdle());
    EXPECT_EQ(connection.Worker().name(), "WorkerThread");

    // Open is not called again: the new worker has to run its exchange on the port that was open
    // before the reset.
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Answer({kAck0, 0x05, 0x00});
    peer.Start();
    auto t = MakeTransaction(0);
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    ASSERT_TRUE(t->completion.Wait(5s));
    EXPECT_EQ(t->result, -1);
    EXPECT_EQ(t->replyByte, 0x05);
}

TEST_F(Rs232ConnectionTest, CloseDuringAnExchangeEndsItBeforeReleasingThePort)
{
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Answer({kAck0, 0x00, 0x00}).Silence(600ms);
    peer.Start();
    // The 20 s delay keeps the worker waiting for the block, so Close meets a running exchange.
    auto t = MakeTransaction(4, 20000);
    ASSERT_EQ(connection.Submit(t), kConnectionOk);
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    EXPECT_EQ(connection.Close(), kConnectionOk);
    EXPECT_LT(Clock::now() - start, 1s);
    // The completion is already set when Close returns, so the worker is done with the port before
    // it is released.
    EXPECT_TRUE(t->completion.IsSet());
    EXPECT_EQ(t->result, 14);
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(connection.Port().IsOpen());
}

TEST_F(Rs232ConnectionTest, NextExchangeMaySubmitStraightFromTheCompletionNotice)
{
    ScriptedPeer peer(*device);
    peer.Expect(kCommand).Answer({kAck0, 0x01, 0x00}).Expect(kCommand).Answer({kAck0, 0x02, 0x00});
    peer.Start();
    // Both this transaction and the promise are declared before the thread whose handler uses
    // them, so they outlive it.
    auto second = MakeTransaction(0);
    std::promise<int32_t> resubmitted;
    MessageThread meter;
    // The handler submits on the meter's own thread the moment the first notice arrives. Its check
    // keeps a notice for the second transaction from submitting again and setting the promise
    // twice.
    ASSERT_TRUE(meter.Start([&](Message& m) {
        if (m.payload.Get<Transaction>() != second.get())
            resubmitted.set_value(connection.Submit(second));
    }));
    auto first = MakeTransaction(0);
    first->notifyThread = meter.Id();
    ASSERT_EQ(connection.Submit(first), kConnectionOk);
    auto outcome = resubmitted.get_future();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
    // The worker must accept work by the time the notice is out; turning idle any later would give
    // a refusal here.
    EXPECT_EQ(outcome.get(), kConnectionOk);
    ASSERT_TRUE(second->completion.Wait(5s));
    // 0x02 is the reply scripted for the second command, so the exchanges did not mix up their
    // answers.
    EXPECT_EQ(second->replyByte, 0x02);
    EXPECT_TRUE(peer.WaitDone(5s));
}

TEST_F(Rs232ConnectionTest, NextExchangeKeepsTheLastAnswerThatIsStillOnTheLine)
{
    // At 1200 baud the host's three-byte answer to a data block takes 27 ms on the wire; an
    // exchange submitted straight from the completion notice must not purge it unsent.
    ASSERT_EQ(connection.Close(), kConnectionOk);
    // Mask 0x40 is 1200 baud. Rate and format have to match the pacing set on the device below.
    connection.Configure(kPort, 0x40, 0x100, 8, 4);
    ASSERT_EQ(connection.Open(), kConnectionOk);
    // A pseudo-terminal passes bytes on without a line rate, so the device end is paced to keep
    // the answer on the way for its 27 ms.
    device->StartPacing({1200, 8, SerialParity::None, SerialStopBits::Two});
    ScriptedPeer peer(*device);
    // The script wants the three-byte answer before the second command. If the second exchange
    // threw that answer away, the peer would fail at this step.
    peer.Expect(kCommand)
        .Answer({kAck0, 0x01, 0x00})
        .Answer(Block({0x01, 0x02}))
        .Expect({kBlockHeaderAck, 0, 0})
        .Expect(kCommand)
        .Answer({kAck0, 0x02, 0x00});
    peer.Start();
    auto second = MakeTransaction(0);
    std::promise<int32_t> resubmitted;
    MessageThread meter;
    ASSERT_TRUE(meter.Start([&](Message& m) {
        if (m.payload.Get<Transaction>() != second.get())
            resubmitted.set_value(connection.Submit(second));
    }));
    auto first = MakeTransaction(2);
    first->notifyThread = meter.Id();
    ASSERT_EQ(connection.Submit(first), kConnectionOk);
    auto outcome = resubmitted.get_future();
    ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(outcome.get(), kConnectionOk);
    ASSERT_TRUE(second->completion.Wait(5s));
    EXPECT_EQ(first->result, -1);
    EXPECT_EQ(second->result, -1);
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();
}
