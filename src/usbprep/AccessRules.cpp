/*
 * Recognises which generations of the meter's udev rule are in effect on a system tree by
 * comparing whole rule files with built-in texts. DetectRules gathers the .rules files of the
 * vendor and administrator folders into one map by file name, then reads the files that remain in
 * it. GenerationOfText decides whether a text is known, using the table from Generations, which
 * also supplies file names and descriptions. Nothing here writes to disk.
 */
#include "usbprep/AccessRules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace usbprep
{

namespace fs = std::filesystem;

namespace
{

// Markers make detection an exact comparison; keep the texts byte for byte, since installed
// systems hold them.
const char* const kTextA =
    "# corvane-usb-access generation A\n"
    "# Corvane USB meters (vendor 5c3e, product 0701): the console user gets access through\n"
    "# uaccess (this file sorts before 73-seat-late), remote users through the plugdev group.\n"
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"5c3e\", "
    "ATTR{idProduct}==\"0701\", TAG+=\"uaccess\", GROUP=\"plugdev\", MODE=\"0660\"\n";

const char* const kTextB = "# corvane-usb-access generation B\n"
                           "# Corvane USB meters (vendor 5c3e, product 0701): every user may use them.\n"
                           "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"5c3e\", ATTR{idProduct}==\"0701\", "
                           "MODE=\"0666\"\n";

// BUS and SYSFS keys were dropped from udev long ago: this rule grants nothing today.
const char* const kTextC = "# corvane-usb-access generation C\n"
                           "BUS==\"usb\", SYSFS{idVendor}==\"5c3e\", SYSFS{idProduct}==\"0701\", "
                           "MODE=\"0666\"\n";

// An empty file gives an empty string; nullopt stands for a file that cannot be sized or opened,
// or that exceeds 65536 bytes.
std::optional<std::string> ReadSmallFile(const fs::path& file)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Our rules are a few hundred bytes; anything large is not one of them.
    if (ec || size > 64 * 1024)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rule files of one folder by name.
std::map<std::string, fs::path> RuleFiles(const fs::path& dir)
{
    std::map<std::string, fs::path> files;
    std::error_code ec;
    // A missing folder sets ec, so the loop does not run and the map stays empty. An error in
    // mid-walk ends the loop with the entries found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // Only the last extension counts: "x.rules.bak" has ".bak" and is left out.
        if (p.extension() == ".rules")
            files[p.filename().string()] = p;
    }
    return files;
}

} // namespace

const std::vector<GenerationInfo>& Generations()
{
    // The rows must stand in the order of the enum, because InfoOf uses the enum value as the
    // index: Generation::C is 2 and picks the third row.
    static const std::vector<GenerationInfo> all = {
        {Generation::A, 'A', "70-corvane-meter.rules", "Corvane meter access rule (current)", kTextA},
        {Generation::B, 'B', "60-corvane-usb.rules", "Corvane meter access rule (older, all users)", kTextB},
        {Generation::C, 'C', "99-corvane.rules", "Corvane meter access rule (obsolete)", kTextC},
    };
    return all;
}

const GenerationInfo& InfoOf(Generation generation)
{
    return Generations()[static_cast<std::size_t>(generation)];
}

std::optional<Generation> GenerationOfText(const std::string& fileText)
{
    // One added space or a missing final newline makes a text unknown. An empty text matches no
    // row either, which keeps an empty mask file out of the detected rules.
    for (const auto& info : Generations())
        if (fileText == info.text)
            return info.generation;
    return std::nullopt;
}

fs::path AdminRulePath(const fs::path& root, const std::string& name)
{
    // kAdminRulesDir must stay relative: joining an absolute path would discard root and point at
    // the running system.
    return root / kAdminRulesDir / name;
}

fs::path VendorRulePath(const fs::path& root, const std::string& name)
{
    return root / kVendorRulesDir / name;
}

std::vector<InstalledRule> DetectRules(const fs::path& root)
{
    // udev reads each file name once: the administrator's copy wins over the vendor's.
    std::map<std::string, std::pair<fs::path, bool>> effective;
    // The vendor folder has to be entered first, since the second loop overwrites equal names.
    // With 70-corvane-meter.rules in both folders, the administrator's path remains, flagged
    // false; if that copy is empty, the name yields no rule at all.
    for (const auto& [name, path] : RuleFiles(root / kVendorRulesDir))
        effective[name] = {path, true};
    for (const auto& [name, path] : RuleFiles(root / kAdminRulesDir))
        effective[name] = {path, false};

    std::vector<InstalledRule> rules;
    for (const auto& [name, where] : effective) {
        const auto text = ReadSmallFile(where.first);
        if (!text)
            continue;
        if (const auto generation = GenerationOfText(*text)) {
            const std::string dir = where.second ? kVendorRulesDir : kAdminRulesDir;
            rules.push_back({*generation, where.first, "/" + dir + "/" + name, where.second});
        }
    }
    // Puts A before B before C; being stable, the sort keeps the map's name order within a
    // generation.
    std::stable_sort(rules.begin(), rules.end(), [](const InstalledRule& a, const InstalledRule& b) {
        return a.generation < b.generation;
    });
    return rules;
}

} // namespace usbprep
