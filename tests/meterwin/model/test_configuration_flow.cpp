// A multi-frequency meter that left the factory without a serial number: its window offers the
// configuration page; writing a serial number reports the result, searches again, and the new
// window of the same device offers its RS232 setting instead. Real switchboard, meter and
// connection against the simulated USB device.
#include "meters/MeterHost.h"
#include "meters/SwitchBoard.h"
#include "meterwin/model/QuilletMeterModel.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/WindowRegistry.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"
#include "sim/SimulatedUsbBackend.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace std::chrono_literals;

TEST(ConfigurationFlow, UnknownSerialGetsDeviceSettingThenRs232SettingAfterTheWrite)
{
    SimulatedMetersConfig ozzel;
    ozzel.ozzelCount = 0;
    std::string error;
    auto sims = SimulatedMeters::Start(ozzel, &error);
    ASSERT_NE(sims, nullptr) << error;
    PryneSimulationConfig pryne;
    pryne.usbCount = 1;
    pryne.device.serialNumber = "0000";
    ASSERT_TRUE(StartPryneSimulation(*sims, pryne, &error)) << error;
    // The bus reports the device after a search's first tick, as on a loaded machine, to the
    // first search and to the one after the configuration write.
    sims->pryne->usb->SetArrivalDelay(700ms);

    HeadlessLoop loop;
    WindowRegistry windows(loop);
    CSwitchBoard board(windows);
    board.SetUsbBackend(sims->usbBackend);
    SearchOptions options;
    options.searchRs232 = false;
    board.SetSearchOptions(options);
    ScriptedDialogs dialogs;
    std::map<int64_t, QuilletMeterModel> models; // the meter windows, by meter id
    std::vector<int64_t> configResults;
    {
        MeterHost host(loop, windows, board);
        host.SetDialogs(&dialogs);
        MeterHost::Observer observer;
        observer.meterWindowMessage = [&](int64_t meterId, Message& message) {
            if (message.id == Msg(MeterWindowMsg::WM_SHOW_METER_INFO))
                if (const auto* info = message.payload.Get<structMeterInfo>())
                    models[meterId].ShowInfo(*info);
            if (message.id == Msg(MeterWindowMsg::WM_CLOSE_METER_WINDOW))
                models.erase(meterId);
        };
        observer.mainFrameMessage = [&](Message& message) {
            if (message.id == Msg(MainFrameMsg::WM_CONFIG_RESULT))
                configResults.push_back(message.l);
        };
        host.SetObserver(observer);
        ASSERT_TRUE(host.Start());
        const auto searchFinished = [&] { return loop.RunUntil([&] { return host.SearchFinished(); }, 20s); };
        ASSERT_TRUE(host.FindMeters());
        ASSERT_TRUE(searchFinished());
        ASSERT_TRUE(host.MeterList());
        ASSERT_EQ(host.MeterList()->size(), 1u);
        const int64_t id = host.MeterList()->front().meterId;
        // The window hears the description with the next meter list, and the meter is free
        // once its window is registered.
        ASSERT_TRUE(loop.RunUntil(
            [&] { return models.count(id) == 1 && board.Snapshot().meters.at(0).owner == 0; }, 10s));
        EXPECT_EQ(models[id].Tab(), QuilletMeterModel::ThirdTab::DeviceSetting);

        const DeviceSettingTexts page = DeviceSettingTexts::Fresh(15, 12, 2026);
        PryneConfiguration record;
        record.serialNumber = u"1234";
        record.hardwareVersion = u"1.2.0.0";
        record.technician = u"Ada";
        record.loaderVersion = page.loaderInfo;
        record.model = page.model;
        ASSERT_TRUE(host.WriteConfiguration(id, record));

        ASSERT_TRUE(loop.RunUntil([&] { return !dialogs.shown().empty(); }, 10s));
        EXPECT_EQ(dialogs.shown()[0].text, u" Device updated, click OK to refresh...");
        EXPECT_EQ(dialogs.shown()[0].caption, u"USB DEVICE CONFIG.");
        ASSERT_EQ(configResults.size(), 1u);
        EXPECT_EQ(configResults[0], MeterHost::kConfigWritten);

        // The new search finds the device under its new serial number, in a new window.
        ASSERT_TRUE(loop.RunUntil([&] { return host.Searching(); }, 5s));
        ASSERT_TRUE(searchFinished());
        ASSERT_TRUE(host.MeterList());
        ASSERT_EQ(host.MeterList()->size(), 1u);
        const structMeterInfo found = host.MeterList()->front();
        EXPECT_EQ(found.serialNumber, u"1234");
        ASSERT_TRUE(loop.RunUntil([&] { return models.count(found.meterId) == 1; }, 10s));
        EXPECT_EQ(models[found.meterId].Tab(), QuilletMeterModel::ThirdTab::Rs232Setting);
        EXPECT_EQ(models[found.meterId].Info().technician, u"Ada");
        host.Stop();
    }
    board.ExitInstance();
}

} // namespace
