/*
 * Drives the serial port class against a simulated device on a pty, from opening and settings
 * through reads, retries and timed writes to interruption. The fixture links the device as kPort;
 * a test opens that port, plays the device side directly or through a scripted peer, and compares
 * results, error codes and elapsed time. lastError is -1 after a successful open and 1 on a closed
 * port. After an open that fails because the port is unavailable, Close has to come before the
 * next try.
 */
#include "PtyPortFixture.h"
#include "link/Rs232.h"
#include "runtime/MessageThread.h"
#include "sim/ScriptedPeer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// Settings are passed as bit masks, not as numbers: 0x800 selects 9600 baud and 0x4 two stop bits.
constexpr uint32_t kBaud9600 = 0x800;
constexpr uint32_t kNoParity = 0x100;
constexpr uint32_t kEightBits = 0x8;
constexpr uint32_t kTwoStops = 0x4;

std::chrono::milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}
} // namespace

using Rs232Test = PtyPortFixture;

TEST_F(Rs232Test, BaudMasksSetTheirRateOnTheLine)
{
    struct Case {
        uint32_t mask;
        uint32_t rate;
    };
    // The three highest masks are out of order of rate; the odd rates need termios2.
    for (const Case c : {Case{0x20000, 115200}, Case{0x10000, 128000}, Case{0x40000, 57600}, Case{0x400, 7200},
                         Case{0x40, 1200}}) {
        RS232 port;
        ASSERT_TRUE(port.Open(kPort, c.mask, kNoParity, kEightBits, kTwoStops)) << std::hex << c.mask;
        EXPECT_EQ(port.lastError, -1);
        EXPECT_EQ(port.settingsError, -1);
        EXPECT_EQ(port.baudRate, c.rate);
        // Asks the device side too, so a rate that is merely remembered by the port does not pass.
        EXPECT_EQ(device->LineBaudRate(), c.rate);
        EXPECT_EQ(port.portState, RS232::kOpen);
        port.Close();
    }
}

TEST_F(Rs232Test, SixteenDataBitsAreTranslatedButTermiosCannotCarryThem)
{
    for (uint32_t mask : {0x10u, 0x20u}) {
        RS232 port;
        // OpenPort and ApplySettings are the two halves of Open. Used apart, a refused setting
        // leaves the port open with the reason in lastError, while Open closes it again and
        // lastError falls back to 1.
        port.OpenPort(kPort, true);
        ASSERT_TRUE(port.IsOpen());
        port.ApplySettings(kBaud9600, kNoParity, mask, kTwoStops);
        EXPECT_EQ(port.dataBits, 16);
        EXPECT_EQ(port.settingsError, -1);
        EXPECT_EQ(port.lastError, EINVAL);
        EXPECT_TRUE(port.IsOpen());
        port.Close();

        EXPECT_FALSE(port.Open(kPort, kBaud9600, kNoParity, mask, kTwoStops));
        EXPECT_EQ(port.lastError, 1);
    }
}

TEST_F(Rs232Test, InvalidMasksAreCheckedInOrderAndTheLastOneDecides)
{
    struct Case {
        uint32_t baud, parity, data, stop;
        int code;
    };
    // The checks run parity, baud, data, stop with codes 3, 4, 5, 6, and a later failure
    // overwrites an earlier one. A bad parity and baud (0x300, 0x1) thus end in 4, a bad baud and
    // data in 5. Code 0 marks masks that pass the checks but that termios refuses.
    const Case cases[] = {
        {kBaud9600, 0x300, kEightBits, kTwoStops, 3},
        {0x20, kNoParity, kEightBits, kTwoStops, 4},
        {0x80000, kNoParity, kEightBits, kTwoStops, 4},
        {kBaud9600, kNoParity, 0x40, kTwoStops, 5},
        {kBaud9600, kNoParity, kEightBits, 0x8, 6},
        {0x1, 0x300, kEightBits, kTwoStops, 4},
        {kBaud9600, 0x300, kEightBits, 0x3, 6},
        {0x1, 0x0, 0x0, kTwoStops, 5},
        {kBaud9600, kNoParity, kEightBits, 0x2, 0}, // one and a half stop bits: valid mask, no termios form
    };
    for (const Case& c : cases) {
        RS232 port;
        port.OpenPort(kPort, true);
        ASSERT_TRUE(port.IsOpen());
        port.ApplySettings(c.baud, c.parity, c.data, c.stop);
        if (c.code == 0) {
            EXPECT_EQ(port.settingsError, -1);
            EXPECT_EQ(port.lastError, EINVAL);
        } else {
            EXPECT_EQ(port.settingsError, c.code) << std::hex << c.baud << " " << c.parity << " " << c.data << " " << c.stop;
            EXPECT_EQ(port.lastError, c.code);
        }
    }
}

TEST_F(Rs232Test, OpenWithInvalidSettingsClosesThePortAgain)
{
    RS232 port;
    EXPECT_FALSE(port.Open(kPort, kBaud9600, 0x300, kEightBits, 4));
    EXPECT_FALSE(port.IsOpen());
    // The parity code 3 is gone: closing the port resets both errors to 1.
    EXPECT_EQ(port.lastError, 1);
    EXPECT_EQ(port.settingsError, 1);
    EXPECT_EQ(port.portState, RS232::kClosed);
    // The port is free again for the next attempt.
    EXPECT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
}

TEST_F(Rs232Test, FailedOpenBlocksFurtherOpensUntilClose)
{
    constexpr unsigned kLatePort = 9;
    RS232 port;
    EXPECT_FALSE(port.Open(kLatePort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    EXPECT_EQ(port.lastError, 11);
    EXPECT_EQ(port.portState, RS232::kOpenFailed);

    auto late = AddDevice(kLatePort); // the port appears now
    ASSERT_NE(late, nullptr);
    // Fails although the device now exists, because kOpenFailed is held until Close; the error
    // still reads 11.
    EXPECT_FALSE(port.Open(kLatePort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    EXPECT_EQ(port.portState, RS232::kOpenFailed);
    EXPECT_EQ(port.lastError, 11);

    port.Close();
    EXPECT_EQ(port.portState, RS232::kClosed);
    EXPECT_EQ(port.lastError, 1);
    EXPECT_TRUE(port.Open(kLatePort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    EXPECT_EQ(port.portNumber, kLatePort);
}

TEST_F(Rs232Test, PortInUseCannotBeOpenedTwice)
{
    RS232 first;
    RS232 second;
    ASSERT_TRUE(first.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    EXPECT_FALSE(second.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    EXPECT_EQ(second.lastError, 11);
    EXPECT_FALSE(RS232::PortExists(kPort)); // a probe sees it taken, like the platform does
    first.Close();
    // second still holds its failed open and needs this Close before it can try again.
    second.Close();
    EXPECT_TRUE(second.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
}

TEST_F(Rs232Test, ProbeFindsOnlyPortsThatExist)
{
    EXPECT_TRUE(RS232::PortExists(kPort));
    // Nothing is linked as kPort + 1, and the fixture switched device enumeration off, so real
    // hardware cannot answer.
    EXPECT_FALSE(RS232::PortExists(kPort + 1));
    EXPECT_FALSE(RS232::PortExists(0));
}

TEST_F(Rs232Test, ReadWithoutAnswerGivesUpAfterTheTotalTimeOut)
{
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    uint8_t buffer[3] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 3), 0u);
    const auto took = Since(start);
    // Three bytes make 300 ms; 20 ms are left as tolerance.
    EXPECT_GE(took, 280ms); // 0 + 100 ms per byte asked
    EXPECT_LT(took, 2000ms);
    EXPECT_EQ(port.lastError, 14);
    EXPECT_EQ(port.portState, RS232::kOpen); // busy bit cleared
}

TEST_F(Rs232Test, ShortReadIsRetriedOnceIntoTheStartOfTheBuffer)
{
    ScriptedPeer peer(*device);
    // Each attempt waits 500 + 3 x 100 ms: the rest comes well inside the second attempt, so
    // a slow start of either thread on a busy machine cannot move it to the other one.
    peer.Answer({1, 2}).Silence(1200ms).Answer({7, 8, 9});
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    port.readTimeoutMs = 500;
    peer.Start();
    uint8_t buffer[3] = {};
    // The first attempt ends after about 800 ms with 1 and 2. The rest arrives near 1200 ms, in
    // the second attempt, which writes from buffer[0] again, so the early bytes are lost.
    EXPECT_EQ(port.Read(buffer, 3), 3u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1], 8);
    EXPECT_EQ(buffer[2], 9);
    // The first attempt's failure stands: a successful read does not reset lastError.
    EXPECT_EQ(port.lastError, 14);
    EXPECT_TRUE(peer.WaitDone(5s));
}

TEST_F(Rs232Test, ShortReadWhoseRetryAlsoFallsShortReportsTheLastAttempt)
{
    ScriptedPeer peer(*device);
    peer.Answer({1, 2}).Silence(1200ms).Answer({5}); // well inside the second attempt, as above
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    port.readTimeoutMs = 500;
    peer.Start();
    uint8_t buffer[3] = {};
    // Only the second attempt counts: 1, not the 3 bytes of both together.
    EXPECT_EQ(port.Read(buffer, 3), 1u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(port.lastError, 14);
}

TEST_F(Rs232Test, WrittenCommandAndAnsweredReadingPassUnchanged)
{
    ScriptedPeer peer(*device);
    // Bytes a cooked tty would change: CR, NL, XON, XOFF, DEL.
    peer.Expect({'T', 'M', 'R', '\r', '\n', 0x11, 0x13}).Answer({'+', '0', '1', '\r', 0x7F});
    peer.Start();
    RS232 port;
    // 0x40 is 1200 baud and 0x4 is 7 data bits.
    ASSERT_TRUE(port.Open(kPort, 0x40, kNoParity, 0x4, kTwoStops));
    const uint8_t command[] = {'T', 'M', 'R', '\r', '\n', 0x11, 0x13};
    ASSERT_TRUE(port.Write(command, sizeof command));
    uint8_t reading[5] = {};
    ASSERT_EQ(port.Read(reading, 5), 5u);
    EXPECT_EQ(std::string(reading, reading + 5), std::string("+01\r\x7F"));
    EXPECT_EQ(port.lastError, -1);
    EXPECT_TRUE(peer.WaitDone(5s));
    EXPECT_TRUE(peer.Ok()) << peer.Failure();
}

TEST_F(Rs232Test, ClosedPortRefusesReadsAndWrites)
{
    RS232 port;
    EXPECT_EQ(port.lastError, 1);
    port.ApplySettings(0x20000, kNoParity, kEightBits, kTwoStops);
    EXPECT_EQ(port.settingsError, 1); // nothing happens on a closed port
    EXPECT_EQ(port.lastError, 1);
    EXPECT_EQ(port.baudRate, 0u);
    uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, 4), 0u);
    EXPECT_EQ(port.lastError, 15);
    EXPECT_FALSE(port.Write(buffer, 4));
    EXPECT_EQ(port.portState, RS232::kClosed);
}

TEST_F(Rs232Test, PurgeDiscardsInputThatArrivedEarlier)
{
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    ASSERT_TRUE(device->Write({0xAA, 0xBB}));
    // The pty hands written bytes on from a kernel worker: give it time even on a busy machine.
    std::this_thread::sleep_for(250ms);
    // The flags select input only. If the purge did nothing, the read below would return 0xAA.
    port.Purge(true, false);
    ASSERT_TRUE(device->Write({0x01}));
    uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0x01);
}

TEST_F(Rs232Test, StoppingTheReadingThreadEndsALongReadPromptly)
{
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    port.readTimeoutMs = 60000;
    std::atomic<bool> reading{false};
    // 99 cannot be the result of a 3-byte read, so it shows that Read has not returned.
    std::atomic<size_t> got{99};
    MessageThread thread;
    ASSERT_TRUE(thread.Start([&](Message&) {
        uint8_t buffer[3];
        reading = true;
        got = port.Read(buffer, 3);
    }));
    thread.Post(Message(MeterMsg::WM_METER_MEASURE));
    // The stop must reach a read in progress: the flag shows that the handler runs, and the pause
    // after it gives time to enter Read.
    while (!reading)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    // Only the thread is told to stop, not the port, so Read has to notice a stop of the thread it
    // runs on. Otherwise it would wait for its 60 s time-out.
    thread.RequestStop();
    ASSERT_TRUE(thread.Join(5000ms));
    EXPECT_LT(Since(start), 1000ms);
    EXPECT_EQ(got, 0u);
}

TEST_F(Rs232Test, InterruptEndsWaitsUntilCleared)
{
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    // Set before anything waits: the interrupt is remembered and ends the later Pause and Read at
    // once, until it is cleared.
    port.Interrupt();
    EXPECT_FALSE(port.Pause(10s));
    uint8_t buffer[2];
    port.readTimeoutMs = 60000;
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 2), 0u);
    EXPECT_LT(Since(start), 1000ms);
    port.ClearInterrupt();
    EXPECT_TRUE(port.Pause(1ms));
}

TEST_F(Rs232Test, DeviceThatGoesAwayFailsTheReadAtOnce)
{
    RS232 port;
    ASSERT_TRUE(port.Open(kPort, kBaud9600, kNoParity, kEightBits, kTwoStops));
    port.readTimeoutMs = 60000;
    // With the 60 s time-out above, a quick return can come only from the hang-up.
    device->HangUp();
    uint8_t buffer[3];
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buffer, 3), 0u);
    EXPECT_LT(Since(start), 2000ms);
    EXPECT_FALSE(port.Write(buffer, 3));
}

TEST(LineTiming, CharactersCountStartDataParityAndStopBits)
{
    struct Case {
        LineFormat format;
        size_t count;
        int64_t micros;
    };
    // Time is characters times bits per character over the rate, rounded up to a microsecond. With
    // 1 start, 8 data and 2 stop bits, 164 characters are 1804 bits, at 1200 baud 1503333.3, so
    // 1503334. One and a half stop bits are counted exactly: 7.5 * 2 = 15 bits take 12500. A rate
    // of 0 gives 0 instead of a division by zero.
    const Case cases[] = {
        {{1200, 8, SerialParity::None, SerialStopBits::Two}, 164, 1'503'334}, // a configuration write at B
        {{1200, 8, SerialParity::None, SerialStopBits::Two}, 244, 2'236'667}, // device information at B
        {{1200, 7, SerialParity::None, SerialStopBits::Two}, 3, 25'000},      // "TMR"
        {{9600, 7, SerialParity::Even, SerialStopBits::One}, 96, 100'000},
        {{1200, 5, SerialParity::None, SerialStopBits::OneAndAHalf}, 2, 12'500},
        {{0, 8, SerialParity::None, SerialStopBits::Two}, 10, 0}, // rate unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(WireTime(c.format, c.count).count(), c.micros) << c.format.baudRate << " " << c.count;
}

TEST_F(Rs232Test, WriteReturnsOnceTheFrameHasLeftTheLine)
{
    // A pty takes the bytes at once, as many USB adapters do: only the line's own timing can
    // say when the last byte is out.
    struct Case {
        uint32_t baud, data, stop;
        size_t count;
        std::chrono::milliseconds onTheWire;
    };
    // 110 bytes of 11 bits are 1210 bits, 1008.3 ms at 1200 baud. Since drops fractions, so the
    // bound is rounded down to whole milliseconds too.
    const Case cases[] = {
        {0x40, kEightBits, kTwoStops, 110, 1008ms}, // 11 bits a byte at 1200 baud
        {0x40, 0x4, kTwoStops, 120, 1000ms},        // 10 bits
        {kBaud9600, kEightBits, 0x1, 480, 500ms},   // 10 bits at 9600
    };
    for (const Case& c : cases) {
        RS232 port;
        ASSERT_TRUE(port.Open(kPort, c.baud, kNoParity, c.data, c.stop));
        const std::vector<uint8_t> bytes(c.count, 0x55);
        const auto start = Clock::now();
        EXPECT_TRUE(port.Write(bytes.data(), bytes.size()));
        const auto took = Since(start);
        EXPECT_GE(took, c.onTheWire) << c.count;
        EXPECT_LT(took, c.onTheWire + 2000ms) << c.count;
        EXPECT_TRUE(port.AwaitSent()); // nothing left to wait for
        device->DiscardInput();
        port.Close();
    }
}

TEST_F(Rs232Test, StopOrInterruptEndsAWriteStillOnTheWire)
{
    // Both rounds use the same write; one stops the thread, the other interrupts the port, and
    // either must make Write return false long before the 9 s are over.
    for (const bool interrupt : {false, true}) {
        RS232 port;
        ASSERT_TRUE(port.Open(kPort, 0x40, kNoParity, kEightBits, kTwoStops));
        const std::vector<uint8_t> bytes(1000, 0x55); // 9 s at 1200 baud
        std::atomic<bool> writing{false};
        std::atomic<int> wrote{-1};
        MessageThread thread;
        ASSERT_TRUE(thread.Start([&](Message&) {
            writing = true;
            wrote = port.Write(bytes.data(), bytes.size()) ? 1 : 0;
        }));
        thread.Post(Message(MeterMsg::WM_METER_MEASURE));
        while (!writing)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
        const auto start = Clock::now();
        if (interrupt)
            port.Interrupt();
        else
            thread.RequestStop();
        // Bounded at 5 s, so a write that does not end fails the checks below instead of being
        // waited out.
        while (wrote < 0 && Since(start) < 5000ms)
            std::this_thread::sleep_for(1ms);
        EXPECT_LT(Since(start), 1000ms) << interrupt;
        EXPECT_EQ(wrote, 0) << interrupt;
        // After an interrupt the thread is still waiting for messages and would not end without
        // this; in the other round it repeats the stop.
        thread.RequestStop();
        ASSERT_TRUE(thread.Join(5000ms));
        device->DiscardInput();
    }
}
