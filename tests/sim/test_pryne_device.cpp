// The multi-frequency device model over bytes and time.
#include "sim/PryneDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Clock = PryneDevice::Clock;
using namespace std::chrono_literals;

// Puts a three-byte header before the payload: code, zero, payload length. The length must fit in
// one byte.
std::vector<uint8_t> Frame(uint8_t code, std::vector<uint8_t> payload = {})
{
    // Sized once and filled: gcc 12 at -O2/-O3 misreads an insert after a three-byte
    // initializer list as an out-of-bounds copy (-Warray-bounds).
    std::vector<uint8_t> frame(3 + payload.size());
    frame[0] = code;
    frame[2] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    return frame;
}

// Appends the sum of all payload bytes modulo 256. For a measure request with command 1 and period
// 1000 the bytes add up to 1 + 232 + 3 + 1 + 26 = 263, so the checksum is 7.
std::vector<uint8_t> WithChecksum(std::vector<uint8_t> payload)
{
    uint8_t sum = 0;
    for (uint8_t b : payload)
        sum = static_cast<uint8_t>(sum + b);
    payload.push_back(sum);
    return payload;
}

std::vector<uint8_t> MeasurePayload(int32_t command, int32_t period)
{
    std::vector<uint8_t> p;
    // Five 32-bit numbers go out lowest byte first, 1000 as E8 03 00 00, which gives 20 bytes and
    // the checksum. The device's answers have the opposite order, see Word.
    for (int32_t v : {command, period, 1, 0, 26})
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return WithChecksum(p);
}

struct Exchange {
    std::vector<uint8_t> ack;
    std::vector<uint8_t> block;
};

// Sends a frame and collects everything the device answers within `wait`.
Exchange Talk(PryneDevice& device, Clock::time_point& now, const std::vector<uint8_t>& frame,
             std::chrono::milliseconds wait = 2000ms)
{
    // The caller's clock moves on by the wait, so one Talk after another runs in sequence. Output
    // is split by position alone: the first three bytes count as the acknowledge, whatever they
    // are.
    device.Receive(frame.data(), frame.size(), now);
    now += wait;
    const std::string out = device.TakeOutput(now);
    Exchange e;
    // The smaller of the two sizes keeps the range valid when the device sends fewer than three
    // bytes or none.
    e.ack.assign(out.begin(), out.begin() + std::min<size_t>(3, out.size()));
    if (out.size() > 3)
        e.block.assign(out.begin() + 3, out.end());
    return e;
}

uint32_t Word(const std::vector<uint8_t>& block, size_t index)
{
    // The answer's words come highest byte first. Each byte is widened to unsigned before its
    // shift, because shifting a plain int by 24 could reach the sign bit.
    const size_t at = 3 + 4 * index; // after the block header
    return static_cast<uint32_t>(block[at]) << 24 | static_cast<uint32_t>(block[at + 1]) << 16 |
           static_cast<uint32_t>(block[at + 2]) << 8 | block[at + 3];
}

TEST(PryneDevice, EncodesValuesAsTheHostDecodesThem)
{
    struct Case {
        double value;
        int32_t w3, w4;
        uint32_t w5, w6;
    } cases[] = {
        {0.0001234, -5, 12, 3400000, 0},
        {-0.0001234, -5, -13, 6600000, 0},
        {1.0, -1, 10, 0, 0},
        {12345.678901234, 3, 12, 3456789, 123400},
        {0.0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto w = PryneDevice::EncodeValue(c.value);
        EXPECT_EQ(static_cast<int32_t>(w[0]), c.w3) << c.value;
        EXPECT_EQ(static_cast<int32_t>(w[1]), c.w4) << c.value;
        EXPECT_EQ(w[2], c.w5) << c.value;
        EXPECT_EQ(w[3], c.w6) << c.value;
    }
}

TEST(PryneDevice, AcknowledgesWithComplementAndStatus)
{
    PryneDeviceConfig config;
    config.status = 0x24; // sensor, hardware warning
    auto now = Clock::now();
    PryneDevice device(config, now);
    const Exchange e = Talk(device, now, Frame(0x55));
    // The first byte is the complement of the command, 0x100 - 0x55 = 0xAB, and the third carries
    // the configured status unchanged.
    EXPECT_EQ(e.ack, (std::vector<uint8_t>{0xAB, 0x00, 0x24}));
    EXPECT_TRUE(e.block.empty());
}

TEST(PryneDevice, AnswersSixInformationBlocksWithChecksum)
{
    PryneDeviceConfig config;
    config.serialNumber = "0000";
    config.model = std::string(45, 'M'); // longer than a block: cut at 40, no terminator
    auto now = Clock::now();
    PryneDevice device(config, now);
    const Exchange e = Talk(device, now, Frame(0x01));
    EXPECT_EQ(e.ack, (std::vector<uint8_t>{0xFF, 0x00, 0x00}));
    ASSERT_EQ(e.block.size(), 244u);
    EXPECT_EQ(e.block[0], 0x5A);
    EXPECT_EQ(std::string(e.block.begin() + 3, e.block.begin() + 7), "0000");
    EXPECT_EQ(e.block[7], 0);
    // The model is the fifth field of 40 characters, so it starts 160 bytes after the block
    // header.
    EXPECT_EQ(std::string(e.block.begin() + 3 + 160, e.block.begin() + 3 + 200), std::string(40, 'M'));
    uint8_t sum = 0;
    for (size_t i = 3; i < 243; ++i)
        sum = static_cast<uint8_t>(sum + e.block[i]);
    EXPECT_EQ(e.block[243], sum);
}

TEST(PryneDevice, MeasuresAfterThePeriodFromTheSignal)
{
    PryneDeviceConfig config;
    // Dividing by the model's own scale cancels it, which gives the same digits as the first row
    // of the encoding test.
    config.signal.a = 0.0001234 / PryneDevice::kCountPerSi; // answers exactly 0.0001234
    auto now = Clock::now();
    PryneDevice device(config, now);
    const auto frame = Frame(0x03, MeasurePayload(1, 1000));
    device.Receive(frame.data(), frame.size(), now);
    EXPECT_EQ(device.TakeOutput(now + 10ms).size(), 3u); // acknowledge at once
    // The acknowledge was already taken out by the call before, so an empty result here means that
    // no data has come early.
    EXPECT_TRUE(device.TakeOutput(now + 900ms).empty()); // the data only after the period
    const std::string out = device.TakeOutput(now + 1000ms);
    const std::vector<uint8_t> block(out.begin(), out.end());
    // Three header bytes, seven words of four bytes and the checksum make 32. Words 3 to 6 hold
    // the encoded value.
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(Word(block, 0), 1u);
    EXPECT_EQ(Word(block, 1), 1000u);
    EXPECT_EQ(static_cast<int32_t>(Word(block, 3)), -5);
    EXPECT_EQ(Word(block, 4), 12u);
    EXPECT_EQ(Word(block, 5), 3400000u);
    EXPECT_EQ(device.LastMeasureRequest(), (std::array<int32_t, 5>{1, 1000, 1, 0, 26}));
}

TEST(PryneDevice, RejectsAFrameWithABadChecksum)
{
    auto now = Clock::now();
    PryneDevice device({}, now);
    auto payload = MeasurePayload(1, 100);
    // Flipping every bit is sure to change the checksum, whatever it was.
    payload.back() ^= 0xFF;
    const Exchange e = Talk(device, now, Frame(0x03, payload));
    // The device still acknowledges the command, 0x100 - 0x03 = 0xFD, but reports 0x82 and takes
    // no measurement.
    EXPECT_EQ(e.ack, (std::vector<uint8_t>{0xFD, 0x00, 0x82}));
    EXPECT_TRUE(e.block.empty());
    EXPECT_EQ(device.MeasurementsTaken(), 0u);
}

TEST(PryneDevice, StoresConfigurationAndRs232Setting)
{
    auto now = Clock::now();
    PryneDevice device({}, now);
    // Four fields of 40 bytes, with the serial number in the first and the technician in the
    // fourth. The two between stay zero and must be stored as empty text.
    std::vector<uint8_t> fields(160, 0);
    const std::string serial = "4711", technician = "Ada";
    std::copy(serial.begin(), serial.end(), fields.begin());
    std::copy(technician.begin(), technician.end(), fields.begin() + 120);
    EXPECT_EQ(Talk(device, now, Frame(0x05, WithChecksum(fields))).ack[2], 0);
    EXPECT_EQ(device.Config().serialNumber, "4711");
    EXPECT_EQ(device.Config().technician, "Ada");
    EXPECT_EQ(device.Config().hardwareVersion, "");

    EXPECT_EQ(Talk(device, now, Frame(0x07, {'A', 'A'})).ack[2], 0);
    // The block holds one data byte, so its checksum is that same byte.
    EXPECT_EQ(Talk(device, now, Frame(0x06)).block, (std::vector<uint8_t>{0x5A, 1, 0, 'A', 'A'}));
    // A refused setting must not replace the stored one, which is still A.
    EXPECT_EQ(Talk(device, now, Frame(0x07, {'D', 'D'})).ack[2], 0x82);
    EXPECT_EQ(device.Config().rs232Setting, 'A');
}

TEST(PryneDevice, TakesTheHostsAnswerToADataBlock)
{
    auto now = Clock::now();
    PryneDevice device({}, now);
    Talk(device, now, Frame(0x06));
    // 0xA6 is the complement of the block's first byte 0x5A, and the status 0x82 is not zero. The
    // device therefore counts both an answer and a complaint.
    const uint8_t complaint[] = {0xA6, 0, 0x82};
    device.Receive(complaint, 3, now);
    EXPECT_EQ(device.HostAnswers(), 1u);
    EXPECT_EQ(device.HostComplaints(), 1u);
    // The next frame is a command again.
    EXPECT_EQ(Talk(device, now, Frame(0x55)).ack[0], 0xAB);
}

TEST(PryneDevice, Faults)
{
    struct Case {
        const char* fault;
        bool ackExpected;
        bool blockExpected;
    } cases[] = {{"no-answer", false, false}, {"no-data", true, false}, {"garbage", true, false}};
    for (const Case& c : cases) {
        PryneDeviceConfig config;
        uint8_t status = 0;
        std::string error;
        ASSERT_TRUE(config.faults.Apply(c.fault, status, error)) << error;
        auto now = Clock::now();
        PryneDevice device(config, now);
        const Exchange e = Talk(device, now, Frame(0x01));
        EXPECT_EQ(!e.ack.empty(), c.ackExpected) << c.fault;
        EXPECT_EQ(!e.block.empty(), c.blockExpected) << c.fault;
        // Garbage still sends three bytes, so only the wrong complement in the first one shows
        // that the acknowledge is spoiled.
        if (std::string(c.fault) == "garbage") {
            EXPECT_NE(e.ack[0], 0xFF);
        }
    }
}

TEST(PryneDevice, BadChecksumAndUnplugFaults)
{
    PryneDeviceConfig config;
    config.faults.badChecksum = true;
    config.faults.unplugAfter = 1;
    auto now = Clock::now();
    PryneDevice device(config, now);
    const Exchange first = Talk(device, now, Frame(0x06));
    ASSERT_EQ(first.block.size(), 5u);
    // With a single data byte a correct checksum would equal it, so any difference proves the
    // fault.
    EXPECT_NE(first.block[4], first.block[3]);
    // The limit of 1 lets the whole first exchange through. The plug is pulled in the second one,
    // between its acknowledge and its data.
    EXPECT_FALSE(device.Unplugged());
    const Exchange second = Talk(device, now, Frame(0x01));
    EXPECT_EQ(second.ack.size(), 3u); // the acknowledge still went out
    EXPECT_TRUE(second.block.empty());
    EXPECT_TRUE(device.Unplugged());
}

TEST(PryneFaults, ParsesTheFaultOption)
{
    PryneFaults faults;
    uint8_t status = 0;
    std::string error;
    // The status is read as hexadecimal, so 21 means 0x21 and not 21. The later 1FF is refused
    // because it does not fit in one byte.
    EXPECT_TRUE(faults.Apply("status:21", status, error));
    EXPECT_EQ(status, 0x21);
    EXPECT_TRUE(faults.Apply("slow:5", status, error));
    EXPECT_EQ(faults.slowLineMs, 5);
    EXPECT_FALSE(faults.Apply("status:1FF", status, error));
    EXPECT_FALSE(faults.Apply("sparks", status, error));
    // The message for an unknown name has to list the valid faults, and this one stands for the
    // list.
    EXPECT_NE(error.find("bad-checksum"), std::string::npos);
}

} // namespace
