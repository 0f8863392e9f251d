#pragma once
// MeterHost: the main frame's and the meter windows' jobs towards the switchboard, without a
// screen. It posts the 300 ms tick (without it no search ever ends), starts searches, gives
// every identified meter a window (registering it is what releases a new meter), runs the
// meter windows' delay timers and frees what those windows receive. The command-line tool and
// the tests use it as it is; the Qt main frame and meter windows sit on top of it and add only
// what is shown, through the observer hooks.
#include "core/MeterInfo.h"
#include "meters/MeterInfoList.h"
#include "runtime/Message.h"
#include "runtime/WindowHandle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CSwitchBoard;
class UiLoop;
class WindowRegistry;

class MeterHost {
public:
    static constexpr std::chrono::milliseconds kTickInterval{300};

    // Hooks for a user interface; each runs on the loop's thread.
    struct Observer {
        std::function<void(int64_t boardState, const MeterInfoSnapshot& list)> scanState;
        std::function<void(int64_t boardState, const MeterInfoSnapshot& list)> meterList;
        // A meter window was created for the meter (and registered with the switchboard).
        std::function<void(int64_t meterId, int64_t family, WindowHandle window)> meterWindowCreated;
        // A message reached a meter window (after the host did its own part).
        std::function<void(int64_t meterId, Message& message)> meterWindowMessage;
        // The switchboard retitled a meter window.
        std::function<void(WindowHandle window, const std::u16string& title)> windowTitle;
        // Any other message to the main frame (UART settings, configuration results, tests).
        std::function<void(Message& message)> mainFrameMessage;
    };

    MeterHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board);
    // Stops the tick and closes the windows; the switchboard itself belongs to the caller.
    ~MeterHost();
    MeterHost(const MeterHost&) = delete;
    MeterHost& operator=(const MeterHost&) = delete;

    void SetObserver(Observer observer);

    // Registers the main frame window, starts the switchboard's thread (if not yet running)
    // and the tick. Does not search.
    bool Start();
    // Stops the tick, closes the meter windows and the main frame window.
    void Stop();
    // "Find Meters": refused (false) when neither RS232 nor USB is to be searched or a search
    // runs; otherwise clears the meters, closes every meter window and starts a search.
    bool FindMeters();

    WindowHandle MainWindow() const { return mainWindow_; }
    // The window of the meter with that id, or a null handle.
    WindowHandle MeterWindowOf(int64_t meterId) const;
    std::u16string WindowTitle(WindowHandle window) const;
    // From the last WM_SCAN_STATE: a search was started and its finished state has not come.
    bool Searching() const { return searching_; }
    // The last list broadcast (WM_SCAN_STATE 1 or WM_METER_LIST), null before the first.
    MeterInfoSnapshot MeterList() const { return meterList_; }
    int64_t LastBoardState() const { return lastBoardState_; }
    // True once a search ended: the switchboard no longer holds its lock and the list is final.
    bool SearchFinished() const;

    // What a meter window does for "Zero" (command 100) or "Measure" (1): builds the request
    // (period 1500 ms or 14500 ms) and hands it to the switchboard by meter id.
    bool MeasureFromMeterWindow(int64_t meterId, int64_t command, bool longPeriod);
    // A meter window's RS232-setting requests (multi-frequency meters), relayed as the main
    // frame relays them: the main frame is the window that holds the meter meanwhile, shows
    // the answer in the meter's window and then releases the meter (and reads a written
    // setting back).
    bool ReadUartSetting(int64_t meterId);
    bool WriteUartSetting(int64_t meterId, char16_t setting);

private:
    struct MeterWindow {
        int64_t meterId = -1;
        std::u16string title;
        uint64_t delayTimer = 0;
    };

    int64_t OnMainFrameMessage(Message& message);
    int64_t OnMeterWindowMessage(WindowHandle window, Message& message);
    void OnMeterIdentified(int64_t meterId, int64_t family);
    void OnUartSetting(Message& message, bool written);
    void CloseMeterWindow(WindowHandle window);
    void CloseAllMeterWindows();
    void SetTitle(WindowHandle window, const std::u16string& title);

    UiLoop& loop_;
    WindowRegistry& windows_;
    CSwitchBoard& board_;
    Observer observer_;
    WindowHandle mainWindow_;
    uint64_t tickTimer_ = 0;
    bool searching_ = false;
    int64_t lastBoardState_ = 0;
    MeterInfoSnapshot meterList_;
    mutable std::mutex windowsMutex_; // titles are set from the switchboard thread
    std::map<uint64_t, MeterWindow> meterWindows_; // by window id
    std::map<int64_t, WindowHandle> windowById_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // tells queued tasks the host exists
};
