#pragma once
// A switchboard with its host on a headless loop, over simulated Ozzel meters on ptys: what
// the meter tests run against. The rig's own window plays a report view.
#include "core/MeterInfo.h"
#include "link/PortMap.h"
#include "meters/MeasureRequest.h"
#include "meters/MeterHost.h"
#include "meters/PryneRecords.h"
#include "meters/SwitchBoard.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/WindowRegistry.h"
#include "sim/OzzelPtyDevice.h"
#include "sim/SimulatedMeters.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct ReceivedMessage {
    uint32_t id = 0;
    int64_t w = 0;
    int64_t l = 0;
    std::shared_ptr<MeasureRequest> request;
    std::shared_ptr<structMeterInfo> info;
    MeterInfoSnapshot list;
    int64_t meterId = -1;     // of a message to a meter window
    char16_t uartSetting = 0; // of a message carrying an RS232-setting record
};

class MeterTestRig {
public:
    explicit MeterTestRig(int ozzelCount) : MeterTestRig(ozzelCount, FastDevice(1), RigOptions()) {}
    MeterTestRig(int ozzelCount, OzzelDeviceConfig device, SearchOptions options);
    ~MeterTestRig();

    static OzzelDeviceConfig FastDevice(int periodSeconds);
    static SearchOptions RigOptions();

    // Starts the host and a search and runs the loop until the search finished.
    bool Search(std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Waits until every listed meter was released by its window.
    bool WaitReleased();

    // A report-view-like window that records what it receives.
    WindowHandle AddView(std::vector<ReceivedMessage>* inbox);
    void CloseView(WindowHandle view);
    std::unique_ptr<MeasureRequest> NewRequest(WindowHandle requester, int64_t command, int64_t durationMs,
                                               int64_t repeatCount = 1) const;
    void Post(Msg id, int64_t w, int64_t l, Payload payload = {});
    // The first message of that id in the inbox (waits for it).
    const ReceivedMessage* WaitFor(std::vector<ReceivedMessage>& inbox, uint32_t id,
                                   std::chrono::milliseconds bound = std::chrono::seconds(15));

    HeadlessLoop loop;
    WindowRegistry windows{loop};
    CSwitchBoard board{windows};
    MeterHost host{loop, windows, board};
    std::unique_ptr<SimulatedMeters> sims;
    std::vector<ReceivedMessage> mainInbox;
    std::vector<ReceivedMessage> scanStates; // WM_SCAN_STATE seen by the host, with the tick count
    std::vector<ReceivedMessage> meterWindowInbox; // what the meter windows received
    std::vector<std::pair<PortTestEvent, std::u16string>> portTests; // connection test events
    std::vector<int64_t> shownWindows; // meter ids whose windows were to be shown
};
