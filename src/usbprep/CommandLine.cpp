/*
 * Carries out usbprep's work from a console, with text output in place of the dialog.
 * RunCommandLine parses the arguments, checks the root and builds a UsbPrep on a ConsoleUi and a
 * CommandRunner, then makes the calls for the chosen action and turns the outcome into an exit
 * code. RunWithoutWindow rewrites a setup-style argument list and hands it to RunCommandLine.
 * WantsCommandLine and CanShowWindow supply the facts for choosing between console and window.
 */
#include "usbprep/CommandLine.h"

#include "usbprep/Texts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace usbprep
{

const char* const kUsage =
    "Usage: usbprep [Install]\n"
    "       usbprep --status|--install|--remove [--root DIR]\n"
    "\n"
    "Gives users access to Corvane's USB meters (vendor 5c3e, product 0701) through a udev rule.\n"
    "Without options it shows the Corvane USB driver utility window; a first argument containing\n"
    "\"Install\" runs the setup's install steps. Without a display those steps run on the console\n"
    "as --install does (the arguments after the first are --install's).\n"
    "\n"
    "Options:\n"
    "  --status      list the recognised rules, one line each: \"generation X: PATH\"\n"
    "                (A current, B older, C obsolete), or \"No Corvane USB driver was detected.\"\n"
    "  --install     install the current rule (replacing an obsolete one), as the setup does\n"
    "  --remove      remove every recognised rule (a rule shipped by a package is masked by an\n"
    "                empty file of the same name in /etc/udev/rules.d)\n"
    "  --root DIR    work on the system tree under DIR instead of / (udev is not told); DIR must\n"
    "                be an existing folder\n"
    "  --help        show this text and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Changing the rules needs administrator rights (sudo). usbprep follows no link below the\n"
    "root and replaces only its own files: a file with the rule's name that it did not write is\n"
    "left as it is, and the install fails. Exit codes: 0 done, 1 failed or cancelled, 2 bad\n"
    "arguments.\n";

void ConsoleUi::AddListLine(const std::string& line)
{
    if (showList_)
        out_ << line << "\n";
}

void ConsoleUi::ShowMessage(const std::string& caption, const std::string& text)
{
    out_ << caption << " " << text << "\n";
}

// Does not wait for input: it prints the question with the answer it gives, [Yes] or [OK], so an
// unattended script cannot hang here.
bool ConsoleUi::Ask(const std::string& caption, const std::string& text, Buttons buttons)
{
    out_ << caption << " " << text << " [" << (buttons == Buttons::YesNo ? "Yes" : "OK") << "]\n";
    return true;
}

bool WantsCommandLine(const std::vector<std::string>& args)
{
    // rfind limited to position 0 can match only at the start, so this is a prefix test on the
    // first argument.
    return !args.empty() && args[0].rfind("--", 0) == 0;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   CommandRunner* runner, const std::filesystem::path& liveRoot)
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
        // The empty() test admits a single action: in "--status --remove" the second one falls
        // through to the error branch. So does --root when it comes last or is followed by an
        // empty string.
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

    // A mistyped root must not become a new tree that looks installed.
    struct stat st {};
    // stat follows links, so the root itself may be a link to a folder. errno is read only after a
    // failed call, and an existing path that is no folder gets ENOTDIR, so strerror can describe
    // both cases.
    const int code = ::stat(root.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (code != 0) {
        err << "usbprep: --root " << root.string() << ": " << std::strerror(code) << "\n";
        return 2;
    }

    // Holds the default runner until this function returns, because runner is then a bare pointer
    // to it. A runner passed in stays the caller's.
    std::unique_ptr<CommandRunner> own;
    if (!runner) {
        own = std::make_unique<SpawnCommandRunner>();
        runner = own.get();
    }

    UsbPrepOptions options;
    options.root = root;
    options.installMode = action == "--install";
    // The && leaves MayWriteRules uncalled for --status, which changes nothing and needs no
    // rights.
    options.privileged = action != "--status" && MayWriteRules(root);
    options.liveRoot = liveRoot;

    // List lines are switched off for --status, which prints its own "generation X: PATH" lines
    // below; both together would mix two formats in output that scripts may read.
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
        // The result is also judged from the disk, read afresh after the run. A and B both count
        // as working rules; if C is the only one in effect, current stays false and the exit code
        // is 1 even when no failure was reported.
        for (const auto& rule : DetectRules(root))
            current = current || rule.generation != Generation::C;
        return prep.exitWithFailure() || !current ? 1 : 0;
    }
    prep.Refresh();
    prep.RemoveDriverButton();
    // Success is measured by what is left in the list, so a single remaining rule gives 1.
    return prep.rules().empty() ? 0 : 1;
}

} // namespace usbprep

namespace usbprep
{

bool CanShowWindow()
{
    // An empty variable counts as unset, so DISPLAY="" does not promise a display.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return true;
    // A platform chosen by name that needs no display server (offscreen, vnc, linuxfb ...).
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The comparisons look at prefixes, so "wayland-egl" is excluded along with "wayland". Those
    // need the display server that was not found above, while "offscreen" passes.
    return platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0 &&
           std::strncmp(platform, "wayland", 7) != 0;
}

int RunWithoutWindow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // The search is case-sensitive and matches anywhere in the argument: "/Install" is accepted,
    // "install" is not.
    if (args.empty() || args[0].find("Install") == std::string::npos) {
        err << texts::kNoWindow << "\n\n" << kUsage;
        return 2;
    }
    // The first argument is replaced, not kept: "Install --root /mnt" becomes "--install --root
    // /mnt". A second action among the rest is refused by RunCommandLine.
    std::vector<std::string> install = {"--install"};
    install.insert(install.end(), args.begin() + 1, args.end());
    return RunCommandLine(install, out, err);
}

} // namespace usbprep
