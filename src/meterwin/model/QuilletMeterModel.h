#pragma once
// What the USB (multi-frequency) meter window shows, without a screen: the main page's display
// (readings less the last zero, scaled to SI, or cgs), its status line and enabling, the device
// information, which third tab exists, the factory configuration page's texts and the RS232
// setting page's radios.
#include "core/Great.h"
#include "core/MeterInfo.h"
#include "meterwin/model/OzzelMeterModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct PeriodChoice {
    const char16_t* text;
    int64_t durationMs;
};

class QuilletMeterModel
{
public:
    // A raw reading of this factor is one SI unit; cgs is SI divided by 4 pi.
    static constexpr double kSiScale = 1.5121357037E-4;
    static constexpr double kCgsDivisor = 12.566370616;
    static constexpr int kDefaultPeriod = 2; // "1   sec"

    enum class ThirdTab { DeviceSetting, Rs232Setting };
    static const char16_t* ThirdTabTitle(ThirdTab tab);
    static const std::array<PeriodChoice, 10>& Periods();

    // 0x401 zero / 0x402 measure: the job, or nothing when busy (the status line says so).
    std::optional<MeterWindowJob> Press(int64_t command);
    void OnBusy();
    // WM_METER_DONE: `request` when the low word is 1, else the code in `code`.
    void OnDone(int64_t lowWord, const MeasureRequest* request, int64_t code);
    void OnOwner(bool free) { enabled_ = free; }
    // WM_SHOW_METER_INFO.
    void ShowInfo(const structMeterInfo& info);
    // 0x404: the unit radios show the last value again in that unit.
    void SetCgs(bool cgs);
    void SelectPeriod(int index);

    const std::u16string& DisplayText() const { return display_; }
    const std::u16string& StatusText() const { return status_; }
    bool Busy() const { return busy_; }
    bool ControlsEnabled() const { return enabled_; }
    bool Cgs() const { return cgs_; }
    int PeriodIndex() const { return period_; }
    const CGreat& ZeroValue() const { return zeroValue_; }
    const CGreat& LastValue() const { return lastValue_; }
    ThirdTab Tab() const { return tab_; }
    const structMeterInfo& Info() const { return info_; }

    // The value shown for a raw reading: less the zero, scaled to SI (and to cgs when asked).
    CGreat Scaled(const CGreat& raw) const;
    // " v unit" as the display shows one value (engineering notation, 4 digits).
    std::u16string ValueLine(CGreat si) const;

private:
    std::u16string UnitName() const { return cgs_ ? u"cgs" : u"SI"; }

    std::u16string display_;
    std::u16string status_ = kStandbyText;
    bool busy_ = false;
    bool enabled_ = false;
    bool cgs_ = false;
    int period_ = kDefaultPeriod;
    CGreat zeroValue_{0};
    CGreat lastValue_{0};
    ThirdTab tab_ = ThirdTab::DeviceSetting; // no serial number known yet
    structMeterInfo info_;
};

// The factory configuration page ("Device Setting"): its five texts.
struct DeviceSettingTexts {
    std::u16string loaderInfo;
    std::u16string model;
    std::u16string serialNumber = u"0000";
    std::u16string hardwareVersion = u"0.0.0.0";
    std::u16string technician = u"Unknown";

    // As the page is created: the loader text with today's UTC date, the model "Pryne Device".
    static DeviceSettingTexts Fresh(int day, int month, int year);
};

// True for a serial number that is empty or all "0": the device still needs its configuration.
bool IsUnconfiguredSerial(const std::u16string& serialNumber);

// The RS232 setting page: which radio is ticked ('A', 'B', 'C', 0 none) and whether the page is
// enabled.
class UartSettingModel
{
public:
    // "Update" / "Refresh": the page goes disabled; the setting character to send ("0" when no
    // radio is ticked).
    char16_t Request();
    // WM_SHOW_UART_SETTING.
    void Show(char16_t setting);
    void Tick(char16_t setting) { ticked_ = setting; }
    char16_t Ticked() const { return ticked_; }
    bool Enabled() const { return enabled_; }

private:
    char16_t ticked_ = 0;
    bool enabled_ = false;
};
