/*
 * Reduces a meter list to one colour and one text: meters with status 0 are counted as good, and a
 * single deciding status is picked from the others.
 */
#include "shell/HardwareStatus.h"

namespace {

constexpr int64_t kErrorBits = 0x03;

QString CountText(int count)
{
    if (count == 0)
        return QStringLiteral("No Meter Detected");
    return count == 1 ? QStringLiteral("%1 Meter %2").arg(count).arg(QStringLiteral("Detected"))
                      : QStringLiteral("%1 Meters %2").arg(count).arg(QStringLiteral("Detected"));
}

} // namespace

HardwareStatus StatusOfMeterList(const MeterInfoList& meters)
{
    HardwareStatus status;
    status.count = static_cast<int>(meters.size());
    status.text = CountText(status.count);
    if (meters.empty()) {
        status.state = HardwareStatus::Red;
        return status;
    }
    int good = 0;
    int64_t deciding = 0;
    for (const structMeterInfo& meter : meters) {
        if (meter.status == 0) {
            ++good;
            continue;
        }
        // The last non-zero status decides, but one with an error bit is not displaced by one
        // with warning bits only.
        if (deciding == 0 || (meter.status & kErrorBits) != 0 || (deciding & kErrorBits) == 0)
            deciding = meter.status;
    }
    // deciding is still 0 only if each meter had status 0. Statuses 0x01 then 0x04 leave 0x01
    // deciding, as 0x04 has no error bit; with no good meter that is red. One more meter with
    // status 0 makes it yellow.
    if (deciding == 0)
        status.state = HardwareStatus::Green;
    else if (good == 0 && (deciding & kErrorBits) != 0)
        status.state = HardwareStatus::Red;
    else
        status.state = HardwareStatus::Yellow;
    return status;
}

HardwareStatus ScanningStatus()
{
    HardwareStatus status;
    status.state = HardwareStatus::Scanning;
    status.text = QStringLiteral("Scanning for Meters...");
    return status;
}
