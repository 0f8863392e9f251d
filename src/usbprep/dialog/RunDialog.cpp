#include "usbprep/dialog/RunDialog.h"

#include "usbprep/CommandRunner.h"
#include "usbprep/dialog/UsbPrepDialog.h"

#include <QApplication>

namespace usbprep
{

int RunDialogWith(UsbPrepOptions options, CommandRunner& runner, bool showWindow);

int RunDialog(int argc, char** argv)
{
    const bool installMode = IsInstallMode(argc, argv);
    QApplication app(argc, argv);
    UsbPrepOptions options;
    options.installMode = installMode;
    options.privileged = MayWriteRules(options.root);
    SpawnCommandRunner runner;
    return RunDialogWith(std::move(options), runner, true);
}

} // namespace usbprep
