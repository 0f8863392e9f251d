#pragma once
// CSwitchBoard: the program's single registry of meters, on a thread of its own. It searches
// the COM ports and the USB bus, creates one meter object per candidate, collects the
// identification answers, keeps the list of usable meters, tells every listening window the
// list and the search state, routes measuring jobs to the right meter, makes sure a meter
// serves one window at a time, polls ready meters, and relays requests from meter windows.
//
// The multi-frequency (Pryne) family and USB plug in through the members marked "USB and
// multi-frequency branch"; they are defined in SwitchBoardUsb.cpp.
#include "core/MeterInfo.h"
#include "meters/MeterInfoList.h"
#include "runtime/Message.h"
#include "runtime/MessageThread.h"
#include "runtime/WindowHandle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CMeter;
class COzzelMeter;
class CUsbManager;
class IConnection;
class UsbBackend;
class WindowRegistry;

// What a search looks for (written by the user interface while no search runs).
struct SearchOptions {
    int64_t rs232Kind = 0;  // 0 look for Ozzel meters on RS232, 1 for Pryne meters
    bool searchUsb = true;
    bool searchRs232 = true;
    uint16_t portLimit = 0; // 0 = ports 1 to 15, else only that port
};

// A consistent view of the board for the user-interface thread (never blocked by a search).
struct BoardSnapshot {
    int64_t boardState = 0;
    MeterInfoList meters; // every meter object in list order, with its current owner and status
};

class CSwitchBoard {
public:
    static constexpr int64_t kBeforeFirstSearch = 0;
    static constexpr int64_t kIdle = 1;
    static constexpr int64_t kSearching = 2;
    static constexpr uint32_t kRs232Countdown = 40; // ticks (12 s at 300 ms)
    static constexpr uint32_t kShortCountdown = 13; // ticks (3.9 s)
    static constexpr int64_t kMaxPort = 15;

    explicit CSwitchBoard(WindowRegistry& windows);
    // Runs the thread-exit step if the thread still runs.
    ~CSwitchBoard();
    CSwitchBoard(const CSwitchBoard&) = delete;
    CSwitchBoard& operator=(const CSwitchBoard&) = delete;

    // Set-up by the main frame before Start.
    void SetMainWindow(WindowHandle window) { mainWindow_.store(window.Word()); }
    WindowHandle MainWindow() const { return WindowHandle::FromWord(mainWindow_.load()); }
    // The USB backend the next searches use (libusb or simulated); null searches no USB bus.
    void SetUsbBackend(std::shared_ptr<UsbBackend> backend);
    std::shared_ptr<UsbBackend> GetUsbBackend() const;
    // Called (on the switchboard thread) to retitle an RS232 meter's window.
    void SetWindowTitleHook(std::function<void(WindowHandle, const std::u16string&)> hook);

    bool Start();
    bool Post(Message message);
    ThreadId Thread() const { return thread_.Id(); }
    bool Running() const { return thread_.Started() && !thread_.Ended(); }
    // Thread-exit step: ends the thread, shuts every meter down, drops the USB manager.
    void ExitInstance();

    void SetSearchOptions(const SearchOptions& options);
    SearchOptions GetSearchOptions() const;
    void SetSavedPortSettings(std::vector<structMeterInfo> settings);
    std::vector<structMeterInfo> SavedPortSettings() const;

    // Direct calls from the user-interface thread.
    void ClearMeters();
    void DetachAll();
    std::optional<structMeterInfo> FindSavedPortSettings(int64_t port) const;
    // The description of the last Ozzel meter on that port (its meterId names it in
    // WM_SB_SET_PORT_SETTINGS).
    std::optional<structMeterInfo> FindMeterOnPort(int64_t port) const;
    bool WaitMeterSettled(int64_t index);
    BoardSnapshot Snapshot() const;
    // The usability check of a report view: idle board, index in the list, meter not reserved.
    bool IsMeterUsable(int64_t index) const;
    int64_t BoardState() const { return boardState_.load(); }
    // True from the start of a search until it finished.
    bool SearchRunning() const { return searchRunning_.load(); }
    std::vector<WindowHandle> Listeners() const;

    // Port probe: the port opens, is purged and closed again.
    static bool PortExists(int64_t port);

private:
    friend class SwitchBoardTestAccess;
    // Shared, so that a handler on the switchboard thread keeps the meter it works on alive
    // while the user interface clears the list.
    using MeterPtr = std::shared_ptr<CMeter>;
    using MeterList = std::vector<MeterPtr>;

    void Handle(Message& message);

    // Search (SwitchBoardSearch.cpp).
    void OnFindMeters(const Message& message);
    void StartSearch();
    uint16_t OzzelPortScan();
    void OnMeterStarted(const Message& message);
    void OnTick();
    void FinishSearch();
    void OnMeterStatus(Message& message);
    void OnSetPortSettings(Message& message);
    void OnTestConnection(Message& message);

    // Jobs and windows (SwitchBoardJobs.cpp).
    void OnMeasure(Message& message, bool delay);
    void OnMeasureById(Message& message);
    void OnReadWriteUart(const Message& message, bool write);
    void OnConfigResult(const Message& message);
    void OnShowMeterWindow(const Message& message);
    void OnReserve(const Message& message, bool reserve);
    void OnReleaseById(const Message& message);
    void OnMeterWindow(const Message& message);
    void OnRegisterListener(const Message& message, bool sendList);
    void PollReadyMeters();

    // Helpers (SwitchBoard.cpp).
    void AddListener(WindowHandle window);
    void Broadcast(Msg id, int64_t w, bool withList);
    void PostToWindow(WindowHandle window, Message message);
    void RebuildMeterInfos();
    MeterInfoSnapshot CurrentInfos() const;
    MeterPtr MeterAt(int64_t index) const;
    MeterPtr MeterById(int64_t id) const;
    void AppendMeter(std::unique_ptr<CMeter> meter);
    // Shuts the meter down and removes it from the list.
    void RemoveMeter(CMeter* meter);
    static void ShutDownMeter(CMeter& meter);

    // USB and multi-frequency branch (SwitchBoardUsb.cpp).
    // A search's USB part: replaces usbManager, initialises it, counts the meters present now.
    void StartUsbSearch();
    void DestroyUsbManager();     // thread-exit step
    void OnUsbDevice(Message& message); // WM_SB_USB_DEVICE: arrival (1) or removal (2)
    uint16_t PrynePortScan();     // search step 8: Pryne meters on the COM ports
    // Identification answer of a family-2 meter (at `meter`): new id, counters, removal.
    void OnPryneStarted(CMeter* meter, bool found);
    bool TestPryneConnection(const structMeterInfo& settings); // connection test, rs232Kind 1
    // Takes the connection (when it answers a meter) and gives a Pryne meter on it.
    std::unique_ptr<CMeter> CreatePryneMeter(std::unique_ptr<IConnection>&& connection,
                                             const structMeterInfo& info);
    void SendPryneUartSetting(CMeter* meter); // after WM_SHOW_METER_WINDOW of a Pryne meter
    void OnWriteConfig(Message& message);     // WM_SB_WRITE_CONFIG (record of that family)

    WindowRegistry& windows_;
    MessageThread thread_;
    std::atomic<int64_t> mainWindow_{0};
    std::function<void(WindowHandle, const std::u16string&)> titleHook_;

    // Guards the structure of `meters_`, `meterInfos_` and the listeners; held only for short
    // reads and changes, never across a message, a send or a meter's shutdown. Whether a search
    // runs is state (`searchRunning_`), not a lock, so the user interface never waits for one.
    mutable std::mutex listMutex_;
    MeterList meters_;
    MeterInfoSnapshot meterInfos_;
    std::vector<WindowHandle> listeners_;

    std::atomic<int64_t> boardState_{kBeforeFirstSearch};
    std::atomic<bool> searchRunning_{false};
    bool listBroadcastMade_ = false;
    int64_t meterCount_ = 0;
    uint16_t usbExpected_ = 0;
    uint16_t usbReported_ = 0;
    uint16_t rs232Expected_ = 0;
    uint16_t rs232Reported_ = 0;
    // USB meters present when the search began whose arrival has not come yet: the bus reports
    // them from its own thread, maybe after the first tick, and the search waits for them.
    uint16_t usbAwaited_ = 0;
    uint32_t searchCountdown_ = 0;

    mutable std::mutex optionsMutex_;
    SearchOptions options_;
    std::vector<structMeterInfo> savedPortSettings_;
    std::shared_ptr<UsbBackend> usbBackend_;
    std::shared_ptr<CUsbManager> usbManager_; // created and dropped by the USB branch
};
