/*
 * Turns one measurement record into label and value texts and checks a position against fixed
 * limits. MeasurementInfo appends its lines in the order the dialog shows them, so moving a
 * push_back moves a row. The corrected and raw values pass through the report's unit and notation,
 * while the reference and sample values are printed in full without that conversion. The range
 * check and its message work without a record.
 */
#include "view/model/MeasurementInfo.h"

#include <cmath>

#include "core/DateTimeText.h"
#include "core/Measurement.h"
#include "core/NumberText.h"
#include "core/Vocabulary.h"
#include "report/DisplayUnits.h"
#include "report/TableFormat.h"

namespace
{

std::u16string ValueWithUnit(const CGreat& value, const TableFormat& f)
{
    return f.Notation(ToStatisticsUnit(value, f.unit, f.specificKind, f.ozzelMeter)) + u" " +
           UnitShortName(f.unit);
}

// An exact zero gives an empty text, so the label stands alone instead of showing a 0.
std::u16string FullUnlessZero(const CGreat& value)
{
    return value.ToDouble() == 0.0 ? std::u16string() : value.FormatFull();
}

// Counts from midnight, leaving the date out: 01:02:03.004 gives (3600 + 120 + 3) * 1000 + 4 =
// 3723004.
int64_t TimeOfDayMilliseconds(const SystemTime& t)
{
    return (int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second) * 1000 + t.milliseconds;
}

} // namespace

MeasurementInfoTexts MeasurementInfo(const CMeasurement& m, const TableFormat& format)
{
    MeasurementInfoTexts t;
    t.lines.push_back({u"Measurements Identification:", m.sampleId});
    t.lines.push_back({u"Date/Time of Measurement:",
                       DateText(m.timestamp) + u"  -  " + DurationText(TimeOfDayMilliseconds(m.timestamp))});
    t.lines.push_back({u"Position in meters (X,Y,Z):", u"( " + ShortNumberText(m.x.ToDouble(), u'.') +
                                                           u" , " + ShortNumberText(m.y.ToDouble(), u'.') +
                                                           u" , " + DecimalTextKeepPoint(m.z.ToDouble()) +
                                                           u" )"});
    t.lines.push_back({u"GPS (Logitude, Latitude):", u"(Long. " + DecimalTextKeepPoint(m.gpsFix.longitude) +
                                                         u" , Lat. " +
                                                         DecimalTextKeepPoint(m.gpsFix.latitude) + u")"});
    t.lines.push_back({u"Corrected Value of Measurement:", ValueWithUnit(m.value, format)});
    t.lines.push_back({u"Raw Value of Measurement:", ValueWithUnit(m.rawValue, format)});
    t.lines.push_back({u"Correction Applied (Factor, Offset):",
                       u"( " + DecimalTextKeepPoint(m.correctionFactor.ToDouble()) + u" , " +
                           DecimalTextKeepPoint(m.correctionOffset.ToDouble()) + u" )"});
    t.lines.push_back({ReferenceValuePrompt(m.specificKind), FullUnlessZero(m.sampleReference)});
    t.lines.push_back({SampleInfoText(m.specificKind), FullUnlessZero(m.sampleValue)});
    t.comment = u"Comment:\r\n" + m.comment;
    // The note is joined directly to the comment text, with no line break or space between them.
    if (m.repeatOf > 0)
        t.comment += kRepeatedMeasurementNote;
    return t;
}

// Both limits are inclusive, so 0 and 4294967295 pass; NaN and the infinities are refused.
bool PositionInRange(double value)
{
    return std::isfinite(value) && value >= kPositionMinimum && value <= kPositionMaximum;
}

std::u16string PositionRangeMessage()
{
    return u"Please enter a number between 0 and 4294967295.";
}
