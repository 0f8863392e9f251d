#pragma once
// The udev rules that give users access to the USB meter, in the three generations usbprep
// knows, and where they are found under a system root. A rule is recognised only when its
// file holds exactly the text of a generation, marker line included.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace usbprep
{

enum class Generation { A, B, C };

// A: current (uaccess for the console user, plugdev for remote users); B: older, still works
// (world-writable device); C: obsolete keys that current udev ignores.
struct GenerationInfo {
    Generation generation;
    char letter;
    const char* fileName;    // sorted before 73-seat-late for A, so uaccess takes effect
    const char* description; // shown in the list of installed rules
    const char* text;        // the whole file
};

const std::vector<GenerationInfo>& Generations();
const GenerationInfo& InfoOf(Generation generation);
std::optional<Generation> GenerationOfText(const std::string& fileText);

inline constexpr const char* kAdminRulesDir = "etc/udev/rules.d";      // written by the administrator
inline constexpr const char* kVendorRulesDir = "usr/lib/udev/rules.d"; // shipped by packages

// One recognised rule file that udev would read (a vendor file masked by a file of the same
// name in the administrator's folder is not in effect and is not listed).
struct InstalledRule {
    Generation generation;
    std::filesystem::path file;    // real path under the root
    std::string systemPath;        // the path as seen on the target system ("/etc/udev/...")
    bool shippedByPackage = false; // lives in the vendor folder
};

std::vector<InstalledRule> DetectRules(const std::filesystem::path& root);

// "/etc/udev/rules.d/NAME" under root.
std::filesystem::path AdminRulePath(const std::filesystem::path& root, const std::string& name);
std::filesystem::path VendorRulePath(const std::filesystem::path& root, const std::string& name);

} // namespace usbprep
