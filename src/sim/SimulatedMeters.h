#pragma once
// Simulated meters for a user without hardware and for tests: N Ozzel meters on ptys, listed
// as COM1 ... COMn in a fresh temporary port directory that the process's PortMap is pointed
// at. Everything it created goes when it is destroyed.
#include "sim/OzzelDevice.h"

#include <memory>
#include <string>
#include <vector>

class OzzelPtyDevice;
class UsbBackend;

struct SimulatedMetersConfig {
    int ozzelCount = 2;
    OzzelDeviceConfig ozzel;  // the same model for each Ozzel meter
    bool pointPortMap = true; // make PortMap::Process() use the port directory alone
    bool pacedLines = false;  // ptys that carry bytes at the line's rate (PacedLine)
    std::string directory;    // empty: a fresh directory under $TMPDIR (removed at the end)
};

class SimulatedMeters {
public:
    // Starts the meters; null with `error` set when a pty or the directory cannot be made.
    static std::unique_ptr<SimulatedMeters> Start(const SimulatedMetersConfig& config, std::string* error);
    ~SimulatedMeters();
    SimulatedMeters(const SimulatedMeters&) = delete;
    SimulatedMeters& operator=(const SimulatedMeters&) = delete;

    const std::string& PortDirectory() const { return directory_; }
    // The COM numbers in use, in order.
    const std::vector<unsigned>& ComNumbers() const { return comNumbers_; }
    OzzelPtyDevice& Ozzel(size_t index) const { return *ozzels_.at(index); }
    size_t OzzelCount() const { return ozzels_.size(); }

    // Extension point of the multi-frequency family (simulated USB devices and RS232 Pryne
    // meters), filled by its own files; opaque here.
    struct PryneExtension;
    std::shared_ptr<PryneExtension> pryne;
    // The USB backend the switchboard should search with while these meters run (null: none).
    std::shared_ptr<UsbBackend> usbBackend;

    // Only Start makes simulations (the key is private).
    struct Key {
    private:
        Key() = default;
        friend class SimulatedMeters;
    };
    explicit SimulatedMeters(Key);

private:

    std::string directory_;
    bool ownDirectory_ = false;
    bool pointedPortMap_ = false;
    std::string previousPortDirectory_;
    std::vector<unsigned> comNumbers_;
    std::vector<std::unique_ptr<OzzelPtyDevice>> ozzels_;
};
