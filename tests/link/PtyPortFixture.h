#pragma once
// A simulated device on a real pty, reachable by the program as COM kPort through a private
// port directory (real serial devices of the machine stay out of the tests).
#include "link/PortMap.h"
#include "sim/PtyTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class PtyPortFixture : public ::testing::Test {
protected:
    static constexpr unsigned kPort = 3;

    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-ports-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        portDir_ = pattern;
        PortMap::Process().SetPortDirectory(portDir_);
        PortMap::Process().SetEnumerateDevices(false);
        device = AddDevice(kPort);
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override
    {
        device.reset();
        PortMap::Process().SetPortDirectory("");
        std::error_code ec;
        std::filesystem::remove_all(portDir_, ec);
    }

    std::unique_ptr<PtyTransport> AddDevice(unsigned port)
    {
        std::string error;
        auto pty = PtyTransport::Create(&error);
        EXPECT_NE(pty, nullptr) << error;
        if (pty) {
            EXPECT_TRUE(pty->LinkAs(portDir_, port, &error)) << error;
        }
        return pty;
    }

    const std::string& PortDir() const { return portDir_; }

    std::unique_ptr<PtyTransport> device;

private:
    std::string portDir_;
};
