/*
 * Decides from a meter's status and owner how it is listed and whether it can be taken.
 * MeterUsable holds the rule, and both the search for a first meter and the check of a choice go
 * through it.
 */
#include "setup/model/HardwareList.h"

#include "core/MeterTexts.h"
#include "runtime/Dialogs.h"

namespace
{

bool HeldByOther(const structMeterInfo& meter, uint64_t self)
{
    // An owner of 0 means that nobody holds the meter.
    return meter.owner != 0 && meter.owner != self;
}

} // namespace

std::u16string MeterLine(const structMeterInfo& meter, uint64_t self)
{
    std::u16string line = MeterLabel(meter);
    // Bits 4 and 8 are tested first, so a status of 5 reads as a warning and not an error.
    // MeterUsable still refuses it, since it accepts only 0.
    if ((meter.status & (4 | 8)) != 0)
        line += u" (hardware warning)";
    else if (meter.status != 0)
        line += u" (hardware error )";
    else if (HeldByOther(meter, self))
        line += u" (In use)";
    return line;
}

bool MeterUsable(const structMeterInfo& meter, uint64_t self)
{
    return meter.status == 0 && !HeldByOther(meter, self);
}

int64_t FirstUsableMeter(const std::vector<structMeterInfo>& meters, uint64_t self)
{
    for (size_t i = 0; i < meters.size(); ++i)
        if (MeterUsable(meters[i], self))
            return static_cast<int64_t>(i);
    return -1;
}

bool CheckMeterChoice(Dialogs& dialogs, const structMeterInfo& meter, uint64_t self)
{
    if (MeterUsable(meter, self))
        return true;
    dialogs.MessageBox(
        u"The selected device seems to have a hardware problem. Please choose a different device.",
        u"INCOMPATIBLE HARDWARE!", MB_ICONERROR, MB_OK);
    return false;
}
