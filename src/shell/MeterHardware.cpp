/*
 * Builds a chain of UI loop, window registry, switchboard and host, feeds it simulated or real
 * ports, and turns the host's callbacks into Qt signals. Start chooses the port source first, then
 * sets the observer, loads the settings, starts the host and begins a search. Results come back
 * through OnList, which emits the labels and a status. The destructor takes the chain down from
 * the host towards the loop, since the later objects were built on the earlier ones.
 */
#include "shell/MeterHardware.h"

#include "core/MeterTexts.h"
#include "link/LibusbBackend.h"
#include "link/PortMap.h"
#include "meters/MeterHost.h"
#include "meters/SwitchBoard.h"
#include "runtime/Messages.h"
#include "runtime/WindowRegistry.h"
#include "meterwin/MeterWindows.h"
#include "shell/HardwareSettings.h"
#include "shell/QtUiLoop.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"
#include "view/Trace.h"

#include <QJsonArray>

// Members are initialised in the order the header declares them, whatever is written here. The
// host takes references to the loop, registry and board, so declaring it above them would
// dereference pointers that are still null.
MeterHardware::MeterHardware(const Options& options, QObject* parent)
    : QObject(parent), options_(options), loop_(std::make_unique<QtUiLoop>()),
      windows_(std::make_unique<WindowRegistry>(*loop_)), board_(std::make_unique<CSwitchBoard>(*windows_)),
      host_(std::make_unique<MeterHost>(*loop_, *windows_, *board_))
{
}

MeterHardware::~MeterHardware()
{
    // The settings are read first, while the board still exists. The host is stopped before the
    // board exits and destroyed before it, because it holds a reference to the board. The loop is
    // shut down last; the registry, which was built on it, goes with the remaining members
    // afterwards.
    SavePortSettings(board_->SavedPortSettings());
    host_->Stop();
    board_->ExitInstance();
    host_.reset();
    board_.reset();
    simulated_.reset();
    loop_->Shutdown();
}

bool MeterHardware::Start(QString* error)
{
    if (options_.simulate) {
        std::string why;
        SimulatedMetersConfig meters = options_.simulatedMeters;
        // The count in the options is replaced by the struct's default, so callers can vary the
        // simulated meters but not their number.
        meters.ozzelCount = SimulatedMetersConfig{}.ozzelCount;
        simulated_ = SimulatedMeters::Start(meters, &why);
        PryneSimulationConfig pryne;
        pryne.usbCount = 1; // a multi-frequency meter on a simulated USB bus
        pryne.device = options_.simulatedPryne;
        // Both parts must come up: if the USB part fails, the serial part already started is
        // dropped too. A null simulated_ is then the one sign of failure, used below and in the
        // return value.
        if (simulated_ && !StartPryneSimulation(*simulated_, pryne, &why))
            simulated_.reset();
        if (!simulated_) {
            if (error)
                *error = QStringLiteral("The simulated meters could not be started: %1").arg(QString::fromStdString(why));
        } else {
            QStringList ports;
            for (unsigned n : simulated_->ComNumbers())
                ports << QStringLiteral("COM%1").arg(n);
            // With ports 3 and 4 the text begins "Simulated meters on COM3, COM4 and one on USB".
            simulationText_ = QStringLiteral("Simulated meters on %1 and one on USB (%2)")
                                  .arg(ports.join(QStringLiteral(", ")),
                                       QString::fromStdString(simulated_->PortDirectory()));
            board_->SetUsbBackend(simulated_->usbBackend);
        }
    } else {
        if (!options_.portDir.empty()) {
            PortMap::Process().SetPortDirectory(options_.portDir);
            PortMap::Process().SetEnumerateDevices(false);
        }
        if (options_.searchUsb)
            board_->SetUsbBackend(std::make_shared<LibusbBackend>());
    }

    MeterHost::Observer observer;
    // Only the searching state is answered with a scanning status; any other state takes the same
    // path as a meter list, so both callbacks publish alike.
    observer.scanState = [this](int64_t state, const MeterInfoSnapshot& list) {
        if (state == CSwitchBoard::kSearching)
            emit statusChanged(ScanningStatus());
        else
            OnList(state, list.get());
    };
    observer.meterList = [this](int64_t state, const MeterInfoSnapshot& list) { OnList(state, list.get()); };
    observer.portTest = [this](PortTestEvent event, const std::u16string& title) {
        // The test clears the switchboard's meters.
        if (event == PortTestEvent::Started)
            emit meterLabelsChanged({});
        emit portTest(event, title);
    };
    // This has to come before the move below, which gives the observer away. Windows attached only
    // after Start miss this step.
    if (meterWindows_)
        meterWindows_->Observe(observer);
    host_->SetObserver(std::move(observer));
    LoadHardwareSettings(*board_);
    if (!host_->Start()) {
        if (error)
            *error = QStringLiteral("The meter switchboard could not be started.");
        return false;
    }
    FindMeters();
    // Without simulation this is true once the host runs. With it, the result is false if the
    // simulated meters failed, although the host has been started.
    return simulated_ != nullptr || !options_.simulate;
}

bool MeterHardware::FindMeters()
{
    // A search already under way is left alone: nothing is emitted and no window is closed.
    if (host_->Searching())
        return false;
    emit meterLabelsChanged({});
    if (!host_->FindMeters())
        return false;
    // Every meter window closes as the search starts, before the user can act on it again;
    // the search brings the windows of the meters it finds.
    if (meterWindows_)
        meterWindows_->CloseAll();
    return true;
}

bool MeterHardware::Searching() const
{
    return host_->Searching();
}

void MeterHardware::AttachMeterWindows(QWidget* frame)
{
    // Created once; a later call keeps the first object and ignores its `frame`.
    if (!meterWindows_)
        meterWindows_ = new CMeterWindows(*host_, frame);
}

void MeterHardware::SetRunActive(std::function<bool()> runActive)
{
    host_->SetRunActive(std::move(runActive));
}

std::vector<std::u16string> MeterHardware::ExistingPorts() const
{
    // Indexed by the port number itself, so slot 0 stays unused and kMaxPort still fits. The range
    // test below keeps a meter's port inside the vector.
    std::vector<bool> found(CSwitchBoard::kMaxPort + 1, false);
    if (const MeterInfoSnapshot list = host_->MeterList())
        for (const structMeterInfo& meter : *list)
            if (meter.link == 0 && meter.port >= 1 && meter.port <= CSwitchBoard::kMaxPort)
                found[static_cast<size_t>(meter.port)] = true;
    std::vector<std::u16string> names;
    for (int64_t port = 1; port <= CSwitchBoard::kMaxPort; ++port)
        if (found[static_cast<size_t>(port)] || CSwitchBoard::PortExists(port))
            names.push_back(PortScanText(static_cast<unsigned>(port)));
    return names;
}

void MeterHardware::ShowMeter(int index)
{
    board_->Post(Message(SwitchboardMsg::WM_SB_METER_MENU, index, 0));
}

void MeterHardware::OnList(int64_t boardState, const MeterInfoList* list)
{
    // A list that arrives in any state but idle is dropped without a signal.
    if (boardState != CSwitchBoard::kIdle)
        return;
    // A null list counts as an empty one, so the labels are cleared and a status still goes out.
    const MeterInfoList empty;
    const MeterInfoList& meters = list ? *list : empty;
    QStringList labels;
    for (const structMeterInfo& meter : meters)
        labels << QString::fromStdU16String(MeterLabel(meter));
    // The labels keep the order of the list, so a label's position is the index ShowMeter takes.
    trace::Event(QStringLiteral("meterList"), QJsonObject{{"labels", QJsonArray::fromStringList(labels)}});
    emit meterLabelsChanged(labels);
    emit statusChanged(StatusOfMeterList(meters));
}
