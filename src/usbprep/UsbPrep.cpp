#include "usbprep/UsbPrep.h"

#include "usbprep/Texts.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace usbprep
{

namespace fs = std::filesystem;
using namespace texts;

namespace
{

// Writes beside the target and renames, so udev never reads half a rule.
bool WriteFileAtomically(const fs::path& target, const std::string& text)
{
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        out.flush();
        if (!out) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::permissions(
        temp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
        ec);
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace

bool IsInstallMode(int argc, const char* const* argv)
{
    return argc > 1 && argv[1] != nullptr && std::strstr(argv[1], "Install") != nullptr;
}

bool MayWriteRules(const fs::path& root)
{
    if (::geteuid() == 0)
        return true;
    // Under a root of one's own (a scratch tree) no administrator is needed.
    if (fs::weakly_canonical(root) == fs::path("/"))
        return false;
    const fs::path admin = root / kAdminRulesDir;
    std::error_code ec;
    const fs::path probe = fs::exists(admin, ec) ? admin : root;
    return ::access(probe.c_str(), W_OK) == 0;
}

UsbPrep::UsbPrep(UsbPrepOptions options, UsbPrepUi& ui, CommandRunner& runner)
    : options_(std::move(options)), ui_(ui), runner_(runner)
{
}

bool UsbPrep::Has(Generation generation) const
{
    for (const auto& rule : rules_)
        if (rule.generation == generation)
            return true;
    return false;
}

std::string UsbPrep::SearchPathText() const
{
    const std::string root = options_.root.string();
    const std::string prefix = root == "/" ? "" : root;
    return prefix + "/" + kAdminRulesDir + ", " + prefix + "/" + kVendorRulesDir;
}

void UsbPrep::Start()
{
    Refresh();
    const bool c = Has(Generation::C);
    const bool current = Has(Generation::A) || Has(Generation::B);
    if (c) {
        if (options_.installMode)
            ReplaceOldDriver();
        else
            OfferOldDriverRemoval();
    } else if (current) {
        if (!options_.installMode)
            OfferRemovalAtUninstall();
    } else if (options_.installMode) {
        Install();
    }
    if (exitWithFailure_)
        ui_.ShowMessage(kErrorCaption, kExitFailure);
}

void UsbPrep::Refresh()
{
    ui_.ClearList();
    ui_.AddListLine(kSearching);
    rules_ = DetectRules(options_.root);
    int number = 1;
    for (const auto& rule : rules_)
        ui_.AddListLine(std::to_string(number++) + " - " + InfoOf(rule.generation).description + ", " +
                        rule.systemPath);
    ui_.SetRemoveShown(!rules_.empty());
    if (rules_.empty())
        ui_.AddListLine(kNoneDetected);
    ui_.SetInstallEnabled(rules_.empty());
}

bool UsbPrep::UseRoot(const fs::path& root)
{
    std::error_code ec;
    if (!fs::is_directory(root / "etc/udev", ec) && !fs::is_directory(root / "usr/lib/udev", ec)) {
        ui_.ShowMessage(kErrorCaption, kNotLocated);
        return false;
    }
    options_.root = root;
    options_.privileged = MayWriteRules(root);
    Refresh();
    return true;
}

std::string UsbPrep::AdminHint(const char* option) const
{
    std::string command = std::string("sudo usbprep ") + option;
    if (options_.root != fs::path("/"))
        command += " --root " + options_.root.string();
    return std::string(kAdminRights) + "\n\nRun this command as administrator:\n    " + command;
}

bool UsbPrep::ReloadUdev()
{
    // Without udevd (containers, chroots) the rule still takes effect at the next start.
    const bool reloaded = runner_.Run({"udevadm", "control", "--reload-rules"}).ok();
    const bool triggered = reloaded && runner_
                                           .Run({"udevadm", "trigger", "--action=change",
                                                 "--subsystem-match=usb", "--attr-match=idVendor=5c3e"})
                                           .ok();
    replugNeeded_ = !(reloaded && triggered);
    return !replugNeeded_;
}

bool UsbPrep::InstallCurrentRule()
{
    if (!options_.privileged)
        return false;
    const auto& info = InfoOf(Generation::A);
    if (!WriteFileAtomically(AdminRulePath(options_.root, info.fileName), info.text))
        return false;
    ui_.AddListLine(kInstalledDriver);
    ReloadUdev();
    ui_.AddListLine(kInstalledDevice);
    return true;
}

bool UsbPrep::RemoveRule(const InstalledRule& rule)
{
    if (!options_.privileged)
        return false;
    const std::string name = rule.file.filename().string();
    std::error_code ec;
    // A package's file is the package's to delete: an empty file of the same name in the
    // administrator's folder masks it, and a package update will not bring it back.
    if (rule.shippedByPackage || fs::exists(VendorRulePath(options_.root, name), ec))
        return WriteFileAtomically(AdminRulePath(options_.root, name), "");
    return fs::remove(rule.file, ec) && !ec;
}

int UsbPrep::RemoveRules(bool currentOnly)
{
    int removed = 0;
    for (const auto& rule : rules_) {
        if (currentOnly && rule.generation == Generation::C)
            continue;
        const bool ok = RemoveRule(rule);
        ui_.AddListLine(ok ? kRemoved : kRemoveFailed);
        removed += ok ? 1 : 0;
    }
    if (removed > 0)
        ReloadUdev();
    rules_ = DetectRules(options_.root);
    return removed;
}

void UsbPrep::RemoveDriverButton()
{
    if (rules_.empty())
        return;
    const bool c = Has(Generation::C);
    bool failed = false;
    if (Has(Generation::A) || Has(Generation::B))
        failed = RemoveRules(true) == 0;
    if (c)
        failed = RemoveRules(false) == 0 || failed;
    if (failed)
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + AdminHint("--remove"));
    Refresh();
}

void UsbPrep::InstallLatestButton()
{
    if (!InstallCurrentRule()) {
        ui_.ShowMessage(kErrorCaption, std::string(kInstallError) + AdminHint("--install"));
        return;
    }
    ui_.ShowMessage(kDriverOperation, replugNeeded_ ? kInstalledReplug : kInstalledShort);
    Refresh();
}

void UsbPrep::Install()
{
    // udev applies the rule to meters plugged in later, so nobody needs to plug one in now.
    ui_.ShowMessage(kInstallCaption, kWillInstall);
    if (!InstallCurrentRule()) {
        ui_.ShowMessage(kErrorCaption, std::string(kInstallError) + AdminHint("--install"));
        // The setup must not go on as if the meter were usable.
        exitWithFailure_ = true;
        return;
    }
    ui_.ShowMessage(kInstalledCaption, std::string(kLatestInstalled) + kReplugAfterInstall);
}

void UsbPrep::ReplaceOldDriver()
{
    if (!ui_.Ask(kOldDriverCaption, kReplaceOld, Buttons::OkCancel)) {
        exitWithFailure_ = true;
        return;
    }
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    if (RemoveRules(false) == 0) {
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + AdminHint("--install"));
        exitWithFailure_ = true;
        return;
    }
    Install();
    if (!exitWithFailure_)
        ui_.ShowMessage(kWarningCaption, kReplugAfterInstall);
    Refresh();
}

void UsbPrep::ReportRemoval(int removed)
{
    if (removed > 0)
        ui_.ShowMessage(kRemovedCaption, std::string(kDriverRemoved) + kReplugAfterRemoval);
    else
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + AdminHint("--remove"));
    Refresh();
}

void UsbPrep::OfferOldDriverRemoval()
{
    if (!ui_.Ask(kOldDriverCaption, kOfferOldRemoval, Buttons::YesNo))
        return;
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    ReportRemoval(RemoveRules(false));
}

void UsbPrep::OfferRemovalAtUninstall()
{
    if (!ui_.Ask(kRemoveDriverCaption, kOfferRemoval, Buttons::YesNo))
        return;
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    ReportRemoval(RemoveRules(true));
}

} // namespace usbprep
