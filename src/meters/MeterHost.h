#pragma once
// MeterHost: the main frame's and the meter windows' jobs towards the switchboard, without a
// screen. It posts the 300 ms tick (without it no search ever ends), starts searches, gives
// every identified meter a window (registering it is what releases a new meter), runs the
// meter windows' delay timers and frees what those windows receive. The command-line tool and
// the tests use it as it is; the Qt main frame and meter windows sit on top of it and add only
// what is shown, through the observer hooks.
#include "core/MeterInfo.h"
#include "meters/MeterInfoList.h"
#include "meters/PryneRecords.h"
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
class Dialogs;
class PortSettingsModel;
class UiLoop;
class WindowRegistry;

// What the port settings dialog hears of its connection test.
enum class PortTestEvent {
    Started,  // message 1, the progress bar shown, the meter list emptied
    Progress, // the 400 ms step of the progress bar
    Succeeded,
    Failed,
    TimedOut, // no answer within 8 s: message 2, the progress bar hidden
};

class MeterHost {
public:
    static constexpr std::chrono::milliseconds kTickInterval{300};
    static constexpr std::chrono::milliseconds kPortTestStep{400};
    static constexpr std::chrono::milliseconds kPortTestTimeout{8000};
    // Between detaching every meter after a configuration write and the new search.
    static constexpr std::chrono::milliseconds kConfigSettle{100};
    static constexpr int64_t kConfigWritten = 20;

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
        // WM_SHOW_METER_WINDOW: the meter's window was given the description; show it.
        std::function<void(int64_t meterId)> showMeterWindow;
        // The connection test of the port settings dialog; `title` is the dialog's new title
        // (after a result).
        std::function<void(PortTestEvent event, const std::u16string& title)> portTest;
    };

    MeterHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board);
    // Stops the tick and closes the windows; the switchboard itself belongs to the caller.
    ~MeterHost();
    MeterHost(const MeterHost&) = delete;
    MeterHost& operator=(const MeterHost&) = delete;

    void SetObserver(Observer observer);
    // Where the host's own messages go (configuration result, refusals). Not owned.
    void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    // Answers whether any report is measuring: the connection test and a configuration write
    // clear every meter, so they are refused meanwhile.
    void SetRunActive(std::function<bool()> runActive) { runActive_ = std::move(runActive); }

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
    // The same with a free period and aux value (the USB window sends 26).
    bool MeasureFromMeterWindow(int64_t meterId, int64_t command, int64_t durationMs, int64_t auxB);
    // "Save config." of a multi-frequency meter's window: the record goes to the switchboard
    // (its window is the meter's window). Refused while a report measures.
    bool WriteConfiguration(int64_t meterId, PryneConfiguration record);

    // The port settings dialog for port n: for a Pryne search a 9600/8/None/2 description,
    // else the saved settings of the port, else those of the Ozzel meter found there, else
    // the defaults.
    structMeterInfo PortDescription(int64_t port, int64_t rs232Kind) const;
    // "Test connection" with the dialog's description and current masks. Refused (false) for a
    // Pryne port with 7 data bits ("ERROR") and while a report measures.
    bool TestConnection(const structMeterInfo& tested);
    bool PortTestRunning() const { return portTestTimer_ != 0; }
    bool PortTestDone() const { return portTestDone_; }
    bool LastPortTestSucceeded() const { return portTestSucceeded_; }
    // OK (true) or Cancel of the port settings dialog: stores and applies changed settings,
    // and searches again after a test (which cleared the meters).
    void ClosePortSettings(bool ok, const PortSettingsModel& model);
    void SetPortTestTimeout(std::chrono::milliseconds timeout) { portTestTimeout_ = timeout; }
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
    // Relays of the main frame to the switchboard; false for a message that is no relay.
    bool Relay(Message& message);
    void ShowInfoInWindow(const structMeterInfo& info);
    void OnShowMeterWindow(Message& message);
    void OnConfigResult(int64_t code);
    void OnTestConnectionResult(bool succeeded);
    void StopPortTestTimers();
    void PortTestHappened(PortTestEvent event, const std::u16string& title);
    // Shows a message box later, from the loop: never inside a handler whose sender waits.
    void ShowMessageLater(std::u16string text, std::u16string caption, unsigned icon,
                          std::function<void()> then = {});
    bool RefusedWhileMeasuring();
    void CloseMeterWindow(WindowHandle window);
    void CloseAllMeterWindows();
    void SetTitle(WindowHandle window, const std::u16string& title);

    UiLoop& loop_;
    WindowRegistry& windows_;
    CSwitchBoard& board_;
    Observer observer_;
    WindowHandle mainWindow_;
    Dialogs* dialogs_ = nullptr;
    std::function<bool()> runActive_;
    uint64_t tickTimer_ = 0;
    uint64_t portTestTimer_ = 0;     // 8 s: the test took too long
    uint64_t portProgressTimer_ = 0; // 400 ms: the progress bar
    std::chrono::milliseconds portTestTimeout_ = kPortTestTimeout;
    structMeterInfo portTested_;
    bool portTestDone_ = false; // a test cleared the meters: closing the dialog searches again
    bool portTestSucceeded_ = false;
    bool searching_ = false;
    int64_t lastBoardState_ = 0;
    MeterInfoSnapshot meterList_;
    mutable std::mutex windowsMutex_; // titles are set from the switchboard thread
    std::map<uint64_t, MeterWindow> meterWindows_; // by window id
    std::map<int64_t, WindowHandle> windowById_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // tells queued tasks the host exists
};
