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
    if (usbprep::CanShowWindow())
        return usbprep::RunDialog(argc, argv);
#endif
    // Built without Qt, or no display (a setup over ssh, a package script): the setup's install
    // steps still work on the console.
    return usbprep::RunWithoutWindow(args, std::cout, std::cerr);
}
