#pragma once
// usbprep's command-line mode for package scripts, administrators and tests.

#include "usbprep/CommandRunner.h"
#include "usbprep/UsbPrep.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace usbprep
{

extern const char* const kUsage;

// Prints the texts the dialog would show; questions are answered Yes/OK, since choosing the
// option is the consent.
class ConsoleUi final : public UsbPrepUi
{
public:
    ConsoleUi(std::ostream& out, bool showList) : out_(out), showList_(showList) {}
    void ClearList() override {}
    void AddListLine(const std::string& line) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    bool Ask(const std::string& caption, const std::string& text, Buttons buttons) override;

private:
    std::ostream& out_;
    bool showList_;
};

// True when the arguments ask for the command-line mode (rather than the dialog).
bool WantsCommandLine(const std::vector<std::string>& args);

// args without the program name. runner == nullptr: the real one; it runs udev commands only
// when the root is liveRoot (the running system's).
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   CommandRunner* runner = nullptr, const std::filesystem::path& liveRoot = "/");

// Whether a window can be shown: a display, or a Qt platform that needs none.
bool CanShowWindow();

// Without a window: the setup's "Install" (first argument) runs as --install, with the other
// arguments as --install's; anything else is refused (exit code 2).
int RunWithoutWindow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace usbprep
