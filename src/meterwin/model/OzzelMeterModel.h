#pragma once
// What the RS232 meter window shows and asks for, without a screen: the reading display, the
// status line, the busy flag, which controls are enabled, and the measuring request a button
// press makes.
#include "meters/MeasureRequest.h"

#include <cstdint>
#include <optional>
#include <string>

// A job a meter window asks for: zero (100) or measure (1) with its period.
struct MeterWindowJob {
    int64_t command = MeasureRequest::kSusceptibility;
    int64_t durationMs = 1500;
    int64_t auxB = 0;
};

inline constexpr const char16_t* kMeterBusyText = u" Meter Buzy, Please Wait...";
inline constexpr const char16_t* kMeasuringText = u" Measuring... Please wait...";
inline constexpr const char16_t* kStandbyText = u" Standby";
inline constexpr const char16_t* kNoReadingText = u".....";

// "Please make sure that the switch..." reminders of the radio buttons.
struct SwitchReminder {
    std::u16string text;
    std::u16string caption;
};

class OzzelMeterModel
{
public:
    static constexpr int64_t kShortPeriodMs = 1500;
    static constexpr int64_t kLongPeriodMs = 14500;

    // "Zero" (100) or "Measure" (1): the job to send, or nothing when the meter is busy (the
    // status line then says so). A job marks the window busy at once, so a second press before
    // the meter answered is refused here rather than by the switchboard.
    std::optional<MeterWindowJob> Press(int64_t command);

    void OnBusy();
    // WM_METER_DONE: `request` is the returned request (low word 1), else `code` is the error.
    void OnDone(int64_t lowWord, const MeasureRequest* request, int64_t code);
    // WM_METER_OWNER: 1 the meter is free for this window, 0 someone else holds it.
    void OnOwner(bool free);

    void SetSiUnit(bool si) { si_ = si; }
    void SetLongPeriod(bool longPeriod) { longPeriod_ = longPeriod; }
    static SwitchReminder PeriodReminder(bool longPeriod);
    static SwitchReminder UnitReminder(bool si);

    const std::u16string& ReadingsText() const { return readings_; }
    const std::u16string& StatusText() const { return status_; }
    bool Busy() const { return busy_; }
    // "Zero", "Measure", "1 sec." and "10 sec."
    bool ControlsEnabled() const { return enabled_; }
    bool SiUnit() const { return si_; }
    bool LongPeriod() const { return longPeriod_; }

private:
    std::u16string readings_;
    std::u16string status_ = kStandbyText;
    bool busy_ = true; // the meter starts reserved until its window is registered
    bool enabled_ = false;
    bool si_ = true;
    bool longPeriod_ = false;
};

// Removes trailing spaces and line breaks.
std::u16string TrimRight(std::u16string text);
