/*
 * Detects, installs and removes udev rule files under a chosen root and decides at start which of
 * these to offer. Refresh fills rules_ from disk, and the flows and buttons act on that snapshot,
 * so it is read again after a removal or a change of root. Writing ends in InstallCurrentRule or
 * RemoveRule, which do nothing without options_.privileged. A failed write leaves its reason in
 * lastFailure_ for FailureHint, ReloadUdev leaves its outcome in replugNeeded_, and a failed or
 * declined setup step sets exitWithFailure_.
 */
#include "usbprep/UsbPrep.h"

#include "usbprep/Texts.h"

#include "usbprep/RulesFolder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace usbprep
{

namespace fs = std::filesystem;
using namespace texts;

namespace
{

// Whether two paths name the same folder (a link or a bind mount of "/" is the running system).
bool SameFolder(const fs::path& a, const fs::path& b)
{
    // Device and inode together identify a folder, so differing spellings compare equal; if either
    // path cannot be read the answer is false.
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

// The match is case-sensitive and looks at argv[1] alone: "/Install" selects install mode,
// "--install" does not.
bool IsInstallMode(int argc, const char* const* argv)
{
    return argc > 1 && argv[1] != nullptr && std::strstr(argv[1], "Install") != nullptr;
}

// For a user other than root, the running system's "/" is refused outright, even when spelled
// through links or "..". Elsewhere the administrator's rules folder is probed, or the root itself
// while that folder does not exist yet.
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
    // A read-only file system or a missing folder is no matter of rights: the attempt says why.
    return ::access(probe.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

// Keeps references to ui and runner, so both must outlive this object. Neither is called here;
// rules_ stays empty until Start or Refresh.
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

// The root "/" becomes an empty prefix, as the separator added below would otherwise give a path
// starting with "//".
std::string UsbPrep::SearchPathText() const
{
    const std::string root = options_.root.string();
    const std::string prefix = root == "/" ? "" : root;
    return prefix + "/" + kAdminRulesDir + ", " + prefix + "/" + kVendorRulesDir;
}

// An old rule (C) takes precedence over A or B, so with both present the old-driver flow runs. In
// install mode C is replaced, A or B alone needs no action, and an empty list leads to Install. On
// a plain start the first two cases offer removal and an empty list does nothing.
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

// Rebuilds list and buttons from disk. Lines are numbered from 1, as in "1 - description, path".
// Remove is shown only with rules present and install enabled only without.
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

// One of the two udev folders is enough. A refused folder leaves options_ and rules_ as they were;
// an accepted one needs the rights worked out again and the rules read again, since removal
// combines rules_ with options_.root.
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

// privileged is tested first because an unprivileged attempt returns before setting lastFailure_,
// which may then describe an earlier action. For "--install" and root "/srv/t" the command reads
// "sudo usbprep --install --root /srv/t".
std::string UsbPrep::FailureHint(const char* option) const
{
    if (options_.privileged && !lastFailure_.ok() && !lastFailure_.AboutRights())
        return " " + lastFailure_.Text();
    std::string command = std::string("sudo usbprep ") + option;
    if (options_.root != fs::path("/"))
        command += " --root " + options_.root.string();
    return std::string(kAdminRights) + "\n\nRun this command as administrator:\n    " + command;
}

bool UsbPrep::ReloadUdev()
{
    // The running system's udev reads only its own folders: another tree waits for its system.
    if (!SameFolder(options_.root, options_.liveRoot)) {
        replugNeeded_ = true;
        return false;
    }
    // Without udevd (containers, chroots) the rule still takes effect at the next start.
    const bool reloaded = runner_.Run({"udevadm", "control", "--reload-rules"}).ok();
    // Reloading alone does not touch devices already plugged in; the trigger replays a change
    // event for matching ones. It runs only after a successful reload, and both must succeed to
    // spare the user a replug.
    const bool triggered = reloaded && runner_
                                           .Run({"udevadm", "trigger", "--action=change",
                                                 "--subsystem-match=usb", "--attr-match=idVendor=5c3e"})
                                           .ok();
    replugNeeded_ = !(reloaded && triggered);
    return !replugNeeded_;
}

// The result tells only whether the rule file was written. A failed reload still counts as
// installed and shows in replugNeeded_.
bool UsbPrep::InstallCurrentRule()
{
    if (!options_.privileged)
        return false;
    const auto& info = InfoOf(Generation::A);
    lastFailure_ = WriteAdminRule(options_.root, info.fileName, info.text);
    if (!lastFailure_.ok())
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
    const bool mask = rule.shippedByPackage || fs::exists(VendorRulePath(options_.root, name), ec);
    // With a vendor file of the same name, deleting the administrator's copy would bring the
    // vendor's rule back into force, so an empty file is written instead.
    const FileFailure failure =
        mask ? WriteAdminRule(options_.root, name, "") : RemoveAdminRule(options_.root, name);
    // Stored only on failure, so a later success in the same RemoveRules pass does not wipe the
    // reason.
    if (!failure.ok())
        lastFailure_ = failure;
    return failure.ok();
}

// A failure does not stop the loop: with three rules and one failure the answer is 2. udev is
// reloaded once for the whole batch, and rules_ is replaced only after the loop over it has ended.
int UsbPrep::RemoveRules(bool currentOnly)
{
    lastFailure_ = {};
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
    // Read before the first pass, because RemoveRules replaces rules_.
    const bool c = Has(Generation::C);
    bool failed = false;
    if (Has(Generation::A) || Has(Generation::B))
        failed = RemoveRules(true) == 0;
    // RemoveRules stands left of the || so that it runs even when the first pass failed. Either
    // pass removing nothing counts as a failure.
    if (c)
        failed = RemoveRules(false) == 0 || failed;
    if (failed)
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + FailureHint("--remove"));
    Refresh();
}

void UsbPrep::InstallLatestButton()
{
    if (!InstallCurrentRule()) {
        ui_.ShowMessage(kErrorCaption, std::string(kInstallError) + FailureHint("--install"));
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
        ui_.ShowMessage(kErrorCaption, std::string(kInstallError) + FailureHint("--install"));
        // The setup must not go on as if the meter were usable.
        exitWithFailure_ = true;
        return;
    }
    ui_.ShowMessage(kInstalledCaption, std::string(kLatestInstalled) + kReplugAfterInstall);
}

// Cancelling or removing nothing ends the flow before Install, so the new rule is not written
// beside an untouched old one. One removed rule is enough to go on.
void UsbPrep::ReplaceOldDriver()
{
    if (!ui_.Ask(kOldDriverCaption, kReplaceOld, Buttons::OkCancel)) {
        exitWithFailure_ = true;
        return;
    }
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    if (RemoveRules(false) == 0) {
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + FailureHint("--install"));
        exitWithFailure_ = true;
        return;
    }
    Install();
    // Install returns nothing, so its failure is read from the flag.
    if (!exitWithFailure_)
        ui_.ShowMessage(kWarningCaption, kReplugAfterInstall);
    Refresh();
}

void UsbPrep::ReportRemoval(int removed)
{
    if (removed > 0)
        ui_.ShowMessage(kRemovedCaption, std::string(kDriverRemoved) + kReplugAfterRemoval);
    else
        ui_.ShowMessage(kErrorCaption, std::string(kRemoveError) + FailureHint("--remove"));
    Refresh();
}

// Declining leaves exitWithFailure_ unset, so a plain start goes on to the window.
void UsbPrep::OfferOldDriverRemoval()
{
    if (!ui_.Ask(kOldDriverCaption, kOfferOldRemoval, Buttons::YesNo))
        return;
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    ReportRemoval(RemoveRules(false));
}

// Start comes here only when no C rule is listed, so the filter leaves nothing behind unasked.
void UsbPrep::OfferRemovalAtUninstall()
{
    if (!ui_.Ask(kRemoveDriverCaption, kOfferRemoval, Buttons::YesNo))
        return;
    ui_.ShowMessage(kWarningCaption, kUnplugWarning);
    ReportRemoval(RemoveRules(true));
}

} // namespace usbprep
