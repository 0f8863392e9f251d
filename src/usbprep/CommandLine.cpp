#include "usbprep/CommandLine.h"

#include "usbprep/Texts.h"

#include <memory>
#include <ostream>

namespace usbprep
{

const char* const kUsage =
    "Usage: usbprep [Install]\n"
    "       usbprep --status|--install|--remove [--root DIR]\n"
    "\n"
    "Gives users access to Corvane's USB meters (vendor 5c3e, product 0701) through a udev rule.\n"
    "Without options it shows the Corvane USB driver utility window; a first argument containing\n"
    "\"Install\" runs the setup's install steps.\n"
    "\n"
    "Options:\n"
    "  --status      list the recognised rules, one line each: \"generation X: PATH\"\n"
    "                (A current, B older, C obsolete), or \"No Corvane USB driver was detected.\"\n"
    "  --install     install the current rule (replacing an obsolete one), as the setup does\n"
    "  --remove      remove every recognised rule (a rule shipped by a package is masked by an\n"
    "                empty file of the same name in /etc/udev/rules.d)\n"
    "  --root DIR    work on the system tree under DIR instead of / (udev is not told)\n"
    "  --help        show this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Changing the rules needs administrator rights (sudo). Exit codes: 0 done, 1 failed or\n"
    "cancelled, 2 bad arguments.\n";

void ConsoleUi::AddListLine(const std::string& line)
{
    if (showList_)
        out_ << line << "\n";
}

void ConsoleUi::ShowMessage(const std::string& caption, const std::string& text)
{
    out_ << caption << " " << text << "\n";
}

bool ConsoleUi::Ask(const std::string& caption, const std::string& text, Buttons buttons)
{
    out_ << caption << " " << text << " [" << (buttons == Buttons::YesNo ? "Yes" : "OK") << "]\n";
    return true;
}

bool WantsCommandLine(const std::vector<std::string>& args)
{
    return !args.empty() && args[0].rfind("--", 0) == 0;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   CommandRunner* runner)
{
    std::string action;
    std::filesystem::path root = "/";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        }
        if (arg == "--version") {
            out << "usbprep " << CORVANE_VERSION << "\n";
            return 0;
        }
        if ((arg == "--status" || arg == "--install" || arg == "--remove") && action.empty()) {
            action = arg;
        } else if (arg == "--root" && i + 1 < args.size() && !args[i + 1].empty()) {
            root = args[++i];
        } else {
            err << "usbprep: unexpected argument '" << arg << "'\n\n" << kUsage;
            return 2;
        }
    }
    if (action.empty()) {
        err << "usbprep: say --status, --install or --remove\n\n" << kUsage;
        return 2;
    }

    std::unique_ptr<CommandRunner> own;
    if (!runner) {
        if (root == std::filesystem::path("/"))
            own = std::make_unique<SpawnCommandRunner>();
        else
            own = std::make_unique<SkippingCommandRunner>();
        runner = own.get();
    }

    UsbPrepOptions options;
    options.root = root;
    options.installMode = action == "--install";
    options.privileged = action != "--status" && MayWriteRules(root);

    ConsoleUi ui(out, action != "--status");
    UsbPrep prep(options, ui, *runner);
    if (action == "--status") {
        prep.Refresh();
        if (prep.rules().empty())
            out << texts::kNoneDetected << "\n";
        for (const auto& rule : prep.rules())
            out << "generation " << InfoOf(rule.generation).letter << ": " << rule.systemPath << "\n";
        return 0;
    }
    if (action == "--install") {
        prep.Start();
        bool current = false;
        for (const auto& rule : DetectRules(root))
            current = current || rule.generation != Generation::C;
        return prep.exitWithFailure() || !current ? 1 : 0;
    }
    prep.Refresh();
    prep.RemoveDriverButton();
    return prep.rules().empty() ? 0 : 1;
}

} // namespace usbprep
