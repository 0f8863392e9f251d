/*
 * Builds a set of simulated meters around a port directory and takes it apart again. Start makes
 * or adopts the directory, links each pty device into it, and points the process-wide PortMap
 * there last. The object notes what it made and changed as it goes, so a Start that fails partway
 * is cleaned up by the same destructor as a finished one.
 */
#include "sim/SimulatedMeters.h"

#include "link/PortMap.h"
#include "link/UsbBackend.h"
#include "sim/OzzelPtyDevice.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

std::unique_ptr<SimulatedMeters> SimulatedMeters::Start(const SimulatedMetersConfig& config, std::string* error)
{
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return nullptr;
    };
    if (config.ozzelCount < 0 || config.ozzelCount > 15)
        return fail("the number of simulated Ozzel meters must be 0 to 15");
    auto sims = std::make_unique<SimulatedMeters>(Key());
    if (config.directory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the real path.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvane-sim-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return fail("cannot create a port directory under " + pattern);
        sims->directory_ = pattern;
        sims->ownDirectory_ = true;
    } else {
        // A directory that exists already is no error. ownDirectory_ stays false here, so the
        // caller's directory is not deleted at the end.
        std::error_code ec;
        std::filesystem::create_directories(config.directory, ec);
        if (ec)
            return fail("cannot create the port directory " + config.directory + ": " + ec.message());
        sims->directory_ = config.directory;
    }
    for (int i = 0; i < config.ozzelCount; ++i) {
        std::string why;
        auto device = OzzelPtyDevice::Create(config.ozzel, &why, config.pacedLines);
        const unsigned com = static_cast<unsigned>(i + 1);
        if (!device || !device->LinkAs(sims->directory_, com, &why))
            return fail("cannot start a simulated meter: " + why);
        sims->ozzels_.push_back(std::move(device));
        sims->comNumbers_.push_back(com);
    }
    // Comes after every step that can return a failure, so a failed Start leaves the process's
    // PortMap as it was.
    if (config.pointPortMap) {
        PortMap& map = PortMap::Process();
        sims->previousPortDirectory_ = map.PortDirectory();
        map.SetPortDirectory(sims->directory_);
        map.SetEnumerateDevices(false);
        sims->pointedPortMap_ = true;
    }
    return sims;
}

SimulatedMeters::SimulatedMeters(Key) {}

SimulatedMeters::~SimulatedMeters()
{
    if (pointedPortMap_) {
        PortMap::Process().SetPortDirectory(previousPortDirectory_);
        PortMap::Process().SetEnumerateDevices(true);
    }
    ozzels_.clear(); // removes their directory entries
    pryne.reset();
    usbBackend.reset();
    if (ownDirectory_) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(directory_, ec);
    }
}
