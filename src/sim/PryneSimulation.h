#pragma once
// The multi-frequency meters of a simulation, beside the Ozzel meters of SimulatedMeters:
// meters on ptys (their RS232 interface, listed as the COM numbers after the Ozzel meters') and
// meters plugged into a simulated USB bus, which becomes the simulation's usbBackend.
//
// corvane-sim: --pryne-rs232 N starts N meters on ptys; corvane-cli and corvane --simulate
// plug one USB meter in.
#include "link/UsbBackend.h"
#include "sim/PryneDevice.h"
#include "sim/SimulatedMeters.h"

#include <memory>
#include <string>
#include <vector>

class PrynePtyDevice;
class SimulatedUsbBackend;

struct PryneSimulationConfig {
    int rs232Count = 0;        // meters on ptys
    int usbCount = 0;          // meters on the simulated USB bus
    PryneDeviceConfig device;  // the same model for each
    bool pacedLines = false;  // the RS232 ones on ptys that carry bytes at the line's rate
};

struct SimulatedMeters::PryneExtension {
    PryneExtension();
    ~PryneExtension();

    std::vector<std::unique_ptr<PrynePtyDevice>> rs232;
    std::vector<unsigned> comNumbers; // of the RS232 ones, in order
    std::shared_ptr<SimulatedUsbBackend> usb;
    std::vector<UsbDeviceKey> usbKeys;
};

// Starts the meters into `meters` (its `pryne`, and `usbBackend` when a USB meter is asked
// for). RS232 meters are linked in the simulation's port directory as the COM numbers after
// the highest one in use. False with `error` set when they cannot all be started (what was
// started stays and goes with `meters`).
bool StartPryneSimulation(SimulatedMeters& meters, const PryneSimulationConfig& config, std::string* error);

// One line per meter, as corvane-sim prints them: "COM<n>\tpryne\t<device path>" and
// "USB\tpryne\tserial <serial number>".
std::vector<std::string> PryneSimulationListing(const SimulatedMeters& meters);

// corvane-sim's options of this family, for its --help text (each line ends with "\n").
extern const char* const kPryneSimUsage;
// Takes one option of this family with its value: 1 taken, 0 not an option of this family,
// -1 a bad value (`error` says why). Options: --pryne-rs232 N, --pryne-serial S,
// --pryne-fault F, --pryne-uart A|B|C, --pryne-measure-ms MS. --signal is shared with the
// Ozzel meters and is given through `config.device.signal` by the caller.
int ParsePryneSimOption(const std::string& option, const std::string& value, PryneSimulationConfig& config,
                        std::string& error);
