/*
 * Keeps the tables of sensors and starting settings per report family, and unpacks a selected tree
 * item into a family and a sensor. TypeDescription and SensorOffered work on that unpacked pair.
 * The drift check has no sensor list, so the code treats it apart wherever a sensor matters.
 */
#include "setup/model/ReportTypes.h"

#include <algorithm>

#include "core/TableColumn.h"
#include "core/Vocabulary.h"

FamilyDefaults DefaultsOfFamily(int64_t family)
{
    switch (family) {
    case ReportSampleStudy:
        return {0, ColSampleId | ColMeas | ColSampleVariable | ColComment};
    case ReportLinearStudy:
        return {1, ColSampleId | ColDepth | ColMeas | ColComment};
    case ReportSurfaceStudy:
        return {2, ColSampleId | ColPosition | ColMeas | ColComment};
    case ReportDriftCheck:
        return {1, ColSampleId | ColTime | ColMeas | ColComment};
    default:
        return {};
    }
}

std::vector<int64_t> SensorsOfFamily(int64_t family)
{
    switch (family) {
    case ReportSampleStudy:
        return {SensorOzzel2, SensorOzzel5, SensorOzzel7, SensorOzzel9};
    case ReportLinearStudy:
        return {SensorOzzel3, SensorOzzel5, SensorOzzel8, SensorOzzel9};
    case ReportSurfaceStudy:
        return {SensorOzzel4, SensorOzzel6, SensorOzzel9};
    default:
        return {};
    }
}

std::vector<int64_t> TypeFamilies()
{
    return {ReportSampleStudy, ReportLinearStudy, ReportSurfaceStudy, ReportDriftCheck};
}

TypeChoice TypeChoiceOf(int64_t itemValue, bool familyItem)
{
    TypeChoice choice;
    // Undoes TypeItemValue, which works only for sensors from 0 to 255: family 2 with sensor 5 is
    // 517, 517 / 256 gives 2 and 517 - 512 gives 5.
    choice.family = itemValue / 256;
    if (familyItem)
        choice.sensor = choice.family == ReportDriftCheck ? kDriftCheckSensor : -1;
    else
        choice.sensor = itemValue - choice.family * 256;
    return choice;
}

std::u16string TypeDescription(const TypeChoice& choice)
{
    // Relies on the four family values being consecutive; the -1 of a choice not made yet is
    // caught here too.
    if (choice.family < ReportSampleStudy || choice.family > ReportDriftCheck)
        return u"Please select the type of report for more information";
    if (choice.family == ReportDriftCheck)
        return ReportFamilyName(choice.family) + u"  for any sensor ";
    if (choice.sensor < 0)
        return ReportFamilyGraphDescription(choice.family) + u" Please select your instrument.";
    return ReportFamilyName(choice.family) + u" using the " + SensorLabel(choice.sensor);
}

bool SensorOffered(int64_t family, int64_t sensor)
{
    // SensorsOfFamily answers an empty list for the drift check, so the search below would refuse
    // its sensor 0.
    if (family == ReportDriftCheck)
        return sensor == kDriftCheckSensor;
    const auto sensors = SensorsOfFamily(family);
    return std::find(sensors.begin(), sensors.end(), sensor) != sensors.end();
}
