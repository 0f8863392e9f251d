/*
 * Words the message for a refused USB meter and keeps the latest one process-wide. A mutex guards
 * the string and readers receive a copy, so reporting, clearing and reading may happen on
 * different threads.
 */
#include "link/UsbAccess.h"

#include "link/UsbBackend.h"

#include <mutex>

namespace {

std::mutex problemMutex;
std::u16string problem;

std::u16string Widen(const std::string& text)
{
    // Each byte becomes one UTF-16 unit without decoding, which is right for ASCII text.
    return std::u16string(text.begin(), text.end());
}

} // namespace

std::u16string UsbAccessProblemTextFor(const UsbDeviceDescription& device)
{
    // An empty location adds no brackets; "bus 1 port 1.4" becomes " (bus 1 port 1.4)".
    std::u16string where = device.location.empty() ? u"" : u" (" + Widen(device.location) + u")";
    return u"A USB meter is connected" + where +
           u", but this user is not allowed to use it. Run 'sudo usbprep --install' to grant "
           u"access, then unplug the meter, plug it in again and search again.";
}

std::u16string UsbAccessProblemText()
{
    std::lock_guard lock(problemMutex);
    return problem;
}

void ReportUsbAccessProblem(const UsbDeviceDescription& device)
{
    std::lock_guard lock(problemMutex);
    problem = UsbAccessProblemTextFor(device);
}

void ClearUsbAccessProblem()
{
    std::lock_guard lock(problemMutex);
    problem.clear();
}
