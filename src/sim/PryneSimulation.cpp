/*
 * Turns command-line options into a configuration, starts the meters it asks for and lists them.
 * ParsePryneSimOption fills the configuration one option at a time, and StartPryneSimulation then
 * adds meters to the extension held by SimulatedMeters, creating it on first use. Repeated starts
 * add to what is there: COM numbers continue after the highest and the USB bus is reused. The
 * listing reads the same extension.
 */
#include "sim/PryneSimulation.h"

#include "sim/PrynePtyDevice.h"
#include "sim/SimulatedUsbBackend.h"

#include <algorithm>

const char* const kPryneSimUsage =
    "  --pryne-rs232 N     number of multi-frequency (Pryne) meters on their RS232 interface,\n"
    "                      0 to 15 (default 0); listed after the Ozzel meters' COM numbers\n"
    "  --pryne-serial S    their serial number (default 1207; 0000 = factory-fresh)\n"
    "  --pryne-fault F     a fault, may be repeated: none | no-answer | garbage | bad-checksum |\n"
    "                        no-data | unplug:N (gone in exchange N+1) | slow:MS |\n"
    "                        status:HEX (status byte, e.g. 21 = sensor hardware error)\n"
    "  --pryne-uart A|B|C  their own RS232 setting: A (1200, 7, 2), B (1200, 8, 2) or\n"
    "                      C (9600, 8, 2) (default C); with --pace they hear only a port set\n"
    "                      to that rate and stop bits\n"
    "  --pryne-measure-ms MS  time from a measure command to its answer (default: the period)\n";

// Defined here because the header only forward-declares PrynePtyDevice, and destroying the
// unique_ptrs needs the complete type.
SimulatedMeters::PryneExtension::PryneExtension() = default;
SimulatedMeters::PryneExtension::~PryneExtension() = default;

namespace {

// The whole text must be a number within lo to hi: "5x" fails because stoll stops after one
// character, and text that is no number or overflows makes it throw. `out` may already be
// overwritten when this returns false, as with 16 for a limit of 15.
bool ParseCount(const std::string& text, long long lo, long long hi, long long& out)
{
    try {
        size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= lo && out <= hi;
    } catch (...) {
        return false;
    }
}

} // namespace

int ParsePryneSimOption(const std::string& option, const std::string& value, PryneSimulationConfig& config,
                        std::string& error)
{
    long long n = 0;
    if (option == "--pryne-rs232") {
        if (!ParseCount(value, 0, 15, n)) {
            error = "--pryne-rs232 takes a number from 0 to 15";
            return -1;
        }
        config.rs232Count = static_cast<int>(n);
        return 1;
    }
    if (option == "--pryne-serial") {
        if (value.empty() || value.size() > 39) {
            error = "--pryne-serial takes a text of 1 to 39 characters";
            return -1;
        }
        config.device.serialNumber = value;
        return 1;
    }
    // Apply is given the status field along with the fault text, so a fault option can work on
    // both parts of the device configuration.
    if (option == "--pryne-fault")
        return config.device.faults.Apply(value, config.device.status, error) ? 1 : -1;
    if (option == "--pryne-uart") {
        if (value != "A" && value != "B" && value != "C") {
            error = "--pryne-uart takes A, B or C";
            return -1;
        }
        // The check above leaves exactly one character, so the first is the whole setting.
        config.device.rs232Setting = value[0];
        return 1;
    }
    if (option == "--pryne-measure-ms") {
        if (!ParseCount(value, 0, 600000, n)) {
            error = "--pryne-measure-ms takes a number of milliseconds";
            return -1;
        }
        config.device.measureMs = n;
        return 1;
    }
    // Nothing was touched, so the caller can offer the option to another family.
    return 0;
}

bool StartPryneSimulation(SimulatedMeters& meters, const PryneSimulationConfig& config, std::string* error)
{
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (!meters.pryne)
        meters.pryne = std::make_shared<SimulatedMeters::PryneExtension>();
    SimulatedMeters::PryneExtension& pryne = *meters.pryne;
    // One past the highest number in use by either family; gaps are not filled, so COM1 and COM3
    // give 4.
    unsigned next = 1;
    for (unsigned com : meters.ComNumbers())
        next = std::max(next, com + 1);
    for (unsigned com : pryne.comNumbers)
        next = std::max(next, com + 1);
    // The sum is one past the last number to be given out. With next at 4, 12 meters reach 16 and
    // take COM4 to COM15, while 13 are refused. The negative test comes first because the cast
    // would turn -1 into a huge value.
    if (config.rs232Count < 0 || next + static_cast<unsigned>(config.rs232Count) > 16)
        return fail("too many simulated meters on COM ports: at most 15 in all");
    for (int i = 0; i < config.rs232Count; ++i, ++next) {
        std::string why;
        auto device = PrynePtyDevice::Create(config.device, &why, config.pacedLines);
        // A device that starts but cannot be linked is destroyed on return; those from earlier
        // rounds stay in the lists.
        if (!device || !device->LinkAs(meters.PortDirectory(), next, &why))
            return fail("cannot start a simulated multi-frequency meter: " + why);
        // Both lists grow together, as the listing pairs them by index.
        pryne.rs232.push_back(std::move(device));
        pryne.comNumbers.push_back(next);
    }
    if (config.usbCount > 0) {
        if (!pryne.usb)
            pryne.usb = std::make_shared<SimulatedUsbBackend>();
        for (int i = 0; i < config.usbCount; ++i)
            pryne.usbKeys.push_back(pryne.usb->Plug(config.device));
        // Set only when a USB meter is asked for, so a run with RS232 meters alone leaves the
        // existing backend in place.
        meters.usbBackend = pryne.usb;
    }
    return true;
}

std::vector<std::string> PryneSimulationListing(const SimulatedMeters& meters)
{
    std::vector<std::string> lines;
    if (!meters.pryne)
        return lines;
    const SimulatedMeters::PryneExtension& pryne = *meters.pryne;
    for (size_t i = 0; i < pryne.rs232.size(); ++i)
        lines.push_back("COM" + std::to_string(pryne.comNumbers[i]) + "\tpryne\t" + pryne.rs232[i]->DevicePath());
    for (UsbDeviceKey key : pryne.usbKeys) {
        std::string serial;
        // The serial number is copied out inside the visit; if there is no bus, the line ends with
        // an empty serial.
        if (pryne.usb)
            pryne.usb->WithDevice(key, [&](PryneDevice& d) { serial = d.Config().serialNumber; });
        lines.push_back("USB\tpryne\tserial " + serial);
    }
    return lines;
}
