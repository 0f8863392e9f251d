/*
 * Decides what a meter window displays and when a measurement may start, using one busy flag.
 * Press sets the flag and hands back a job; OnDone clears it and turns the result into readings or
 * an error text, and OnOwner clears it when the meter comes free.
 */
#include "meterwin/model/OzzelMeterModel.h"

#include "core/ConnectionErrors.h"
#include "core/Great.h"

std::u16string TrimRight(std::u16string text)
{
    const size_t end = text.find_last_not_of(u" \t\r\n");
    // Text with nothing but blanks becomes empty; for u" 12 \n" the last kept index is 2, so 3
    // characters stay.
    text.erase(end == std::u16string::npos ? 0 : end + 1);
    return text;
}

std::optional<MeterWindowJob> OzzelMeterModel::Press(int64_t command)
{
    if (busy_) {
        status_ = kMeterBusyText;
        return std::nullopt;
    }
    busy_ = true;
    return MeterWindowJob{command, longPeriod_ ? kLongPeriodMs : kShortPeriodMs, 0};
}

void OzzelMeterModel::OnBusy()
{
    status_ = kMeasuringText;
    busy_ = true;
}

void OzzelMeterModel::OnDone(int64_t lowWord, const MeasureRequest* request, int64_t code)
{
    busy_ = false;
    if (lowWord == 1 && request) {
        // A result of -1 marks success here; any other value is looked up as an error code.
        if (request->result == -1) {
            std::u16string text = u" ";
            for (const CMeasurement& m : request->measurements)
                text += FormatNotation(m.value, NotationStyle::Engineering, -4, 4) + u" " +
                        (si_ ? u"SI" : u"cgs") + u"\n";
            readings_ = TrimRight(std::move(text));
            status_ = kStandbyText;
        } else {
            readings_ = kNoReadingText;
            status_ = u" " + ConnectionErrorText(request->result);
        }
        return;
    }
    readings_ = kNoReadingText;
    status_ = u" " + ConnectionErrorText(code);
}

void OzzelMeterModel::OnOwner(bool free)
{
    // Losing the meter leaves busy_ as it is.
    enabled_ = free;
    if (free)
        busy_ = false;
}

SwitchReminder OzzelMeterModel::PeriodReminder(bool longPeriod)
{
    return {longPeriod ? u"Please make sure that the switch\non the right of the meter is set to 0.1"
                       : u"Please make sure that the switch\non the right of the meter is set to 1.0",
            u"MEASURING PERIOD WARNING:"};
}

SwitchReminder OzzelMeterModel::UnitReminder(bool si)
{
    return {std::u16string(u"Please make sure that the switch\non the right of the meter is set to ") +
                (si ? u"SI" : u"cgs"),
            u"UNIT SETTING WARNING:"};
}
