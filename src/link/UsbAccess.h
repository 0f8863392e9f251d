#pragma once
// What the user is told when a USB meter is plugged in but the system does not let this user
// open it (no udev rule yet): the text names the device and points to usbprep. Kept
// process-wide, so that the status bar or the command-line tool can show it after a search.
#include <string>

struct UsbDeviceDescription;

// The last such problem, empty when there was none since the last clear.
std::u16string UsbAccessProblemText();
// Records a refused device (the USB manager does this).
void ReportUsbAccessProblem(const UsbDeviceDescription& device);
void ClearUsbAccessProblem();
// The text for one refused device.
std::u16string UsbAccessProblemTextFor(const UsbDeviceDescription& device);
