#pragma once
// Beeps of a given tone and length. The system bell on this platform (which has no tone of its
// own); every beep is also left in the trace, so its tone can be checked.
#include <optional>

struct HardwareStatus;

struct Tone {
    int frequencyHz = 0;
    int durationMs = 0;
    bool operator==(const Tone&) const = default;
};

class Beeper
{
public:
    virtual ~Beeper() = default;
    virtual void Beep(const Tone& tone) = 0;
};

class SystemBeeper : public Beeper
{
public:
    void Beep(const Tone& tone) override;
};

// The status bar's beep when its colour or count changes: 200 ms at 740 Hz for red, 1000 Hz for
// yellow, 1440 Hz for green; none for white (idle or scanning) or when nothing changed.
std::optional<Tone> StatusTone(const HardwareStatus& before, const HardwareStatus& after);
