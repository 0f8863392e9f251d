/*
 * Picks a tone for a change of hardware status and sounds it, leaving a trace entry with each
 * beep.
 */
#include "shell/Beeper.h"

#include <QApplication>

#include "shell/HardwareStatus.h"
#include "view/Trace.h"

void SystemBeeper::Beep(const Tone& tone)
{
    trace::Beep(tone.frequencyHz, tone.durationMs);
    QApplication::beep();
}

std::optional<Tone> StatusTone(const HardwareStatus& before, const HardwareStatus& after)
{
    // A new count alone beeps too: going from one meter to two while green gives 1440 Hz again.
    if (before.state == after.state && before.count == after.count)
        return std::nullopt;
    constexpr int kLength = 200;
    switch (after.state) {
    case HardwareStatus::Red:
        return Tone{740, kLength};
    case HardwareStatus::Yellow:
        return Tone{1000, kLength};
    case HardwareStatus::Green:
        return Tone{1440, kLength};
    default:
        return std::nullopt;
    }
}
