// The libusb backend on this machine, which has no meter attached.
#include "link/LibusbBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The counters are atomic because the backend can report from a thread of its own while the test
// body reads them.
struct CountingListener : UsbDeviceListener {
    std::atomic<int> arrivals{0};
    std::atomic<int> removals{0};
    bool OnDeviceArrived(const UsbDeviceDescription&) override
    {
        ++arrivals;
        return false;
    }
    void OnDeviceRemoved(UsbDeviceKey) override { ++removals; }
};

TEST(LibusbBackend, InitialisesAndFindsNoMeter)
{
    LibusbBackend backend;
    ASSERT_EQ(backend.InitStatus(), UsbStatus::Ok);
    EXPECT_EQ(backend.Name(), "libusb");
    EXPECT_TRUE(backend.Enumerate(0x5C3E, 0x0701).empty());
}

TEST(LibusbBackend, WatchReportsNothingAndStopsCleanly)
{
    LibusbBackend backend;
    ASSERT_EQ(backend.InitStatus(), UsbStatus::Ok);
    CountingListener listener;
    EXPECT_EQ(backend.Watch(0x5C3E, 0x0701, listener), UsbStatus::Ok);
    // The pause gives a false arrival time to reach the listener. The count is read after Unwatch,
    // so the whole watch period is covered.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    backend.Unwatch();
    EXPECT_EQ(listener.arrivals, 0);
    // Watching again after an Unwatch works as the first time.
    EXPECT_EQ(backend.Watch(0x5C3E, 0x0701, listener), UsbStatus::Ok);
}

TEST(LibusbBackend, PollingWatchStartsAndStopsPromptly)
{
    // Polling is forced so that the timing below exercises the poller even where libusb offers
    // hotplug.
    LibusbBackend backend(LibusbBackend::Discovery::Polling);
    ASSERT_EQ(backend.InitStatus(), UsbStatus::Ok);
    EXPECT_FALSE(backend.UsesHotplug());
    CountingListener listener;
    EXPECT_EQ(backend.Watch(0x5C3E, 0x0701, listener), UsbStatus::Ok);
    // Lets the poller get through its first round and into its pause, so that Unwatch meets it
    // asleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    backend.Unwatch(); // the poller sleeps a second between rounds: the stop must cut it short
    // A stop that waited out the one-second pause would need roughly 950 ms more here, well over
    // the 500 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(listener.arrivals, 0);
}

TEST(LibusbBackend, UnknownKeysAreNoDevice)
{
    LibusbBackend backend;
    uint8_t byte = 0;
    // Starts at 99 so that the final check proves the refused transfer itself wrote the zero.
    size_t moved = 99;
    UsbPipe in, out;
    EXPECT_EQ(backend.Open(12345), UsbStatus::NoDevice);
    EXPECT_EQ(backend.FindBulkPipes(12345, in, out), UsbStatus::NoDevice);
    EXPECT_EQ(backend.BulkTransfer(12345, in, &byte, 1, moved, 10, nullptr), UsbStatus::NoDevice);
    EXPECT_EQ(moved, 0u);
}

} // namespace
