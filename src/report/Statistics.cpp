/*
 * Turns a list of measurements into the display texts of a report's statistics: count, period,
 * extremes, average, deviation and position intervals. StatisticsSettingsOf gathers the notation
 * and unit from a table format and the smallest X and Y spacings from the document's store.
 * StoreMeasurements copies the store's records into a list, and ComputeStatistics reduces such a
 * list to texts under those settings. StatisticsLines then lays the texts out with labels and
 * group headings. Nothing is kept between calls. The spacings come from the store and not from the
 * list, so the settings and the list need to belong to the same report.
 */
#include "report/Statistics.h"

#include "core/Great.h"
#include "core/Measurement.h"
#include "core/SystemTime.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/DisplayUnits.h"
#include "report/TableFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{

// Each byte becomes one UTF-16 unit, which is right for ASCII such as digits and unit letters but
// would split a multi-byte UTF-8 character. The step through unsigned char keeps a byte above 127
// from being sign-extended.
std::u16string Widen(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != '\0'; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

// Seconds since 1970 of a stored UTC time, milliseconds ignored. The stamps are UTC, so the
// difference of two is the true elapsed time, also across a daylight-saving change.
int64_t SecondsOf(const SystemTime& t)
{
    using namespace std::chrono;
    const sys_days day = year{t.year} / month{t.month} / std::chrono::day{t.day};
    return day.time_since_epoch().count() * int64_t{86400} + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 +
           int64_t{t.second};
}

std::u16string Notation(const CGreat& v, const StatisticsSettings& s)
{
    return FormatNotation(v, static_cast<int>(s.notationStyle), s.notationExponent,
                          static_cast<unsigned>(s.notationDigits));
}

// The value is converted to the display unit before it is formatted, so the notation settings act
// on the converted number. Depths and positions go through Notation directly: they are neither
// converted nor given a unit.
std::u16string WithUnit(const CGreat& v, const StatisticsSettings& s)
{
    return Notation(ToStatisticsUnit(v, s.unit, s.specificKind, s.ozzelMeter), s) + u" " +
           UnitShortName(s.unit);
}

} // namespace

// Expects a span that is not negative. Below an hour it shows minutes and seconds (3599 gives "59
// m 59 s"), from a day up it drops the seconds (90061 gives "1 d 01 h 01 m"), and between them it
// shows hours, minutes and seconds.
std::u16string StatisticsPeriodText(int64_t seconds)
{
    const int64_t days = seconds / 86400;
    const int hours = static_cast<int>(seconds / 3600 % 24);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    char buf[64];
    if (seconds < 3600)
        std::snprintf(buf, sizeof buf, "%02d m %02d s", minutes, secs);
    else if (seconds >= 86400)
        std::snprintf(buf, sizeof buf, "%lld d %02d h %02d m", static_cast<long long>(days), hours, minutes);
    else
        std::snprintf(buf, sizeof buf, "%02d h %02d m %02d s", hours, minutes, secs);
    return Widen(buf);
}

std::u16string StatisticsIntervalText(double interval)
{
    // Even the largest double fits: 309 digits before the point, the point, six decimals and a
    // sign.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", 6, interval);
    return Widen(buf);
}

// An empty list returns the texts as default-constructed, which also keeps front() and the
// divisions by the count below valid.
StatisticsTexts ComputeStatistics(const std::vector<CMeasurement>& measurements,
                                  const StatisticsSettings& settings)
{
    StatisticsTexts t;
    if (measurements.empty())
        return t;

    t.count = Widen(std::to_string(measurements.size()).c_str());

    const CMeasurement& first = measurements.front();
    // The earliest and latest times are searched for, so the list need not be in time order and
    // the period cannot be negative.
    int64_t earliest = SecondsOf(first.timestamp);
    int64_t latest = earliest;
    CGreat maximum = first.value, minimum = first.value;
    CGreat depthMin = first.z, depthMax = first.z;
    CGreat xMin = first.x, xMax = first.x, yMin = first.y, yMax = first.y;
    CGreat sum(int64_t{0});
    for (const CMeasurement& m : measurements) {
        const int64_t s = SecondsOf(m.timestamp);
        earliest = std::min(earliest, s);
        latest = std::max(latest, s);
        // Strict comparisons: of equal values the first one found stays.
        if (m.value.Greater(maximum))
            maximum = m.value;
        if (m.value.Less(minimum))
            minimum = m.value;
        if (m.z.Less(depthMin))
            depthMin = m.z;
        if (m.z.Greater(depthMax))
            depthMax = m.z;
        if (m.x.Less(xMin))
            xMin = m.x;
        if (m.x.Greater(xMax))
            xMax = m.x;
        if (m.y.Less(yMin))
            yMin = m.y;
        if (m.y.Greater(yMax))
            yMax = m.y;
        sum = sum.Add(m.value);
    }
    const auto count = static_cast<int64_t>(measurements.size());
    CGreat average = sum.Divide(count);
    CGreat squares(int64_t{0});
    // A second pass is needed because the squared differences are taken from the finished average.
    for (const CMeasurement& m : measurements) {
        CGreat v = m.value;
        squares = squares.Add(v.Subtract(average).Square());
    }
    // Divides by the count, not by the count less one: values 2 and 4 have average 3 and squares 1
    // + 1, so the deviation is the root of 2 / 2, which is 1. A single measurement gives 0.
    const CGreat deviation = squares.Divide(count).SquareRoot();

    t.period = StatisticsPeriodText(latest - earliest);
    t.maximum = WithUnit(maximum, settings);
    t.minimum = WithUnit(minimum, settings);
    t.average = WithUnit(average, settings);
    t.deviation = WithUnit(deviation, settings);
    t.depthMinimum = Notation(depthMin, settings);
    t.depthMaximum = Notation(depthMax, settings);
    t.positionMinimumX = Notation(xMin, settings);
    t.positionMinimumY = Notation(yMin, settings);
    t.positionMaximumX = Notation(xMax, settings);
    t.positionMaximumY = Notation(yMax, settings);
    t.intervalX = StatisticsIntervalText(settings.minimumIntervalX);
    t.intervalY = StatisticsIntervalText(settings.minimumIntervalY);
    return t;
}

StatisticsSettings StatisticsSettingsOf(const CCorvaneDoc& doc, const TableFormat& format)
{
    // The store's index numbers of the X and Y position keys.
    constexpr int kXIndex = 12;
    // Both numbers must stay in step with the store's own key numbering, since MinimumSpacing
    // picks the column by them.
    constexpr int kYIndex = 13;
    StatisticsSettings settings;
    settings.notationStyle = format.notationStyle;
    settings.notationExponent = format.notationExponent;
    settings.notationDigits = format.notationDigits;
    settings.unit = format.unit;
    settings.specificKind = format.specificKind;
    settings.ozzelMeter = format.ozzelMeter;
    doc.store.MinimumSpacing(kXIndex, settings.minimumIntervalX);
    doc.store.MinimumSpacing(kYIndex, settings.minimumIntervalY);
    return settings;
}

// The order here is the order shown. The depth and position groups share the same minimum and
// maximum labels, so only the heading line before them tells them apart. Empty texts still give
// their labelled lines.
std::vector<std::u16string> StatisticsLines(const StatisticsTexts& t)
{
    auto line = [](const char16_t* label, const std::u16string& value) {
        return std::u16string(label) + u" " + value;
    };
    auto xy = [](const std::u16string& x, const std::u16string& y) {
        return std::u16string(kStatXLabel) + u" " + x + u" " + kStatYLabel + u" " + y;
    };
    return {line(kStatCountLabel, t.count),
            line(kStatPeriodLabel, t.period),
            kStatValuesGroup,
            line(kStatMaximumLabel, t.maximum),
            line(kStatMinimumLabel, t.minimum),
            line(kStatAverageLabel, t.average),
            line(kStatDeviationLabel, t.deviation),
            kStatDepthGroup,
            line(kStatMinimumMeasuredLabel, t.depthMinimum),
            line(kStatMaximumMeasuredLabel, t.depthMaximum),
            kStatPositionGroup,
            line(kStatMinimumMeasuredLabel, xy(t.positionMinimumX, t.positionMinimumY)),
            line(kStatMaximumMeasuredLabel, xy(t.positionMaximumX, t.positionMaximumY)),
            line(kStatMinimumIntervalLabel, xy(t.intervalX, t.intervalY))};
}

// Keeps the order of Ids() and leaves out an id whose lookup gives null, so the list can be
// shorter than the id list.
std::vector<CMeasurement> StoreMeasurements(const CCorvaneDoc& doc)
{
    std::vector<CMeasurement> all;
    for (int64_t id : doc.store.Ids())
        if (const CMeasurement* m = doc.store.Lookup(id))
            all.push_back(*m);
    return all;
}
