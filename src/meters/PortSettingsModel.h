#pragma once
// The RS232 port settings dialog without a screen: the choice tables (what each combo shows and
// the serial mask it stands for), the two sets of indices (current and initial), recognition of
// the interface switch's preset after every change, when "Discard changes" shows, and the
// stepping of the connection test's progress bar.
#include "core/MeterInfo.h"

#include <cstdint>
#include <span>
#include <string>

struct PortChoice {
    const char16_t* text;
    uint32_t mask;
};

// The port dialog's messages (its read-only text field), by code.
enum class PortTestMessage : int {
    Prepare = 0, // before any test
    Connecting = 1,
    InternalError = 2, // the test took too long
    Succeeded = 3,
    Failed = 4,
};
std::u16string PortTestMessageText(PortTestMessage message);

class PortSettingsModel
{
public:
    enum Field { Baud = 0, DataBits = 1, Parity = 2, StopBits = 3 };
    enum Preset { Custom = 0, PresetA = 1, PresetB = 2, PresetC = 3 };

    struct Indices {
        int baud = 0;     // "1200"
        int dataBits = 0; // "7"
        int parity = 2;   // "None"
        int stopBits = 1; // "2"
        int preset = PresetA;
        bool operator==(const Indices&) const = default;
    };

    static std::span<const PortChoice> Choices(Field field);
    static std::span<const char16_t* const> PresetTexts();
    // Custom unless parity is "None" and stop bits "2" with 1200/7 (A), 1200/8 (B) or 9600/8 (C).
    static int RecognisePreset(const Indices& indices);

    // Both sets from the description's masks (a mask the tables do not list keeps the initial
    // choice), the preset recognised.
    void Open(const structMeterInfo& description);
    const structMeterInfo& Description() const { return description_; }

    // A combo changed; the preset is recognised again.
    void Select(Field field, int index);
    // A preset sets baud, data bits, "None" and "2"; Custom changes nothing.
    void ChoosePreset(int preset);

    const Indices& Current() const { return current_; }
    const Indices& Initial() const { return initial_; }
    // True while any of the four line settings differs from the initial set.
    bool Changed() const;
    bool DiscardVisible() const { return Changed(); }
    void Discard();

    // The description with the masks of the current indices.
    structMeterInfo WithCurrentMasks() const;
    // A multi-frequency meter cannot be tested (or talked to) with 7 data bits.
    bool PryneWithSevenBits() const;

private:
    static int IndexOf(Field field, uint32_t mask, int fallback);
    int& Slot(Field field);

    structMeterInfo description_;
    Indices current_;
    Indices initial_;
};

extern const char16_t* const kPryneSevenBitsText;

// The connection test's progress bar (range 0 to 20): steps of 2 up to 10, then of 1, back to
// 0 after 20.
class PortTestProgress
{
public:
    static constexpr int kMaximum = 20;
    static constexpr int kStep = 2;
    void Start() { position_ = 0; }
    void Tick();
    int Position() const { return position_; }

private:
    int position_ = 0;
};
