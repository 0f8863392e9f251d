#include "usbprep/dialog/RunDialog.h"

#include "usbprep/CommandRunner.h"
#include "usbprep/dialog/UsbPrepDialog.h"

#include <QApplication>

namespace usbprep
{

namespace
{

int RunDialogWith(UsbPrepOptions options, CommandRunner& runner)
{
    const bool installMode = options.installMode;
    UsbPrepDialog dialog(std::move(options), runner);
    dialog.prep().Start();
    if (dialog.prep().exitWithFailure())
        return 1;
    // The setup's steps end here; run by hand, the window stays for the user.
    if (!installMode)
        dialog.exec();
    return 0;
}

} // namespace

int RunDialog(int argc, char** argv)
{
    const bool installMode = IsInstallMode(argc, argv);
    QApplication app(argc, argv);
    UsbPrepOptions options;
    options.installMode = installMode;
    options.privileged = MayWriteRules(options.root);
    SpawnCommandRunner runner;
    return RunDialogWith(std::move(options), runner);
}

} // namespace usbprep
