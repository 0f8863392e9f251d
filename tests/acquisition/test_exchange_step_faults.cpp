// Every step of every exchange with a simulated meter, faulted every way: dropped, corrupted,
// late, disconnected. Each row runs through the real switchboard, meters, connections and (for
// the steps of a measurement) the acquisition engine, and checks what the user would see: the
// specified message or none, no wait beyond its bound, a run that ends, a report that saves and
// reads back with its readings corrected, and the meter found again once the fault is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineLoopHost.h"
#include "acquisition/EngineStandardRules.h"
#include "core/ConnectionErrors.h"
#include "meters/MeterHost.h"
#include "meters/PryneRecords.h"
#include "meters/SwitchBoard.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/Messages.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/WindowRegistry.h"
#include "sim/ExchangeFaults.h"
#include "sim/PrynePtyDevice.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"
#include "sim/SimulatedUsbBackend.h"

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Link { Ozzel, PryneRs232, PryneUsb };

struct Row {
    Link link;
    std::string step;
    StepFaultKind kind;
};

std::string LinkName(Link link)
{
    return link == Link::Ozzel ? "ozzel" : link == Link::PryneRs232 ? "rs232" : "usb";
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows;
    const StepFaultKind kinds[] = {StepFaultKind::Drop, StepFaultKind::Corrupt, StepFaultKind::Late,
                                   StepFaultKind::Disconnect};
    for (const std::string& step : OzzelSteps())
        for (StepFaultKind kind : kinds)
            rows.push_back({Link::Ozzel, step, kind});
    for (Link link : {Link::PryneRs232, Link::PryneUsb})
        for (const std::string& step : PryneSteps())
            for (StepFaultKind kind : kinds)
                rows.push_back({link, step, kind});
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = LinkName(info.param.link) + "_" + info.param.step + "_" + StepFaultKindName(info.param.kind);
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// What a step belongs to: finding the meter, a measurement of a run, an idle status poll, a
// configuration write or an RS232-setting write from the meter window.
enum class Phase { Identify, Run, Poll, Config, UartWrite };

Phase PhaseOf(const std::string& step)
{
    if (step == "ozzel-identify" || StartsWith(step, "pryne-hello") || StartsWith(step, "pryne-info") ||
        StartsWith(step, "pryne-uart-read"))
        return Phase::Identify;
    if (StartsWith(step, "pryne-status"))
        return Phase::Poll;
    if (StartsWith(step, "pryne-config"))
        return Phase::Config;
    if (StartsWith(step, "pryne-uart-write"))
        return Phase::UartWrite;
    return Phase::Run;
}

// The protocol of the run rows: blank, two samples, blank. On an Ozzel meter the blanks are
// zeros ("ZR") and only the samples send "TMR"; on a multi-frequency meter all four measure.
constexpr float kPeriodMs = 300.0f;

// Which occurrence of a run step the fault hits: after a blank and a sample were recorded, so
// that the report has earlier readings to keep (a zero fault hits the first blank).
int64_t RunOccurrence(const Row& row)
{
    if (row.step == "ozzel-zero")
        return 1;
    if (row.link == Link::Ozzel)
        return 2; // the second sample
    return 3;     // blank, sample, then the second sample
}

// A fault the program never notices: the meter's answer to a step nobody waits for.
bool Unnoticed(const Row& row)
{
    if (row.kind == StepFaultKind::Disconnect)
        return false;
    return row.step == "ozzel-zero" || row.step == "pryne-measure-answer";
}

const std::set<std::u16string>& AllowedCaptions()
{
    static const std::set<std::u16string> captions = {u"HARDWARE ERROR", u"ACQUISITION ERROR!"};
    return captions;
}

bool SpecifiedRunText(const std::u16string& text)
{
    for (int code = 0; code <= 60; ++code)
        if (text == ConnectionErrorText(code))
            return true;
    return text == u"Connection to the meter has been lost. Please check all connections, and repeat scan (F5)" ||
           text == u"The connected devices are being scanned. Please try again when the scan is complete." ||
           text.rfind(u"The meter has failed to respond to the last measurement request.\nMake sure that the sensor "
                      u"is still connected to the PC. Last reported status: ",
                      0) == 0;
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class ExchangeStepFault : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        const Row& row = GetParam();
        StepFault fault;
        fault.step = row.step;
        fault.kind = row.kind;
        fault.occurrence = PhaseOf(row.step) == Phase::Run ? RunOccurrence(row) : 1;

        SimulatedMetersConfig config;
        config.ozzelCount = row.link == Link::Ozzel ? 1 : 0;
        config.ozzel.periodSeconds = 1;
        config.ozzel.measureMs = 50;
        config.ozzel.signal = *SignalSpec::Parse("noise:0.0004:0.00002:7", error);
        if (row.link == Link::Ozzel)
            config.ozzel.steps.Add(fault);
        sims = SimulatedMeters::Start(config, &error);
        ASSERT_TRUE(sims) << error;
        SearchOptions search;
        if (row.link != Link::Ozzel) {
            PryneSimulationConfig pryne;
            pryne.rs232Count = row.link == Link::PryneRs232 ? 1 : 0;
            pryne.usbCount = row.link == Link::PryneUsb ? 1 : 0;
            pryne.device.measureMs = 30;
            pryne.device.processingMs = 5;
            pryne.device.signal = config.ozzel.signal;
            pryne.device.steps.Add(fault);
            ASSERT_TRUE(StartPryneSimulation(*sims, pryne, &error)) << error;
            board.SetUsbBackend(sims->usbBackend);
            search.rs232Kind = 1;
            search.searchRs232 = row.link == Link::PryneRs232;
            search.searchUsb = row.link == Link::PryneUsb;
        } else {
            search.searchUsb = false;
        }
        board.SetSearchOptions(search);
        host.SetDialogs(&dialogs);
        dialogs.SetMessageHandler([](const ScriptedDialogs::Shown&) { return IDOK; });
        dialogs.SetPromptHandler([](NextMeasPrompt& prompt) {
            prompt.idText = u"Core";
            prompt.result = kPromptNext;
        });
        ASSERT_TRUE(host.Start());
    }

    void TearDown() override
    {
        viewHost.Detach();
        host.Stop();
        board.ExitInstance();
    }

    // How often the simulated meter went through `step` so far.
    int64_t Seen(const std::string& step)
    {
        int64_t seen = 0;
        if (GetParam().link == Link::Ozzel) {
            // The pty device's model is its own; its counts show in what it did.
            return -1;
        }
        if (GetParam().link == Link::PryneRs232)
            sims->pryne->rs232[0]->WithDevice([&](PryneDevice& d) { seen = d.Config().steps.Seen(step); });
        else
            for (UsbDeviceKey key : sims->pryne->usb->Plugged())
                sims->pryne->usb->WithDevice(key, [&](PryneDevice& d) { seen = d.Config().steps.Seen(step); });
        return seen;
    }

    // A search, bounded by its countdown (40 ticks of 300 ms) and the identification that ends
    // it; the number of meters it found.
    size_t Search()
    {
        const auto start = Clock::now();
        EXPECT_TRUE(host.FindMeters());
        EXPECT_TRUE(loop.RunUntil([&] { return host.SearchFinished(); }, 40s));
        EXPECT_LT(Clock::now() - start, 25s) << "a search waits no longer than its countdown";
        return board.Snapshot().meters.size();
    }

    // The meter is back (a disconnected one is plugged in again) and the next search finds it
    // identified, under its own id.
    void ExpectFoundAgain()
    {
        const Row& row = GetParam();
        if (row.kind == StepFaultKind::Disconnect) {
            // Plugged in again 2 s after it went.
            EXPECT_TRUE(loop.RunUntil(
                [&] {
                    if (row.link == Link::PryneUsb)
                        return sims->pryne->usb->Plugged().size() == 1;
                    std::error_code ec;
                    return std::filesystem::exists(sims->PortDirectory() + "/COM1", ec);
                },
                10s));
        }
        if (row.kind == StepFaultKind::Late) {
            // The fault is over once its late answer has come (the simulators send it at most
            // 30 s after its command, and an Ozzel meter is busy until then).
            loop.RunUntil([] { return false; }, row.link == Link::Ozzel ? 2s : 0s);
        }
        if (row.link == Link::PryneUsb) {
            // A read the fault left pending ends by its own time-out (at most the data stage's
            // 1.5 x 450 + 200 ms) before a new search opens the device again.
            loop.RunUntil([] { return false; }, 1500ms);
        }
        const size_t found = Search();
        // A USB meter reported after the countdown ended joins the list all the same.
        if (found == 0 && row.link == Link::PryneUsb)
            loop.RunUntil([&] { return board.Snapshot().meters.size() == 1; }, 5s);
        // The simulated bus does not tell one open handle of a device from another, so on a
        // loaded machine a read the fault left pending can still take the first new search's
        // answers; a search after it finds the meter.
        for (int again = 0; again < 3 && board.Snapshot().meters.empty() && row.link == Link::PryneUsb; ++again)
            Search();
        ASSERT_EQ(board.Snapshot().meters.size(), 1u) << "the meter is found again once the fault is gone";
        const structMeterInfo meter = board.Snapshot().meters[0];
        EXPECT_EQ(meter.status, 0);
        if (row.link != Link::Ozzel) {
            EXPECT_EQ(meter.meterId, 1207) << "identified by its true serial number";
        }
    }

    void RunProtocol()
    {
        const Row& row = GetParam();
        ASSERT_EQ(Search(), 1u);
        ASSERT_TRUE(loop.RunUntil([&] { return board.Snapshot().meters[0].owner == 0; }, 10s));
        physicalQuantity = 1;
        doc.reportFamily = 1;
        doc.sensorKind = 2;
        doc.meterName = u"Simulated";
        doc.storedMeterIndex = 0;
        doc.driftCorrection = 1;
        doc.cycles = 1;
        doc.protocol = {structCommand{100, 1, kPeriodMs, 0}, structCommand{200, 2, kPeriodMs, 0},
                        structCommand{100, 1, kPeriodMs, 0}};
        engine.SetRules(&rules);
        viewHost.Attach(engine);
        engine.OnFirstShow();
        ASSERT_TRUE(loop.RunUntil([&] { return engine.State().meterIndex == 0; }, 10s));

        const auto start = Clock::now();
        viewHost.Call([&] { engine.StartMeasurement(); });
        // Four readings and, at most, one reply time-out of 2 x (1.5 x period + 1000) ms; a
        // generous margin for a loaded machine.
        ASSERT_TRUE(loop.RunUntil(
            [&] { return !engine.State().runActive && engine.State().sequencer.engineState == kEngineIdle; }, 60s))
            << "the run ends";
        EXPECT_LT(Clock::now() - start, 30s) << "no wait beyond the reply time-out";

        const bool noticed = !Unnoticed(row);
        std::vector<ScriptedDialogs::Shown> messages = dialogs.shown();
        std::string told;
        for (const auto& shown : messages)
            told += Narrow(shown.caption) + ": " + Narrow(shown.text) + "\n";
        // The message that tells the user of the fault; the corrections of a cycle cut short
        // before its closing blank may add their own drift notice, before it (a reply time-out
        // corrects first) or after it.
        const auto fault = std::find_if(messages.begin(), messages.end(), [](const ScriptedDialogs::Shown& m) {
            return m.caption != u"DRIFT CORRECTION ERROR!";
        });
        if (noticed) {
            ASSERT_GE(messages.size(), 1u) << "the user is told";
            ASSERT_LE(messages.size(), 2u) << told;
            ASSERT_NE(fault, messages.end()) << told;
            EXPECT_TRUE(AllowedCaptions().count(fault->caption)) << Narrow(fault->caption);
            EXPECT_TRUE(SpecifiedRunText(fault->text)) << Narrow(fault->text);
            for (const auto& shown : messages)
                if (&shown != &*fault) {
                    EXPECT_EQ(shown.caption, u"DRIFT CORRECTION ERROR!") << told;
                }
        } else {
            for (const auto& shown : messages)
                ADD_FAILURE() << "unexpected message: " << Narrow(shown.caption) << ": " << Narrow(shown.text);
        }

        // Saved and read back: the readings before the fault, each corrected under its final
        // name; a reading the fault spoiled is not among them.
        // A zero fault hits the first blank: its sample is the first to fail.
        const int64_t samples = !noticed ? 2 : row.step == "ozzel-zero" ? 0 : 1;
        // A reply time-out leaves the cycle's most recent reading out of the corrections, under
        // its temporary name; every other end corrects them all.
        const bool timedOut = fault != messages.end() && fault->caption == u"ACQUISITION ERROR!";
        char dir[] = "/tmp/corvane-stepfault-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string path = std::string(dir) + "/run.rpx";
        ASSERT_TRUE(doc.SaveReport(path, dialogs)) << "the report saves";
        CCorvaneDoc reread;
        const ReportReadResult read = LoadReport(path, reread);
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(read.ok());
        if (row.kind == StepFaultKind::Disconnect && row.step == "pryne-measure-answer") {
            EXPECT_GE(reread.store.Count(), 1); // gone after the reading: the last one may count
        } else {
            EXPECT_EQ(reread.store.Count(), samples);
        }
        const std::vector<int64_t> ids = reread.store.Ids();
        for (int64_t id : ids) {
            const CMeasurement m = *reread.store.Lookup(id);
            if (!(timedOut && id == ids.back())) {
                EXPECT_EQ(m.sampleId.find(u"Temp~"), std::u16string::npos) << Narrow(m.sampleId);
            }
            EXPECT_TRUE(m.isValid);
            EXPECT_GT(m.value.ToDouble(), 1e-5) << "a susceptibility near the signal's";
            EXPECT_LT(m.value.ToDouble(), 1e-3);
        }
        viewHost.Detach();
    }

    std::string error;
    std::unique_ptr<SimulatedMeters> sims;
    HeadlessLoop loop;
    WindowRegistry windows{loop};
    CSwitchBoard board{windows};
    MeterHost host{loop, windows, board};
    CCorvaneDoc doc;
    ScriptedDialogs dialogs;
    EngineLoopHost viewHost{loop, windows, board};
    AcquisitionEngine engine{doc, viewHost, dialogs};
    EngineStandardRules rules{doc, engine.State(), dialogs};
};

TEST_P(ExchangeStepFault, IsToldBoundedAndRecovers)
{
    const Row& row = GetParam();
    switch (PhaseOf(row.step)) {
    case Phase::Identify: {
        if (row.link == Link::PryneUsb) {
            // A read the fault left pending ends by its own time-out (at most the data stage's
            // 1.5 x 450 + 200 ms) before a new search opens the device again.
            loop.RunUntil([] { return false; }, 1500ms);
        }
        const size_t found = Search();
        // A meter whose identification the fault spoiled is not listed; one whose hello or
        // RS232-setting answer went wrong still is (neither is required to identify it). A
        // meter that went away may be listed until the switchboard notices.
        const bool required =
            row.step == "ozzel-identify" || (StartsWith(row.step, "pryne-info") && row.step != "pryne-info-answer");
        if (row.kind != StepFaultKind::Disconnect && required) {
            EXPECT_EQ(found, 0u) << "not identified";
        }
        if (row.kind != StepFaultKind::Disconnect && !required) {
            ASSERT_EQ(found, 1u) << "identified all the same";
            EXPECT_EQ(board.Snapshot().meters[0].meterId, 1207);
        }
        if (found == 1 && row.link != Link::Ozzel) {
            EXPECT_EQ(board.Snapshot().meters[0].meterId, 1207) << "never listed under a corrupted serial number";
        }
        ASSERT_NO_FATAL_FAILURE(ExpectFoundAgain());
        break;
    }
    case Phase::Run:
        ASSERT_NO_FATAL_FAILURE(RunProtocol());
        ASSERT_NO_FATAL_FAILURE(ExpectFoundAgain());
        break;
    case Phase::Poll:
        ASSERT_EQ(Search(), 1u);
        // Idle meters are polled every tick: the first poll meets the fault.
        ASSERT_TRUE(loop.RunUntil([&] { return Seen(row.step) >= 1; }, 10s));
        loop.RunUntil([] { return false; }, 2s); // what follows the poll settles
        ASSERT_NO_FATAL_FAILURE(ExpectFoundAgain());
        break;
    case Phase::Config: {
        ASSERT_EQ(Search(), 1u);
        ASSERT_TRUE(loop.RunUntil([&] { return board.Snapshot().meters[0].owner == 0; }, 10s));
        PryneConfiguration record;
        record.serialNumber = u"1207";
        record.technician = u"Table";
        const auto start = Clock::now();
        ASSERT_TRUE(host.WriteConfiguration(1207, record));
        // The result is told, then the program searches again by itself.
        ASSERT_TRUE(loop.RunUntil([&] { return dialogs.Count() >= 1; }, 20s)) << "the result is told";
        EXPECT_LT(Clock::now() - start, 10s) << "a synchronous exchange and its recovery waits";
        EXPECT_EQ(dialogs.Last().caption, u"USB DEVICE CONFIG.");
        EXPECT_EQ(Narrow(dialogs.Last().text),
                  " Device updated, click OK to refresh... There was an error, while trying to set the device "
                  "configuration! ");
        // That search begins once the meters were given a moment.
        EXPECT_TRUE(loop.RunUntil([&] { return host.Searching(); }, 10s));
        EXPECT_TRUE(loop.RunUntil([&] { return host.SearchFinished(); }, 40s));
        ASSERT_NO_FATAL_FAILURE(ExpectFoundAgain());
        break;
    }
    case Phase::UartWrite: {
        ASSERT_EQ(Search(), 1u);
        ASSERT_TRUE(loop.RunUntil([&] { return board.Snapshot().meters[0].owner == 0; }, 10s));
        std::vector<uint32_t> told;
        MeterHost::Observer observer;
        observer.mainFrameMessage = [&](Message& message) { told.push_back(message.id.value); };
        host.SetObserver(observer);
        const auto start = Clock::now();
        ASSERT_TRUE(host.WriteUartSetting(1207, u'C'));
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                for (uint32_t id : told)
                    if (id == Msg(MainFrameMsg::WM_UART_SETTING_WRITTEN).value)
                        return true;
                return false;
            },
            20s))
            << "the meter window is told how the write ended";
        EXPECT_LT(Clock::now() - start, 10s);
        // Released again: a report may reserve it (unless it went away meanwhile).
        if (row.kind != StepFaultKind::Disconnect) {
            EXPECT_TRUE(loop.RunUntil(
                [&] {
                    const BoardSnapshot s = board.Snapshot();
                    return s.meters.size() == 1 && s.meters[0].owner == 0;
                },
                10s));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectFoundAgain());
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExchangeStepFault, ::testing::ValuesIn(AllRows()), RowName);

} // namespace
