// Meters on lines that behave like serial lines: the simulated devices sit on ptys that carry
// every byte at the rate and format the program set on its port (and hear nothing from a port
// set to another rate or stop bits), and answer after the time their commands really take. Each
// case runs the real switchboard, meters and connections through a search and the jobs a user
// starts.
#include "MeterTestRig.h"

#include "core/Great.h"
#include "meters/PryneRecords.h"
#include "sim/PacedLine.h"
#include "sim/PrynePtyDevice.h"
#include "sim/PryneSimulation.h"
#include "sim/PtyTransport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace std::chrono_literals;

enum class Device { Ozzel1s, Ozzel10s, Pryne };

struct PacedLineCase {
    const char* name;
    Device device;
    char pryneSetting;  // the multi-frequency device's own RS232 setting
    bool savedSettings; // the switchboard knows the port as 1200 baud, 8N2
    bool found;
};

const PacedLineCase kCases[] = {
    {"Ozzel1s_1200_7N2", Device::Ozzel1s, 0, false, true},
    {"Ozzel10s_1200_7N2", Device::Ozzel10s, 0, false, true},
    {"PryneC_9600_8N2", Device::Pryne, 'C', false, true},
    {"PryneB_1200_8N2_SavedSettings", Device::Pryne, 'B', true, true},
    {"PryneB_WithoutSavedSettings", Device::Pryne, 'B', false, false},
};

constexpr int64_t kPryneId = 815; // from the device's serial number
constexpr double kSignalSi = 0.00123;

// A window that keeps what the meters send it, payloads included.
struct Inbox {
    std::vector<ReceivedMessage> messages;
    std::vector<PryneUartSetting> uart; // with the 0x8054 / 0x8055 that carried them
};

class PacedLines : public ::testing::TestWithParam<PacedLineCase>
{
protected:
    void SetUp() override
    {
        const PacedLineCase& c = GetParam();
        SimulatedMetersConfig ozzel;
        ozzel.pacedLines = true;
        if (c.device != Device::Pryne) {
            ozzel.ozzelCount = 1;
            ozzel.ozzel.periodSeconds = c.device == Device::Ozzel10s ? 10 : 1;
            // The 10 s position answers sooner than it would, or the identification (which
            // waits 2 s) could never hear it.
            ozzel.ozzel.measureMs = c.device == Device::Ozzel10s ? 1200 : 1000;
        } else {
            ozzel.ozzelCount = 0;
        }
        std::string error;
        rig.sims.reset(); // the rig's own, unpaced ones give the port directory back first
        rig.sims = SimulatedMeters::Start(ozzel, &error);
        ASSERT_NE(rig.sims, nullptr) << error;

        SearchOptions options = MeterTestRig::RigOptions();
        if (c.device == Device::Pryne) {
            PryneSimulationConfig pryne;
            pryne.rs232Count = 1;
            pryne.pacedLines = true;
            pryne.device.serialNumber = "0815";
            pryne.device.rs232Setting = c.pryneSetting;
            ASSERT_TRUE(StartPryneSimulation(*rig.sims, pryne, &error)) << error;
            options.rs232Kind = 1;
        }
        rig.board.SetSearchOptions(options);
        if (c.savedSettings) {
            structMeterInfo saved;
            saved.link = 0;
            saved.status = 0;
            saved.port = 1;
            saved.baudMask = 0x40;
            saved.dataBitsMask = 8;
            saved.parityMask = 0x100;
            saved.stopBitsMask = 4;
            rig.board.SetSavedPortSettings({saved});
        }
        view = rig.AddView(&viewInbox);
        window = rig.windows.Register([this](Message& message) {
            ReceivedMessage m;
            m.id = message.id.value;
            m.w = message.w;
            m.l = message.l;
            if (auto setting = message.payload.Take<PryneUartSetting>())
                inbox.uart.push_back(*setting);
            inbox.messages.push_back(std::move(m));
            return int64_t{0};
        });
    }

    PrynePtyDevice& Pryne() { return *rig.sims->pryne->rs232.at(0); }

    // One measuring job through the switchboard; its reply.
    const ReceivedMessage* Measure(int64_t command, int64_t durationMs)
    {
        viewInbox.clear();
        rig.Post(SwitchboardMsg::WM_SB_MEASURE, 0, 0, Payload(rig.NewRequest(view, command, durationMs)));
        return rig.WaitFor(viewInbox, static_cast<uint32_t>(ReportViewMsg::WM_METER_REPLY), 30s);
    }

    // An RS232-setting read or write for the meter; the setting it answered, 0 when none.
    char16_t Uart(bool write, char setting)
    {
        inbox.uart.clear();
        inbox.messages.clear();
        const auto id = write ? MainFrameMsg::WM_UART_SETTING_WRITTEN : MainFrameMsg::WM_UART_SETTING_READ;
        if (write)
            rig.Post(SwitchboardMsg::WM_SB_WRITE_UART, MakeIdCodeWord(kPryneId, setting), window.Word());
        else
            rig.Post(SwitchboardMsg::WM_SB_READ_UART, kPryneId, window.Word());
        const ReceivedMessage* answer = rig.WaitFor(inbox.messages, static_cast<uint32_t>(id), 30s);
        // The meter's window asked, so it lets the meter go again.
        rig.Post(SwitchboardMsg::WM_SB_RELEASE_BY_ID, kPryneId, 0);
        EXPECT_TRUE(rig.WaitReleased());
        if (!answer || inbox.uart.empty())
            return 0;
        EXPECT_EQ(answer->w, kPryneId);
        return inbox.uart.back().setting;
    }

    void RunOzzel(const PacedLineCase& c)
    {
        const BoardSnapshot snapshot = rig.board.Snapshot();
        ASSERT_EQ(snapshot.meters.size(), 1u);
        EXPECT_EQ(snapshot.meters[0].family, 1);
        EXPECT_EQ(snapshot.meters[0].status, 0);
        EXPECT_EQ(snapshot.meters[0].port, 1);
        ASSERT_TRUE(rig.WaitReleased());

        // A reading at the meter's period: the 10 s position sends one more digit.
        const int64_t period = c.device == Device::Ozzel10s ? 10000 : 1000;
        const ReceivedMessage* reading = Measure(1, period);
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->w & 0xFFFF, 0);
        ASSERT_NE(reading->request, nullptr);
        ASSERT_EQ(reading->request->measurements.size(), 1u);
        EXPECT_NEAR(reading->request->measurements[0].rawValue.ToDouble(), kSignalSi, 1e-9);

        if (c.device == Device::Ozzel1s) {
            const ReceivedMessage* zero = Measure(100, period);
            ASSERT_NE(zero, nullptr);
            EXPECT_EQ(zero->w & 0xFFFF, 0);
            ASSERT_NE(zero->request, nullptr);
            EXPECT_EQ(zero->request->measurements.size(), 1u);
            EXPECT_EQ(rig.sims->Ozzel(0).ZerosReceived(), 1u);
        }
    }

    void RunPryne(const PacedLineCase& c)
    {
        const BoardSnapshot snapshot = rig.board.Snapshot();
        ASSERT_EQ(snapshot.meters.size(), 1u);
        const structMeterInfo& meter = snapshot.meters[0];
        // Identified by the serial number of its device information, which it read in full.
        EXPECT_EQ(meter.family, 2);
        EXPECT_EQ(meter.link, 0);
        EXPECT_EQ(meter.port, 1);
        EXPECT_EQ(meter.meterId, kPryneId);
        EXPECT_EQ(meter.baudMask, c.savedSettings ? 0x40u : 0x800u);
        EXPECT_EQ(meter.model, u"MF-2 simulated");
        EXPECT_EQ(meter.softwareVersion, u"3.1.0"); // the last of the six blocks
        ASSERT_TRUE(rig.WaitReleased());
        // The test's window is the meter's own window: only its holder (or the main frame)
        // may let the meter go after an RS232-setting request.
        rig.Post(SwitchboardMsg::WM_SB_METER_WINDOW, window.Word(), kPryneId);
        ASSERT_TRUE(rig.WaitReleased());

        const ReceivedMessage* reading = Measure(1, 100);
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->w, MakeIdCodeWord(kPryneId, 0));
        ASSERT_NE(reading->request, nullptr);
        EXPECT_EQ(reading->request->measurements.size(), 1u);

        EXPECT_EQ(Uart(false, 0), static_cast<char16_t>(c.pryneSetting));
        // Written as it is, so that the line stays in the format of this case.
        EXPECT_EQ(Uart(true, c.pryneSetting), static_cast<char16_t>(c.pryneSetting));

        auto record = std::make_unique<PryneConfiguration>();
        record->window = window;
        record->serialNumber = u"0815";
        record->hardwareVersion = u"2.0";
        record->loaderVersion = u"1.1";
        record->technician = u"Paced line";
        rig.mainInbox.clear();
        rig.Post(SwitchboardMsg::WM_SB_WRITE_CONFIG, kPryneId, 0, Payload(std::move(record)));
        const ReceivedMessage* written =
            rig.WaitFor(rig.mainInbox, static_cast<uint32_t>(MainFrameMsg::WM_CONFIG_RESULT), 30s);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->l, 20);

        Pryne().WithDevice([&](PryneDevice& device) {
            EXPECT_EQ(device.Config().technician, "Paced line");
            EXPECT_EQ(device.Config().rs232Setting, c.pryneSetting);
            // Every data block the device sent was answered by the program in full.
            EXPECT_EQ(device.HostAnswers(), device.DataBlocksSent());
            EXPECT_EQ(device.HostComplaints(), 0u);
        });
    }

    MeterTestRig rig{0};
    std::vector<ReceivedMessage> viewInbox;
    WindowHandle view;
    Inbox inbox;
    WindowHandle window;
};

TEST_P(PacedLines, SearchAndJobs)
{
    const PacedLineCase& c = GetParam();
    ASSERT_TRUE(rig.Search(60s)); // the search ends, found or not
    if (!c.found) {
        EXPECT_TRUE(rig.board.Snapshot().meters.empty());
        // The device heard the program's bytes only as noise at the wrong rate.
        Pryne().WithDevice([](PryneDevice& device) { EXPECT_EQ(device.FramesReceived(), 0u); });
        EXPECT_GT(Pryne().Transport().Line()->DroppedFromProgram(), 0u);
        return;
    }
    if (c.device == Device::Pryne)
        RunPryne(c);
    else
        RunOzzel(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacedLines, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PacedLineCase>& info) { return info.param.name; });

} // namespace
