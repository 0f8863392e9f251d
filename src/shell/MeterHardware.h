#pragma once
// The meters behind the main window: the switchboard on its thread, the host that does the
// main frame's and meter windows' jobs, and, with --simulate, the simulated meters they find.
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meters/MeterHost.h"
#include "shell/HardwareStatus.h"
#include "sim/PryneSimulation.h"

class CMeterWindows;
class CSwitchBoard;
class QWidget;
class QtUiLoop;
class SimulatedMeters;
class WindowRegistry;

class MeterHardware : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool simulate = false;
        std::string portDir; // empty: CORVANE_PORT_DIR or the system's serial devices
        bool searchUsb = true;
        // The simulated devices of --simulate (their count is fixed: two Ozzel meters, one
        // multi-frequency meter on USB).
        SimulatedMetersConfig simulatedMeters;
        PryneDeviceConfig simulatedPryne;
    };

    explicit MeterHardware(const Options& options, QObject* parent = nullptr);
    ~MeterHardware() override;

    // Starts the simulated meters (if asked), the switchboard and the first search. On failure
    // `error` says why; the window works on without meters.
    bool Start(QString* error);
    // "Find Meters": false when a search already runs.
    bool FindMeters();
    bool Searching() const;
    // Asks the switchboard to show the window of the meter at that place in the list.
    void ShowMeter(int index);
    // One line about the simulation (empty without --simulate).
    QString SimulationText() const { return simulationText_; }
    // What report windows share with the meters.
    QtUiLoop& Loop() { return *loop_; }
    WindowRegistry& Windows() { return *windows_; }
    CSwitchBoard& Board() { return *board_; }
    MeterHost& Host() { return *host_; }
    // Gives the identified meters their windows, as children of `frame` (before Start).
    void AttachMeterWindows(QWidget* frame);
    CMeterWindows* MeterWindows() const { return meterWindows_; }
    // Whether any report measures (the connection test and configuration writes wait for it).
    void SetRunActive(std::function<bool()> runActive);
    // The existing COM ports as the search options list them ("COM3..."): the ports of the
    // meters found and those that open.
    std::vector<std::u16string> ExistingPorts() const;

signals:
    void statusChanged(const HardwareStatus& status);
    void meterLabelsChanged(const QStringList& labels);
    void portTest(PortTestEvent event, const std::u16string& title);

private:
    void OnList(int64_t boardState, const MeterInfoList* list);

    Options options_;
    std::unique_ptr<QtUiLoop> loop_;
    std::unique_ptr<WindowRegistry> windows_;
    std::unique_ptr<CSwitchBoard> board_;
    std::unique_ptr<MeterHost> host_;
    std::unique_ptr<SimulatedMeters> simulated_;
    CMeterWindows* meterWindows_ = nullptr; // owned by the main window
    QString simulationText_;
};
