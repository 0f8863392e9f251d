#pragma once
// Test doubles for the engine's flow: a host that plays the switchboard (it keeps what the
// engine posts and lets a test answer the outstanding request), and simple rules that count
// what the engine asks of them.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineHost.h"
#include "acquisition/EngineRules.h"
#include "acquisition/EngineStandardRules.h"
#include "core/MeterInfo.h"
#include "meters/MeasureRequest.h"
#include "report/CorvaneDoc.h"
#include "runtime/Message.h"
#include "runtime/ScriptedDialogs.h"

class FakeSwitchboard : public EngineHost {
public:
    WindowHandle ViewWindow() const override { return WindowHandle::FromWord(77); }
    bool PostToSwitchboard(Message message) override
    {
        posted.push_back(std::move(message));
        return true;
    }
    bool PostToView(Message message) override
    {
        toView.push_back(std::move(message));
        return true;
    }
    void StartTimer(int id, int64_t periodMs) override
    {
        timers[id] = periodMs;
        timerStarts.emplace_back(id, periodMs);
    }
    void KillTimer(int id) override { timers.erase(id); }
    void Repaint(RepaintArea) override { ++repaints; }
    void BringToFront() override { ++fronts; }
    bool HasSwitchboard() const override { return hasBoard; }
    bool IsMeterUsable(int64_t) const override { return usable; }
    bool WaitMeterSettled(int64_t) override
    {
        ++settledCalls;
        return true;
    }

    // Ids of the messages posted to the switchboard, in order.
    std::vector<uint32_t> PostedIds() const
    {
        std::vector<uint32_t> ids;
        for (const Message& m : posted)
            ids.push_back(m.id.value);
        return ids;
    }
    // The request of the last measure or delay message, taken out of it.
    std::unique_ptr<MeasureRequest> TakeRequest()
    {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
            if (it->id == Msg(SwitchboardMsg::WM_SB_MEASURE) || it->id == Msg(SwitchboardMsg::WM_SB_DELAY)) {
                lastRequestMsg = it->id.value;
                return it->payload.Take<MeasureRequest>();
            }
        }
        return nullptr;
    }
    // Answers the outstanding request as a meter would: one reading of `raw` (none for a delay).
    void Reply(AcquisitionEngine& engine, double raw, int64_t status = 0, int64_t result = -1)
    {
        std::unique_ptr<MeasureRequest> request = TakeRequest();
        if (request) {
            lastCommand = request->command;
            if (request->command != MeasureRequest::kDelay) {
                CMeasurement reading;
                reading.SetRawValue(CGreat(raw), 1, 0, 0);
                reading.protocolCode = request->command;
                request->measurements.push_back(reading);
            }
            request->result = result;
        }
        engine.OnMeterReply(status, std::move(request));
    }
    bool HasOutstandingRequest() const
    {
        for (const Message& m : posted)
            if ((m.id == Msg(SwitchboardMsg::WM_SB_MEASURE) || m.id == Msg(SwitchboardMsg::WM_SB_DELAY)) &&
                m.payload.HasValue())
                return true;
        return false;
    }

    std::vector<Message> posted;
    std::vector<Message> toView;
    std::map<int, int64_t> timers;
    std::vector<std::pair<int, int64_t>> timerStarts;
    bool usable = true;
    bool hasBoard = true;
    int settledCalls = 0;
    int repaints = 0;
    int fronts = 0;
    int64_t lastCommand = 0;
    uint32_t lastRequestMsg = 0;
};

// Rules that keep names simple and count calls, so flow tests see what the engine asked.
class CountingRules : public EngineRules {
public:
    CountingRules(CCorvaneDoc& doc, EngineState& state) : doc_(doc), state_(state) {}

    std::optional<CMeasurement> CorrectCycle(bool fd) override
    {
        ++cycles;
        lastFd = fd;
        processed.push_back(state_.pendingList);
        return std::nullopt;
    }
    void NextPosition(CMeasurement&) override { ++positions; }
    bool DepthLimitReached(const CGreat&) override { return depthLimit; }
    void NameRecord(CMeasurement& record) override { record.sampleId = u"Temp~" + state_.baseName; }
    bool NameExists(const std::u16string& name) override
    {
        for (int64_t id : doc_.store.Ids()) {
            CMeasurement m;
            if (doc_.store.Lookup(id, m) && m.sampleId.find(name) != std::u16string::npos)
                return true;
        }
        return false;
    }
    std::u16string NextNumberedName(const std::u16string& name) override { return name + u"_0001"; }
    int64_t HighestNumber(const std::u16string&) override { return 0; }
    int NameCheck(NextMeasPrompt&, std::u16string&) override { return 1; }
    void StartGroup() override { ++groupsStarted; }
    void JoinGroup(CMeasurement&) override { ++joins; }
    bool GroupsHaveMembers() override { return groupsHaveMembers; }
    void ResolveRepeatsDialog(bool endOfProgram) override { resolveCalls.push_back(endOfProgram); }
    void RebuildGroups() override {}
    void CleanGroups() override { ++cleans; }
    void RefreshLastRecords() override { ++refreshes; }

    int cycles = 0;
    bool lastFd = false;
    std::vector<std::vector<CMeasurement>> processed;
    int positions = 0;
    bool depthLimit = false;
    int groupsStarted = 0;
    int joins = 0;
    bool groupsHaveMembers = false;
    std::vector<bool> resolveCalls;
    int cleans = 0;
    int refreshes = 0;

private:
    CCorvaneDoc& doc_;
    EngineState& state_;
};

// A report, a fake switchboard, scripted dialogs and an engine with a meter selected.
struct EngineFixtureBase {
    CCorvaneDoc doc;
    FakeSwitchboard board;
    ScriptedDialogs dialogs;
    AcquisitionEngine engine{doc, board, dialogs};
    CountingRules rules{doc, engine.State()};

    // Selects meter 0 of the given family through a scan-state message.
    void Prepare(Protocol protocol, int64_t cycles = 1, int64_t meterFamily = 1)
    {
        physicalQuantity = 1;
        doc.protocol = std::move(protocol);
        doc.cycles = cycles;
        doc.reportFamily = 1;
        doc.sensorKind = 1;
        doc.meterName = u"Ozzel Via COM1";
        doc.storedMeterIndex = 0;
        engine.SetRules(&rules);
        MeterInfoList list(1);
        list[0].family = meterFamily;
        list[0].status = 0;
        engine.OnScanState(1, &list);
    }
};

// A protocol step of 1000 ms.
inline structCommand ProtocolStep(int64_t code, int64_t iterations = 1)
{
    return structCommand{code, iterations, 1000.0f, 0};
}

// The engine with the real corrections, positions, names and repeats, no container
// correction and no stabilising wait.
struct StandardRulesFixture : EngineFixtureBase {
    StandardRulesFixture() { doc.containerSusceptibility = CGreat(0); }

    void Use(Protocol protocol, int64_t cycles = 1)
    {
        Prepare(std::move(protocol), cycles);
        engine.SetRules(&standard);
        engine.SetStabilisingStepMs(0);
    }
    // The stored records in id order.
    std::vector<CMeasurement> Stored() const
    {
        std::vector<CMeasurement> records;
        for (const int64_t id : doc.store.Ids())
            records.push_back(*doc.store.Lookup(id));
        return records;
    }
    Sequencer& Seq() { return engine.State().sequencer; }

    EngineStandardRules standard{doc, engine.State(), dialogs};
};
