/*
 * Turns a port number into a device path by trying the configured sources in turn and, failing
 * those, indexing a sorted scan of the system's tty directory. The settings are shared between
 * threads under one mutex, which is held for the directory and explicit lookups but released
 * before the scan. The scan works on copies of the two root paths, so a slow file system does not
 * hold up the setters.
 */
#include "link/PortMap.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace fs = std::filesystem;

PortMap::PortMap(const PortMap& other)
{
    std::lock_guard lock(other.mutex_);
    portDirectory_ = other.portDirectory_;
    explicit_ = other.explicit_;
    enumerate_ = other.enumerate_;
    sysClassTty_ = other.sysClassTty_;
    devDirectory_ = other.devDirectory_;
}

PortMap& PortMap::operator=(const PortMap& other)
{
    if (this == &other)
        return *this;
    // Copying through a temporary means the two mutexes are never held together, so assigning a to
    // b and b to a at once cannot deadlock.
    PortMap copy(other);
    std::lock_guard lock(mutex_);
    portDirectory_ = std::move(copy.portDirectory_);
    explicit_ = std::move(copy.explicit_);
    enumerate_ = copy.enumerate_;
    sysClassTty_ = std::move(copy.sysClassTty_);
    devDirectory_ = std::move(copy.devDirectory_);
    return *this;
}

PortMap& PortMap::Process()
{
    static PortMap map;
    static std::once_flag once;
    // The environment is read once, so a directory set later through SetPortDirectory is not
    // overwritten. An empty variable counts as unset.
    std::call_once(once, [] {
        if (const char* dir = std::getenv("CORVANE_PORT_DIR"); dir && *dir)
            map.SetPortDirectory(dir);
    });
    return map;
}

void PortMap::SetPortDirectory(std::string directory)
{
    std::lock_guard lock(mutex_);
    portDirectory_ = std::move(directory);
}

std::string PortMap::PortDirectory() const
{
    std::lock_guard lock(mutex_);
    return portDirectory_;
}

void PortMap::SetExplicit(unsigned port, std::string devicePath)
{
    std::lock_guard lock(mutex_);
    explicit_[port] = std::move(devicePath);
}

void PortMap::ClearExplicit()
{
    std::lock_guard lock(mutex_);
    explicit_.clear();
}

void PortMap::SetEnumerateDevices(bool enumerate)
{
    std::lock_guard lock(mutex_);
    enumerate_ = enumerate;
}

void PortMap::SetSystemRoots(std::string sysClassTty, std::string devDirectory)
{
    std::lock_guard lock(mutex_);
    sysClassTty_ = std::move(sysClassTty);
    devDirectory_ = std::move(devDirectory);
}

std::optional<std::string> PortMap::PathFor(unsigned port) const
{
    if (port == 0)
        return std::nullopt;
    bool enumerate;
    {
        std::lock_guard lock(mutex_);
        if (!portDirectory_.empty()) {
            const fs::path entry = fs::path(portDirectory_) / PortDirectoryEntry(port);
            std::error_code ec;
            // A dangling link still names the port: it exists no more, rather than being some
            // other device.
            if (fs::symlink_status(entry, ec).type() != fs::file_type::not_found && !ec)
                return entry.string();
        }
        if (auto it = explicit_.find(port); it != explicit_.end())
            return it->second;
        // Taken out under the lock because EnumerateDevices locks the same non-recursive mutex;
        // calling it from inside this block would deadlock.
        enumerate = enumerate_;
    }
    if (!enumerate)
        return std::nullopt;
    const std::vector<std::string> devices = EnumerateDevices();
    // Ports count from 1: with three devices, port 3 is devices[2] and port 4 has no path.
    if (port > devices.size())
        return std::nullopt;
    return devices[port - 1];
}

std::vector<std::string> PortMap::EnumerateDevices() const
{
    std::string sysRoot;
    std::string devRoot;
    {
        std::lock_guard lock(mutex_);
        sysRoot = sysClassTty_;
        devRoot = devDirectory_;
    }
    static const char* const kFamilies[] = {"ttyS", "ttyUSB", "ttyACM"};
    std::vector<std::tuple<int, unsigned long, std::string>> found;
    std::error_code ec;
    // With the error code passed in, a root that cannot be opened gives an empty range instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(sysRoot, ec)) {
        const std::string name = entry.path().filename().string();
        for (int family = 0; family < 3; ++family) {
            const std::string prefix = kFamilies[family];
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            unsigned long number = 0;
            const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // The whole remainder must be a number: "ttyS1a" stops at the "a" and is skipped.
            if (err != std::errc() || end != digits.data() + digits.size())
                continue;
            std::error_code dec;
            if (!fs::exists(entry.path() / "device", dec))
                continue;
            if (family == 0) {
                // Legacy UART slots without a chip behind them report type 0.
                std::ifstream type(entry.path() / "type");
                int uartType = -1;
                // Only a type that was read and is 0 rules the slot out; a missing or unreadable
                // file keeps it.
                if (type >> uartType && uartType == 0)
                    continue;
            }
            found.emplace_back(family, number, (fs::path(devRoot) / name).string());
        }
    }
    // Directory order is unspecified, so sorting is what fixes the numbering: by family, then by
    // numeric value, which puts ttyS2 before ttyS10.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto& item : found) {
        // Cutting after the sort keeps the lowest-ranked devices, whatever order the scan met them
        // in.
        if (paths.size() == kMaxEnumeratedPorts)
            break;
        paths.push_back(std::get<2>(item));
    }
    return paths;
}

std::string ComDeviceName(unsigned port)
{
    if (port >= 10)
        return "\\\\.\\COM" + std::to_string(port);
    return "COM" + std::to_string(port);
}

// Stays a plain file name from 10 up, unlike ComDeviceName, because PathFor appends it to the port
// directory.
std::string PortDirectoryEntry(unsigned port)
{
    return "COM" + std::to_string(port);
}
