/*
 * Holds the captions, list lines and message texts as compile-time C strings; being inline, they
 * can be included by several sources without duplicate definitions. The flows pair a caption with
 * a text and hand both to UsbPrepUi. Some texts are halves joined at run time, so a leading or
 * trailing space is part of the wording. The dialog also compares captions to choose an icon.
 */
#pragma once
// The utility's own texts, kept together so the dialog, the command line and the tests agree.

namespace usbprep::texts
{

inline constexpr const char* kCaption = "Corvane USB driver utility";
// Refresh adds this right after clearing and leaves it there, so with no rule found the list holds
// two lines: this one and kNoneDetected.
inline constexpr const char* kSearching = "Searching for currently installed USB Device Drivers...";
inline constexpr const char* kNoneDetected = "No Corvane USB driver was detected.";
inline constexpr const char* kRemoved = "The driver was successfully removed.";
inline constexpr const char* kRemoveFailed = "Failed to remove driver!!";
// Added once the rule file is written; kInstalledDevice follows the attempt to reload udev,
// whether or not that succeeded.
inline constexpr const char* kInstalledDriver = "Installed driver..";
inline constexpr const char* kInstalledDevice = "Installed device..";

inline constexpr const char* kDriverOperation = "Driver Operation";
inline constexpr const char* kInstalledShort = "USB device driver for Corvane is installed.";
// InstallLatestButton shows this in place of kInstalledShort while replugNeeded_ is set.
inline constexpr const char* kInstalledReplug = "USB device driver for Corvane is installed. It is strongly "
                                                "recommended that you unplug and replug the meter, before "
                                                "using the device.";

inline constexpr const char* kInstallCaption = "INSTALL!";
inline constexpr const char* kWillInstall =
    "The installer will attempt to install the new USB device driver.";
inline constexpr const char* kInstalledCaption = "Installed!";
// The trailing space separates it from kReplugAfterInstall, which Install appends.
inline constexpr const char* kLatestInstalled = "The latest USB driver is installed. ";
inline constexpr const char* kReplugAfterInstall =
    "To ensure that the new driver works correctly, please unplug and replug the meter.";

inline constexpr const char* kOldDriverCaption = "Old Driver Detected";
// Names 'Ok' and 'Cancel', so it has to be asked with Buttons::OkCancel; kOfferOldRemoval and
// kOfferRemoval name 'Yes' and 'No' and go with Buttons::YesNo.
inline constexpr const char* kReplaceOld =
    "The installer has detected an old USB device driver that is not compatible with the current "
    "application. To remove this driver click 'Ok'.\nIf you would prefer to exit the Setup, click 'Cancel'.";
inline constexpr const char* kOfferOldRemoval =
    "While removing the application, it is detected that an old USB device driver in installed on this "
    "PC. To remove this driver click 'Yes' or 'No' to skip";
inline constexpr const char* kWarningCaption = "WARNING!";
inline constexpr const char* kUnplugWarning =
    "Please ensure that there is no Pryne device connected to the PC using USB port, before you click "
    "'Ok'.";
inline constexpr const char* kRemovedCaption = "Driver Removed!";
inline constexpr const char* kDriverRemoved = "The USB device driver is removed. ";
inline constexpr const char* kReplugAfterRemoval =
    "To ensure that the driver removal is complete, please unplug and replug the meter.";
inline constexpr const char* kRemoveDriverCaption = "Remove Driver?";
inline constexpr const char* kOfferRemoval =
    "Remove the Corvane USB device driver, as well as the application? To remove the driver, click 'Yes' "
    "or to remove the application only, click 'No'.";

// Selects the critical icon in the dialog, as kWarningCaption selects the warning icon.
inline constexpr const char* kErrorCaption = "ERROR!";
inline constexpr const char* kRemoveError = "There was an error while trying to remove the driver!";
inline constexpr const char* kInstallError = "There was an error while trying to install the driver!";
// The leading space joins it to kRemoveError or kInstallError.
inline constexpr const char* kAdminRights =
    " Make sure you run the installation program, while you have 'Administrator' rights as a user.";
// Said after a path: a file with our rule's name that we did not write, or a link.
inline constexpr const char* kForeignRule = "is not a Corvane rule and was left as it is: move it away and try again.";
inline constexpr const char* kIsALink = "is a symbolic link, which usbprep does not follow";
inline constexpr const char* kNoWindow =
    "usbprep: no display to show the window on; use --status, --install or --remove";
// Shown as plain text; the exit code 1 comes from RunDialog reading exitWithFailure().
inline constexpr const char* kExitFailure = " AfxPostQuitMessage(EXIT_FAILURE ";

inline constexpr const char* kFindInstaller = "Find Installer";
inline constexpr const char* kNotLocated =
    "Could not locate Corvane USB driver files in the selected directory!";
// Qt takes the ampersand as the mark for the mnemonic letter A and does not display it.
inline constexpr const char* kAboutItem = "&About Usbprep...";
inline constexpr const char* kAboutCaption = "About Usbprep";
inline constexpr const char* kAboutVersion = "Usbprep Version 1.0";

} // namespace usbprep::texts
