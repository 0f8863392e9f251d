// usbprep: the dialog without options (or with "Install" first), the command-line mode with
// --status, --install or --remove.

#include "usbprep/CommandLine.h"

#include <iostream>
#include <string>
#include <vector>

#ifdef USBPREP_GUI
#include "usbprep/dialog/RunDialog.h"
#endif

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (usbprep::WantsCommandLine(args))
        return usbprep::RunCommandLine(args, std::cout, std::cerr);
#ifdef USBPREP_GUI
    return usbprep::RunDialog(argc, argv);
#else
    // Built without Qt: the setup's install steps still work on the console.
    if (!usbprep::IsInstallMode(argc, argv)) {
        std::cout << usbprep::kUsage;
        return 2;
    }
    return usbprep::RunCommandLine({"--install"}, std::cout, std::cerr);
#endif
}
