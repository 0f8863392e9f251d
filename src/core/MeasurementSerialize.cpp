// The binary form of a measurement record inside report files.
#include "core/Archive.h"
#include "core/Measurement.h"

namespace {

// ReadWideTime() takes the words in this same order, with dayOfWeek between month and day, so the
// two functions have to change together.
void WriteWideTime(Archive& ar, const SystemTime& t)
{
    // All eight words in memory order, day of the week included.
    const uint16_t words[8] = {t.year, t.month, t.dayOfWeek, t.day,
                               t.hour, t.minute, t.second, t.milliseconds};
    ar.WriteWords(words, 8);
}

void ReadWideTime(Archive& ar, SystemTime& t)
{
    for (uint16_t* w : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second,
                        &t.milliseconds})
        *w = ar.ReadWord();
}

bool HasRepeatOf(int fileVersion, int platform)
{
    // Version 4 from a PC has a GPS fix but no repeatOf, and so does version 2 from CE. A file
    // without header, version -1, has no repeatOf on either platform.
    return (platform == kPlatformCE && fileVersion >= 3) ||
           (platform == kPlatformPC && fileVersion >= 5);
}

bool HasGpsFix(int fileVersion, int platform)
{
    return fileVersion >= 4 || platform == kPlatformCE;
}

} // namespace

// The order of the calls is the file format. The nine decimal numbers come first and share one
// call for both directions; the remaining fields are listed once for writing and once for reading,
// and both lists must keep the same order.
bool CMeasurement::Serialize(Archive& ar, int fileVersion, int platform)
{
    correctionFactor.Serialize(ar);
    correctionOffset.Serialize(ar);
    value.Serialize(ar);
    rawValue.Serialize(ar);
    x.Serialize(ar);
    y.Serialize(ar);
    z.Serialize(ar);
    sampleReference.Serialize(ar);
    sampleValue.Serialize(ar);

    // Writing ignores fileVersion and platform and puts out every optional field, so the header of
    // a written file must name a version and platform for which both tests above are true.
    if (ar.IsStoring()) {
        ar.WriteInt(static_cast<int32_t>(specificKind));
        ar.WriteFlag(isValid);
        ar.WriteInt(static_cast<int32_t>(sensor));
        ar.WriteInt(static_cast<int32_t>(entryState));
        ar.WriteInt(static_cast<int32_t>(quantity));
        ar.WriteInt(static_cast<int32_t>(unit));
        ar.WriteText(sampleId);
        ar.WriteText(comment);
        ar.WriteTime(timestamp);
        ar.WriteInt(static_cast<int32_t>(measurementId));
        ar.WriteInt(static_cast<int32_t>(repeatOf));
        ar.WriteInt(static_cast<int32_t>(rowPosition));
        ar.WriteInt(gridIndex);
        ar.WriteInt(spareInt);
        ar.WriteFlag(spareFlag);
        WriteWideTime(ar, gpsFix.gpsTime);
        ar.WriteDouble(gpsFix.latitude);
        ar.WriteDouble(gpsFix.longitude);
        for (int32_t v : gpsFix.gpsData)
            ar.WriteInt(v);
        return ar.ok();
    }

    specificKind = ar.ReadInt();
    isValid = ar.ReadFlag();
    sensor = ar.ReadInt();
    entryState = ar.ReadInt();
    quantity = ar.ReadInt();
    unit = ar.ReadInt();
    sampleId = ar.ReadText();
    comment = ar.ReadText();
    ar.ReadTime(timestamp);
    measurementId = ar.ReadInt();
    // Reading an absent field would shift everything after it by one integer. When it is skipped,
    // repeatOf keeps the value the record had before.
    if (HasRepeatOf(fileVersion, platform))
        repeatOf = ar.ReadInt();
    rowPosition = ar.ReadInt();
    gridIndex = ar.ReadInt();
    spareInt = ar.ReadInt();
    spareFlag = ar.ReadFlag();
    if (HasGpsFix(fileVersion, platform)) {
        ReadWideTime(ar, gpsFix.gpsTime);
        gpsFix.latitude = ar.ReadDouble();
        gpsFix.longitude = ar.ReadDouble();
        for (int32_t& v : gpsFix.gpsData)
            v = ar.ReadInt();
    }
    // The selection is not in the file, so a record object that is read into again must not keep
    // its old mark.
    selected = false;
    return ar.ok();
}
