/*
 * Turns a meter's answers into display and status texts and refuses a second job while one is
 * running. Press hands out a job and OnDone ends it: a zero command stores the raw baseline, while
 * readings of other commands have it subtracted and are scaled to SI. ShowInfo derives the third
 * tab and the enabling from the device description. Two small helpers hold the configuration
 * page's starting texts and the RS232 page's tick and lock.
 */
#include "meterwin/model/QuilletMeterModel.h"

#include "core/ConnectionErrors.h"
#include "core/MeterTexts.h"

#include <cstdio>

namespace
{

const std::array<PeriodChoice, 10> kPeriods{{{u"0.1 sec", 100},
                                             {u"0.5 sec", 500},
                                             {u"1   sec", 1000},
                                             {u"2   sec", 2000},
                                             {u"5   sec", 5000},
                                             {u"10  sec", 10000},
                                             {u"30  sec", 30000},
                                             {u"1  min", 60000},
                                             {u"2  min", 120000},
                                             {u"5  min", 300000}}};

// Codes from 50 up are the device's status byte plus 50.
std::u16string CodeText(int64_t code)
{
    // 53 gives MeterStatusText(3), while 49 still goes to ConnectionErrorText(49).
    return code > 49 ? MeterStatusText(code - 50) : ConnectionErrorText(code);
}

} // namespace

const char16_t* QuilletMeterModel::ThirdTabTitle(ThirdTab tab)
{
    return tab == ThirdTab::DeviceSetting ? u"Device Setting" : u"RS232 Setting ";
}

const std::array<PeriodChoice, 10>& QuilletMeterModel::Periods()
{
    return kPeriods;
}

std::optional<MeterWindowJob> QuilletMeterModel::Press(int64_t command)
{
    if (busy_) {
        status_ = kMeterBusyText;
        return std::nullopt;
    }
    busy_ = true;
    // period_ is a valid index here, because SelectPeriod ignores any other.
    return MeterWindowJob{command, kPeriods[static_cast<size_t>(period_)].durationMs, 26};
}

void QuilletMeterModel::OnBusy()
{
    status_ = kMeasuringText;
    busy_ = true;
}

CGreat QuilletMeterModel::Scaled(const CGreat& raw) const
{
    // A raw reading 1.5121357037E-4 above the stored zero gives 1 SI.
    CGreat v = CGreat(raw).Subtract(zeroValue_).Divide(kSiScale);
    return v;
}

std::u16string QuilletMeterModel::ValueLine(CGreat si) const
{
    // The argument is in SI whatever the unit shown, so lastValue_ never needs converting;
    // 12.566370616 shows as 1 in cgs.
    const CGreat shown = cgs_ ? si.Divide(kCgsDivisor) : si;
    return FormatNotation(shown, NotationStyle::Engineering, -4, 4) + u" " + UnitName();
}

void QuilletMeterModel::OnDone(int64_t lowWord, const MeasureRequest* request, int64_t code)
{
    busy_ = false;
    if (lowWord != 1 || !request) {
        display_ = kNoReadingText;
        status_ = u" " + CodeText(code);
        return;
    }
    // A returned request without measurements is a failure too, and carries its code in result.
    if (request->measurements.empty()) {
        display_ = kNoReadingText;
        status_ = u" " + CodeText(request->result);
        return;
    }
    if (request->command >= 100 && request->command <= 199) {
        zeroValue_ = request->measurements.front().value;
        display_ = u" " + FormatNotation(CGreat(0), NotationStyle::Engineering, -4, 4) + u" " + UnitName();
    } else {
        std::u16string text;
        for (const CMeasurement& m : request->measurements) {
            // After several readings the last one stays, and SetCgs shows only that one.
            lastValue_ = Scaled(m.value);
            text += ValueLine(lastValue_) + u"\n";
        }
        display_ = TrimRight(std::move(text));
    }
    status_ = kStandbyText;
}

void QuilletMeterModel::ShowInfo(const structMeterInfo& info)
{
    info_ = info;
    tab_ = IsUnconfiguredSerial(info.serialNumber) ? ThirdTab::DeviceSetting : ThirdTab::Rs232Setting;
    status_ = MeterStatusText(info.status);
    enabled_ = info.status == 0;
}

void QuilletMeterModel::SetCgs(bool cgs)
{
    cgs_ = cgs;
    display_ = u" " + ValueLine(lastValue_) + u" \n";
}

void QuilletMeterModel::SelectPeriod(int index)
{
    if (index >= 0 && index < static_cast<int>(kPeriods.size()))
        period_ = index;
}

DeviceSettingTexts DeviceSettingTexts::Fresh(int day, int month, int year)
{
    char date[48];
    // Three 32-bit values of at most 11 characters, 6 fixed characters and the terminator make 40,
    // which fits the 48.
    std::snprintf(date, sizeof date, "  (%d/%d/%d)", day, month, year);
    DeviceSettingTexts texts;
    texts.loaderInfo = u"4.2.1.1";
    for (const char* c = date; *c; ++c)
        texts.loaderInfo += static_cast<char16_t>(*c);
    texts.model = u"Pryne Device";
    return texts;
}

bool IsUnconfiguredSerial(const std::u16string& serialNumber)
{
    // An empty text and u"0000" give true; u"0012" gives false, as the search stops at index 2.
    return serialNumber.find_first_not_of(u'0') == std::u16string::npos;
}

char16_t UartSettingModel::Request()
{
    enabled_ = false;
    // No tick is 0 in ticked_, but goes out as the character '0'.
    return ticked_ == u'A' || ticked_ == u'B' || ticked_ == u'C' ? ticked_ : u'0';
}

void UartSettingModel::Show(char16_t setting)
{
    if (setting == u'A' || setting == u'B' || setting == u'C') {
        ticked_ = setting;
        enabled_ = true;
    } else {
        // Any other setting clears the tick and keeps the page locked until a valid one arrives.
        ticked_ = 0;
        enabled_ = false;
    }
}
