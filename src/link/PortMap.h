#pragma once
// Where COM n lives on this system. The program numbers serial ports as COM 1, 2, ...; a port
// number becomes a device path through, in this order: a port directory (entries COM1 ...
// COM15, usually symlinks written by the simulator; from --port-dir or CORVANE_PORT_DIR),
// explicit assignments, then the real serial devices of the system (ttyS, ttyUSB, ttyACM in
// that order; the first 15 become COM1 ... COM15).
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class PortMap {
public:
    static constexpr unsigned kMaxEnumeratedPorts = 15;

    PortMap() = default;
    PortMap(const PortMap& other);
    PortMap& operator=(const PortMap& other);

    // The map every RS232 uses. Starts with CORVANE_PORT_DIR (when set) as its port directory.
    static PortMap& Process();

    void SetPortDirectory(std::string directory); // empty = none
    std::string PortDirectory() const;
    void SetExplicit(unsigned port, std::string devicePath);
    void ClearExplicit();
    // Real serial devices take part unless switched off (tests keep to their own ports).
    void SetEnumerateDevices(bool enumerate);
    // Where the system lists its serial devices (/sys/class/tty) and their nodes (/dev).
    void SetSystemRoots(std::string sysClassTty, std::string devDirectory);

    // The device path of COM `port`; nullopt when none is known (port 0 never is).
    std::optional<std::string> PathFor(unsigned port) const;

    // The real serial devices in COM order (at most kMaxEnumeratedPorts), as device paths.
    std::vector<std::string> EnumerateDevices() const;

private:
    mutable std::mutex mutex_;
    std::string portDirectory_;
    std::map<unsigned, std::string> explicit_;
    bool enumerate_ = true;
    std::string sysClassTty_ = "/sys/class/tty";
    std::string devDirectory_ = "/dev";
};

// The platform name of COM n: "COM9" for 1 to 9, "\\.\COM10" from 10 up.
std::string ComDeviceName(unsigned port);
// The entry name in a port directory: "COM" and the number.
std::string PortDirectoryEntry(unsigned port);
