/*
 * Checks the Ozzel meter model by feeding it command bytes and taking out what it would send by a
 * given time. Time is passed into each call and only ever added to a starting point, so delays of
 * seconds cost nothing and the limits can be tested to the millisecond. A test builds a
 * configuration, with faults if needed, sends TMR or ZR and compares the text that comes out. The
 * last tests cover the text forms of the faults and options, including what a refused value leaves
 * behind.
 */
#include "sim/OzzelDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Clock = OzzelDevice::Clock;
using std::chrono::milliseconds;

// Passes the characters without a terminator, so a command can be sent whole or in parts.
void Send(OzzelDevice& device, const std::string& text, Clock::time_point now)
{
    device.Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), now);
}

// Sets only the constant part of the signal, the period and the measuring time. Faults keep their
// defaults until a test changes them.
OzzelDeviceConfig Config(double si, int period = 1, int64_t measureMs = 100)
{
    OzzelDeviceConfig config;
    config.signal.a = si;
    config.periodSeconds = period;
    config.measureMs = measureMs;
    return config;
}

} // namespace

TEST(OzzelDevice, FormatsReadingsInDisplayCounts)
{
    struct Case {
        double si;
        int period;
        const char* text;
    };
    // One count is 0.00001 at a period of 1 s and 0.000001 at 10 s, so 0.00123 and 0.000123 both
    // read 123. A value of 1.0 would be 100000 counts and is held at 9999, the most that four
    // digits show.
    const Case cases[] = {
        {0.00123, 1, "+0123"},  {0.000123, 10, "+0123"}, {-0.00045, 1, "-0045"},
        {0.0, 1, "+0000"},      {1.0, 1, "+9999"},       {-1.0, 10, "-9999"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OzzelDevice::FormatReading(c.si, c.period), c.text) << c.si;
}

TEST(OzzelDevice, AnswersTmrAfterItsMeasuringTimeAndNotZr)
{
    const Clock::time_point t0 = Clock::now();
    OzzelDevice device(Config(0.00123), t0);
    Send(device, "T", t0);
    Send(device, "MR", t0); // a command may arrive in pieces
    // One millisecond early gives nothing and the exact time gives the whole reading, so the limit
    // itself counts as due.
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(99)), "");
    ASSERT_TRUE(device.NextOutputTime());
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(100)), "+0123");
    EXPECT_EQ(device.ReadingsSent(), 1u);

    Send(device, "ZR", t0);
    EXPECT_EQ(device.ZerosReceived(), 1u);
    // A zero command leaves no output waiting, so a caller that sleeps until the next output time
    // has nothing to wait for.
    EXPECT_FALSE(device.NextOutputTime());
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(5000)), "");
}

TEST(OzzelDevice, FaultsChangeTheAnswer)
{
    const Clock::time_point t0 = Clock::now();
    const Clock::time_point later = t0 + milliseconds(1000);
    struct Case {
        const char* fault;
        const char* first;
        const char* second;
    };
    // The columns are the answers to two TMRs in a row. They tell faults that act on every answer
    // (letter) from those that act on one (letter-at:2) or after a number of answers (unplug:1,
    // mute:1).
    const Case cases[] = {
        {"none", "+0123", "+0123"},     {"no-answer", "", ""},          {"garbage", "?~#*!", "?~#*!"},
        {"letter", "+0a23", "+0a23"},   {"letter-at:2", "+0123", "+0a23"}, {"unplug:1", "+0123", ""},
        {"mute:1", "+0123", ""},
    };
    for (const Case& c : cases) {
        OzzelDeviceConfig config = Config(0.00123);
        std::string error;
        ASSERT_TRUE(config.faults.Apply(c.fault, error)) << error;
        OzzelDevice device(config, t0);
        Send(device, "TMR", t0);
        EXPECT_EQ(device.TakeOutput(later), c.first) << c.fault;
        // Sent at the time the first answer was taken, so the second measurement starts with
        // nothing left over from the first.
        Send(device, "TMR", later);
        EXPECT_EQ(device.TakeOutput(later + milliseconds(1000)), c.second) << c.fault;
    }
}

TEST(OzzelDevice, UnplugsAfterItsLastAnswerWentOut)
{
    const Clock::time_point t0 = Clock::now();
    OzzelDeviceConfig config = Config(0.00123);
    config.faults.unplugAfter = 1;
    OzzelDevice device(config, t0);
    EXPECT_FALSE(device.Unplugged());
    Send(device, "TMR", t0);
    EXPECT_FALSE(device.Unplugged()); // the answer is still on its way
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(100)), "+0123");
    EXPECT_TRUE(device.Unplugged());
}

TEST(OzzelDevice, MutedStaysPluggedIn)
{
    const Clock::time_point t0 = Clock::now();
    OzzelDeviceConfig config = Config(0.00123);
    std::string error;
    ASSERT_TRUE(config.faults.Apply("mute:1", error)) << error;
    OzzelDevice device(config, t0);
    Send(device, "TMR", t0);
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(1000)), "+0123");
    Send(device, "TMR", t0 + milliseconds(1000));
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(5000)), "");
    EXPECT_FALSE(device.Unplugged()) << "a silent meter is still there; writes to it succeed";
}

TEST(OzzelDevice, SlowLinePacesTheBytes)
{
    const Clock::time_point t0 = Clock::now();
    OzzelDeviceConfig config = Config(0.00123);
    // The first byte is due after the 100 ms measuring time and the others 200 ms apart: + at 100,
    // 0 at 300, 1 at 500, 2 at 700 and 3 at 900. Each call takes all the bytes due by then.
    config.faults.slowLineMs = 200;
    OzzelDevice device(config, t0);
    Send(device, "TMR", t0);
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(100)), "+");
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(500)), "01");
    EXPECT_EQ(device.TakeOutput(t0 + milliseconds(900)), "23");
}

TEST(OzzelDevice, RefusesUnknownFaults)
{
    // Covers a missing number, a number that is not one, a negative one and an unknown name. Each
    // must be refused with a message.
    for (const char* text : {"unplug:", "unplug:x", "slow:-1", "melt", "letter-at:"}) {
        OzzelFaults faults;
        std::string error;
        EXPECT_FALSE(faults.Apply(text, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(OzzelDevice, SimulatorOptionsOfTheFamily)
{
    struct Case {
        const char* option;
        const char* value;
        // 1 means the option was taken, 0 that it is not one of this family's and -1 that its
        // value was refused.
        int taken;
        int periodSeconds;
        int64_t measureMs;
        int64_t unplugAfter;
    };
    // A refused value leaves the configuration as it was: a period of 5 keeps 1, and a measuring
    // time of 600001 keeps the default of -1.
    const Case cases[] = {
        {"--period", "10", 1, 10, -1, -1},         {"--period", "1", 1, 1, -1, -1},
        {"--period", "5", -1, 1, -1, -1},          {"--measure-ms", "4000", 1, 1, 4000, -1},
        {"--measure-ms", "600001", -1, 1, -1, -1}, {"--measure-ms", "-5", -1, 1, -1, -1},
        {"--measure-ms", "", -1, 1, -1, -1},       {"--fault", "unplug:2", 1, 1, -1, 2},
        {"--fault", "melt", -1, 1, -1, -1},        {"--signal", "constant:1", 0, 1, -1, -1},
    };
    for (const Case& c : cases) {
        OzzelDeviceConfig config;
        std::string error;
        EXPECT_EQ(ParseOzzelSimOption(c.option, c.value, config, error), c.taken)
            << c.option << " " << c.value;
        // A message goes with a refusal only. An option of another family, result 0, must leave
        // the error empty.
        EXPECT_EQ(error.empty(), c.taken >= 0) << c.option << " " << c.value;
        EXPECT_EQ(config.periodSeconds, c.periodSeconds) << c.option << " " << c.value;
        EXPECT_EQ(config.measureMs, c.measureMs) << c.option << " " << c.value;
        EXPECT_EQ(config.faults.unplugAfter, c.unplugAfter) << c.option << " " << c.value;
    }
}
