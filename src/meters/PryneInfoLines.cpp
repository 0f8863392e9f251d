/*
 * Pairs each device text with its label in display order; an empty text still gets its line, and
 * the status code is turned into words only for an identified meter.
 */
#include "meters/PryneInfoLines.h"

#include "core/MeterInfo.h"
#include "core/MeterTexts.h"

std::vector<MeterInfoLine> PryneInfoLines(const structMeterInfo& info)
{
    return {
        {u"Device Model: ", info.model},
        {u"Device Serial Number: ", info.serialNumber},
        {u"Device Software Version: ", info.softwareVersion},
        {u"Device Hardware Version: ", info.hardwareVersion},
        {u"Loader Software Version: ", info.loaderVersion},
        {u"Technician Name: ", info.technician},
        {u"Status: ", info.IsIdentified() ? MeterStatusText(info.status) : u"Not identified"},
    };
}
