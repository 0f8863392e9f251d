/*
 * Checks how a COM port number becomes a device path, using fake tty entries in a temporary
 * directory so that the machine's own ports play no part. A private port directory wins over an
 * explicit path, and that over the enumerated devices, which are numbered from 1 by kind and then
 * by number. The fixture sets the roots before each test; the tests then add entries and ask the
 * map.
 */
#include "link/PortMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// A fake /sys/class/tty and /dev: a tty with a `device` entry is real hardware.
class PortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-portmap-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "sys");
        fs::create_directories(root_ / "ports");
        map.SetSystemRoots((root_ / "sys").string(), "/dev");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A uartType below 0 writes no type file; 0 is the kind of slot that enumeration must leave
    // out.
    void AddTty(const std::string& name, bool withDevice, int uartType = -1)
    {
        fs::create_directories(root_ / "sys" / name);
        if (withDevice)
            fs::create_directories(root_ / "sys" / name / "device");
        if (uartType >= 0)
            std::ofstream(root_ / "sys" / name / "type") << uartType << "\n";
    }
    std::string Ports() const { return (root_ / "ports").string(); }

    PortMap map;
    fs::path root_;
};
} // namespace

TEST_F(PortMapTest, RealDevicesAreNumberedSerialThenUsbThenAcm)
{
    // Added out of order on purpose. ttyS2 must precede ttyS10, which a plain text sort would
    // reverse.
    AddTty("ttyACM0", true);
    AddTty("ttyUSB1", true);
    AddTty("ttyUSB0", true);
    AddTty("ttyS10", true, 4);
    AddTty("ttyS2", true, 4);
    AddTty("ttyS3", true, 0); // a UART slot without a chip
    AddTty("ttyS4", false);   // no device behind it
    AddTty("tty1", true);     // a console, not a serial port
    AddTty("ttySX", true);

    EXPECT_EQ(map.EnumerateDevices(),
              (std::vector<std::string>{"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
    EXPECT_EQ(map.PathFor(1), "/dev/ttyS2");
    EXPECT_EQ(map.PathFor(5), "/dev/ttyACM0");
    EXPECT_EQ(map.PathFor(6), std::nullopt);
    EXPECT_EQ(map.PathFor(0), std::nullopt);
}

TEST_F(PortMapTest, AtMostFifteenDevicesGetPortNumbers)
{
    for (int i = 0; i < 20; ++i)
        AddTty("ttyUSB" + std::to_string(i), true);
    const auto devices = map.EnumerateDevices();
    ASSERT_EQ(devices.size(), 15u);
    EXPECT_EQ(devices.back(), "/dev/ttyUSB14");
    EXPECT_EQ(map.PathFor(15), "/dev/ttyUSB14");
    EXPECT_EQ(map.PathFor(16), std::nullopt);
}

TEST_F(PortMapTest, PortDirectoryComesFirstThenExplicitThenDevices)
{
    AddTty("ttyS0", true, 4);
    AddTty("ttyS1", true, 4);
    AddTty("ttyS2", true, 4);
    fs::create_symlink("/dev/pts/7", fs::path(Ports()) / "COM1"); // dangling links still count
    map.SetPortDirectory(Ports());
    map.SetExplicit(1, "/dev/ignored");
    map.SetExplicit(2, "/dev/ttyExplicit");

    EXPECT_EQ(map.PathFor(1), (fs::path(Ports()) / "COM1").string());
    EXPECT_EQ(map.PathFor(2), "/dev/ttyExplicit");
    // ttyS2 keeps number 3, its place among the devices, although ports 1 and 2 are taken by other
    // sources.
    EXPECT_EQ(map.PathFor(3), "/dev/ttyS2");

    map.SetEnumerateDevices(false);
    EXPECT_EQ(map.PathFor(3), std::nullopt);
    EXPECT_EQ(map.PathFor(1), (fs::path(Ports()) / "COM1").string());
}

TEST(ComDeviceName, PortsFromTenUpUseTheDeviceNamespaceForm)
{
    EXPECT_EQ(ComDeviceName(1), "COM1");
    EXPECT_EQ(ComDeviceName(9), "COM9");
    EXPECT_EQ(ComDeviceName(10), "\\\\.\\COM10");
    EXPECT_EQ(PortDirectoryEntry(10), "COM10");
}
