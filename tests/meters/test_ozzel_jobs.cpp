// Ozzel meter jobs end to end: a report-view window asks the switchboard, the meter talks to a
// simulated meter on a pty through the real serial port code.
#include "MeterTestRig.h"
#include "core/Measurement.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kReply = 0x8043;

OzzelDeviceConfig Device(double si, int period, const char* fault = "none")
{
    OzzelDeviceConfig config = MeterTestRig::FastDevice(period);
    config.signal.a = si;
    std::string error;
    EXPECT_TRUE(config.faults.Apply(fault, error)) << error;
    return config;
}

// Searches, then runs one job on meter 0 and answers the reply.
const ReceivedMessage* RunJob(MeterTestRig& rig, std::vector<ReceivedMessage>& inbox, int64_t command,
                              int64_t durationMs, int64_t repeatCount = 1)
{
    EXPECT_TRUE(rig.Search());
    EXPECT_TRUE(rig.WaitReleased());
    const WindowHandle view = rig.AddView(&inbox);
    rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0,
             Payload(rig.NewRequest(view, command, durationMs, repeatCount)));
    return rig.WaitFor(inbox, kReply, std::chrono::seconds(30));
}

} // namespace

TEST(OzzelJobs, ReadingAtBothPeriodsInSi)
{
    struct Case {
        double si;
        int period;
        int64_t durationMs;
    };
    // The meter shows "+0123" in both cases; at the long period the last digit is a decimal.
    for (const Case c : {Case{0.00123, 1, 1000}, Case{0.000123, 10, 10000}}) {
        MeterTestRig rig(1, Device(c.si, c.period), MeterTestRig::RigOptions());
        std::vector<ReceivedMessage> inbox;
        const ReceivedMessage* reply = RunJob(rig, inbox, MeasureRequest::kSusceptibility, c.durationMs);
        ASSERT_TRUE(reply);
        EXPECT_EQ(LowWord(reply->w), 0);
        EXPECT_EQ(HighWord(reply->w), 1); // meter id
        ASSERT_TRUE(reply->request);
        ASSERT_EQ(reply->request->measurements.size(), 1u);
        const CMeasurement& m = reply->request->measurements[0];
        EXPECT_NEAR(m.rawValue.ToDouble(), c.si, 1e-12);
        EXPECT_EQ(m.quantity, 1);
        EXPECT_EQ(m.unit, 0);
        EXPECT_EQ(m.entryState, 0);
        EXPECT_EQ(m.protocolCode, 1);
        EXPECT_EQ(rig.sims->Ozzel(0).ReadingsSent(), 2u); // identification and this one
    }
}

TEST(OzzelJobs, LetterInTheReadingFailsWith14)
{
    MeterTestRig rig(1, Device(0.00123, 1, "letter-at:2"), MeterTestRig::RigOptions());
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = RunJob(rig, inbox, MeasureRequest::kSusceptibility, 1000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(LowWord(reply->w), 14);
    ASSERT_TRUE(reply->request);
    EXPECT_TRUE(reply->request->measurements.empty());
    EXPECT_EQ(reply->request->result, 14);
}

TEST(OzzelJobs, RepeatWithAFailingSecondReadingAppendsTwoAndReportsTheError)
{
    // Answer 1 identifies the meter; answer 3 is the job's second reading.
    MeterTestRig rig(1, Device(0.00123, 1, "letter-at:3"), MeterTestRig::RigOptions());
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = RunJob(rig, inbox, MeasureRequest::kSusceptibility, 1000, 3);
    ASSERT_TRUE(reply);
    EXPECT_EQ(LowWord(reply->w), 14);
    ASSERT_TRUE(reply->request);
    EXPECT_EQ(reply->request->measurements.size(), 2u);
}

TEST(OzzelJobs, ZeroSendsZrAndRecordsZero)
{
    MeterTestRig rig(1, Device(0.00123, 1), MeterTestRig::RigOptions());
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = RunJob(rig, inbox, MeasureRequest::kBlank, 100);
    ASSERT_TRUE(reply);
    EXPECT_EQ(LowWord(reply->w), 0);
    ASSERT_EQ(reply->request->measurements.size(), 1u);
    EXPECT_TRUE(reply->request->measurements[0].rawValue.IsZero());
    EXPECT_EQ(reply->request->measurements[0].protocolCode, 100);
    EXPECT_EQ(rig.sims->Ozzel(0).ZerosReceived(), 1u);
}

TEST(OzzelJobs, MeterUnpluggedDuringAJobNeverReportsSuccess)
{
    // Gone after the identification and one reading of the job.
    MeterTestRig rig(1, Device(0.00123, 1, "unplug:2"), MeterTestRig::RigOptions());
    std::vector<ReceivedMessage> inbox;
    const ReceivedMessage* reply = RunJob(rig, inbox, MeasureRequest::kSusceptibility, 100, 3);
    ASSERT_TRUE(reply);
    const int code = LowWord(reply->w);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 0xFFFF);
    EXPECT_EQ(code, 13); // "Transmission failed", also when the port recorded no error
    ASSERT_TRUE(reply->request);
    EXPECT_EQ(reply->request->measurements.size(), 1u);
}
