// Simulated multi-frequency meters beside the Ozzel ones: their COM numbers, the USB bus and
// corvane-sim's options for them.
#include "sim/PryneSimulation.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Starts meters with `count` Ozzel ones and no port map. A failed start is recorded here without
// ending the test and null is returned, so callers assert on the pointer before using it.
std::unique_ptr<SimulatedMeters> OzzelMeters(int count)
{
    SimulatedMetersConfig config;
    config.ozzelCount = count;
    config.pointPortMap = false;
    std::string error;
    auto meters = SimulatedMeters::Start(config, &error);
    EXPECT_NE(meters, nullptr) << error;
    return meters;
}

TEST(PryneSimulation, TakesTheComNumbersAfterTheOzzelMetersAndPlugsUsb)
{
    auto meters = OzzelMeters(1);
    ASSERT_NE(meters, nullptr);
    PryneSimulationConfig config;
    config.rs232Count = 2;
    config.usbCount = 1;
    std::string error;
    ASSERT_TRUE(StartPryneSimulation(*meters, config, &error)) << error;
    const auto lines = PryneSimulationListing(*meters);
    ASSERT_EQ(lines.size(), 3u);
    // `rfind(prefix, 0) == 0` means "starts with": the path after the slash differs from run to
    // run. The one Ozzel meter leaves COM2 as the first number for the pair.
    EXPECT_EQ(lines[0].rfind("COM2\tpryne\t/", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("COM3\tpryne\t/", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "USB\tpryne\tserial 1207");
    EXPECT_TRUE(std::filesystem::exists(meters->PortDirectory() + "/COM3"));
    ASSERT_NE(meters->usbBackend, nullptr);
    EXPECT_EQ(meters->usbBackend->Enumerate(0x5C3E, 0x0701).size(), 1u);
}

TEST(PryneSimulation, RefusesMoreThanFifteenPorts)
{
    auto meters = OzzelMeters(14);
    ASSERT_NE(meters, nullptr);
    PryneSimulationConfig config;
    // 14 Ozzel ports plus 2 make 16, one over the limit that the message must name.
    config.rs232Count = 2;
    std::string error;
    EXPECT_FALSE(StartPryneSimulation(*meters, config, &error));
    EXPECT_NE(error.find("15"), std::string::npos);
}

TEST(PryneSimulation, ParsesItsOptions)
{
    struct Case {
        const char* option;
        const char* value;
        // 1 means the option was taken, -1 that its value was refused with a reason in `error`,
        // and 0 that the option belongs to someone else, which leaves `error` empty.
        int answer;
    } cases[] = {
        {"--pryne-rs232", "3", 1},      {"--pryne-rs232", "16", -1},   {"--pryne-serial", "0000", 1},
        {"--pryne-fault", "status:21", 1}, {"--pryne-fault", "sparks", -1}, {"--pryne-uart", "B", 1},
        {"--pryne-uart", "D", -1},      {"--pryne-measure-ms", "50", 1}, {"--ozzel", "2", 0},
    };
    // The cases share one config, so a refused value must leave an earlier one alone: "16" after
    // "3" still gives 3, and 'D' after 'B' still gives 'B'.
    PryneSimulationConfig config;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(ParsePryneSimOption(c.option, c.value, config, error), c.answer) << c.option << " " << c.value;
        EXPECT_EQ(error.empty(), c.answer != -1) << c.option;
    }
    EXPECT_EQ(config.rs232Count, 3);
    EXPECT_EQ(config.device.serialNumber, "0000");
    // The digits after "status:" are read as hexadecimal, so "21" becomes 33 and not 21.
    EXPECT_EQ(config.device.status, 0x21);
    EXPECT_EQ(config.device.rs232Setting, 'B');
    EXPECT_EQ(config.device.measureMs, 50);
}

} // namespace
