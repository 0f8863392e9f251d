#pragma once
// The utility's work without a screen: list the installed access rules, install the current
// one, remove them, and the start-up decision that the setup (argument "Install") or a plain
// start triggers. Every message and question goes through UsbPrepUi, so the Qt dialog, the
// command line and the tests drive the same flows.

#include "usbprep/AccessRules.h"
#include "usbprep/CommandRunner.h"
#include "usbprep/RulesFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace usbprep
{

enum class Buttons { YesNo, OkCancel };

class UsbPrepUi
{
public:
    virtual ~UsbPrepUi() = default;
    virtual void ClearList() = 0;
    virtual void AddListLine(const std::string& line) = 0;
    virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
    // True for Yes or OK.
    virtual bool Ask(const std::string& caption, const std::string& text, Buttons buttons) = 0;
    virtual void SetRemoveShown(bool) {}
    virtual void SetInstallEnabled(bool) {}
};

struct UsbPrepOptions {
    std::filesystem::path root = "/";
    bool installMode = false;
    // May write the rules folders (root, or a root the user owns).
    bool privileged = true;
    // The root of the running system, whose udev is told about changes; udev commands run
    // only while root is this folder.
    std::filesystem::path liveRoot = "/";
};

// "Install" anywhere in the first argument selects install mode.
bool IsInstallMode(int argc, const char* const* argv);
// Whether this process may change the rules under root.
bool MayWriteRules(const std::filesystem::path& root);

class UsbPrep
{
public:
    UsbPrep(UsbPrepOptions options, UsbPrepUi& ui, CommandRunner& runner);

    // Lists, then acts as the setup or the user starting the program expects.
    void Start();
    void Refresh();
    void RemoveDriverButton();
    void InstallLatestButton();
    // A new root chosen by "Browse..."; false when it holds no udev folders.
    bool UseRoot(const std::filesystem::path& root);

    // Writes the current rule and reloads udev; false when the rule could not be written.
    bool InstallCurrentRule();
    // Removes the listed rules that pass the filter; answers how many were removed.
    int RemoveRules(bool currentOnly);

    const std::vector<InstalledRule>& rules() const { return rules_; }
    const std::filesystem::path& root() const { return options_.root; }
    std::string SearchPathText() const;
    bool exitWithFailure() const { return exitWithFailure_; }
    // udev could not be told about the change: the meter needs to be plugged in again.
    bool replugNeeded() const { return replugNeeded_; }
    bool Has(Generation generation) const;

private:
    void Install();
    void ReplaceOldDriver();
    void OfferOldDriverRemoval();
    void OfferRemovalAtUninstall();
    void ReportRemoval(int removed);
    bool ReloadUdev();
    // Why a change failed: the administrator's command, or the real reason when it was not a
    // matter of rights.
    std::string FailureHint(const char* option) const;
    bool RemoveRule(const InstalledRule& rule);

    UsbPrepOptions options_;
    UsbPrepUi& ui_;
    CommandRunner& runner_;
    std::vector<InstalledRule> rules_;
    bool exitWithFailure_ = false;
    bool replugNeeded_ = false;
    FileFailure lastFailure_;
};

} // namespace usbprep
