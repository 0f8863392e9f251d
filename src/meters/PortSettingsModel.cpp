/*
 * Holds the serial line settings of one port as positions in fixed tables that pair a text with a
 * mask. Open turns a description's masks into positions and remembers them as the starting point,
 * Select and ChoosePreset change the current ones, and WithCurrentMasks turns them back into
 * masks. The preset is worked out from the other four positions after each change, so it can not
 * disagree with them. Open has to come first, since the result is built on the description it
 * stores. The progress position of a connection test is stepped here as well.
 */
#include "meters/PortSettingsModel.h"

#include <array>

namespace
{

// "57600" stores the mask that the serial port applies as 56000 baud; 57600 itself (0x40000)
// is not offered. Files and saved settings keep these masks, so they stay as they are.
constexpr std::array<PortChoice, 8> kBaud{{{u"1200", 0x40},
                                           {u"2400", 0x100},
                                           {u"4800", 0x200},
                                           {u"9600", 0x800},
                                           {u"19200", 0x2000},
                                           {u"38400", 0x4000},
                                           {u"57600", 0x8000},
                                           {u"115200", 0x20000}}};
constexpr std::array<PortChoice, 2> kDataBits{{{u"7", 0x4}, {u"8", 0x8}}};
constexpr std::array<PortChoice, 3> kParity{{{u"Even", 0x400}, {u"Odd", 0x200}, {u"None", 0x100}}};
// Two stop bits are 0x4, not 0x2; a mask of 0x2 matches no entry and ends up as the default.
constexpr std::array<PortChoice, 2> kStopBits{{{u"1", 0x1}, {u"2", 0x4}}};
constexpr std::array<const char16_t*, 4> kPresets{u"Ozzel - Custom", u"Ozzel - A", u"Ozzel/Pryne - B",
                                                  u"Ozzel/Pryne - C"};

// These are positions in the tables above, not masks: kBaud[3] is "9600" and kParity[2] is "None".
// Reordering a table means changing them too.
constexpr int kBaud1200 = 0;
constexpr int kBaud9600 = 3;
constexpr int kSevenBits = 0;
constexpr int kEightBits = 1;
constexpr int kNoParity = 2;
constexpr int kTwoStopBits = 1;

} // namespace

// Also shown by MeterHost::TestConnection when it refuses such a test.
const char16_t* const kPryneSevenBitsText = u"RS232 data size for Pryne device can not be 7 bits!";

std::u16string PortTestMessageText(PortTestMessage message)
{
    switch (message) {
    case PortTestMessage::Prepare:
        return u"Before attampting to test the connection, ensure that the \r\n hardware's port setting "
               u"switch "
               u"does match the configuration above. \r\nThe hardware must be switched on after it's port "
               u"settings change.";
    case PortTestMessage::Connecting:
        return u"Trying to connect to the device...";
    case PortTestMessage::InternalError:
        return u"There was an internal error, while trying to communicate with the device.";
    case PortTestMessage::Succeeded:
        return u"Connection to the device was successful.";
    case PortTestMessage::Failed:
        return u"Connection to the device failed! \r\nPlease check the hardware and its settings before "
               u"trying "
               u"again.";
    }
    // Reached only by a value outside the listed messages, which gives an empty text.
    return {};
}

std::span<const PortChoice> PortSettingsModel::Choices(Field field)
{
    switch (field) {
    case Baud:
        return kBaud;
    case DataBits:
        return kDataBits;
    case Parity:
        return kParity;
    case StopBits:
        return kStopBits;
    }
    // An unknown field has no choices, so IndexOf answers its fallback and Select ignores every
    // index.
    return {};
}

std::span<const char16_t* const> PortSettingsModel::PresetTexts()
{
    return kPresets;
}

int PortSettingsModel::RecognisePreset(const Indices& i)
{
    // The three named presets share no parity and two stop bits, so anything else is Custom at
    // once. After that baud and data bits decide: 1200 with 7 bits is A, 1200 with 8 is B, 9600
    // with 8 is C, while 9600 with 7 stays Custom.
    if (i.parity != kNoParity || i.stopBits != kTwoStopBits)
        return Custom;
    if (i.baud == kBaud1200 && i.dataBits == kSevenBits)
        return PresetA;
    if (i.baud == kBaud1200 && i.dataBits == kEightBits)
        return PresetB;
    if (i.baud == kBaud9600 && i.dataBits == kEightBits)
        return PresetC;
    return Custom;
}

// A mask that is not offered, such as 0x40000 for the baud rate, gives the fallback.
int PortSettingsModel::IndexOf(Field field, uint32_t mask, int fallback)
{
    const auto choices = Choices(field);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].mask == mask)
            return static_cast<int>(i);
    return fallback;
}

void PortSettingsModel::Open(const structMeterInfo& description)
{
    description_ = description;
    const Indices defaults;
    Indices set;
    set.baud = IndexOf(Baud, description.baudMask, defaults.baud);
    set.dataBits = IndexOf(DataBits, description.dataBitsMask, defaults.dataBits);
    set.parity = IndexOf(Parity, description.parityMask, defaults.parity);
    set.stopBits = IndexOf(StopBits, description.stopBitsMask, defaults.stopBits);
    set.preset = RecognisePreset(set);
    current_ = set;
    // The starting point is taken after unlisted masks were replaced by defaults. Such a
    // replacement therefore does not count as a change, though WithCurrentMasks returns the
    // default's mask.
    initial_ = set;
}

int& PortSettingsModel::Slot(Field field)
{
    switch (field) {
    case DataBits:
        return current_.dataBits;
    case Parity:
        return current_.parity;
    case StopBits:
        return current_.stopBits;
    case Baud:
        // Baud shares the return at the end, so the function yields a valid reference for an
        // unexpected field too.
        break;
    }
    return current_.baud;
}

void PortSettingsModel::Select(Field field, int index)
{
    // Also drops -1. Keeping bad positions out here is what lets WithCurrentMasks index the tables
    // without a check.
    if (index < 0 || index >= static_cast<int>(Choices(field).size()))
        return;
    Slot(field) = index;
    current_.preset = RecognisePreset(current_);
}

void PortSettingsModel::ChoosePreset(int preset)
{
    switch (preset) {
    case PresetA:
        current_.baud = kBaud1200;
        current_.dataBits = kSevenBits;
        break;
    case PresetB:
        current_.baud = kBaud1200;
        current_.dataBits = kEightBits;
        break;
    case PresetC:
        current_.baud = kBaud9600;
        current_.dataBits = kEightBits;
        break;
    default:
        return; // Custom leaves the line settings as they are
    }
    current_.parity = kNoParity;
    current_.stopBits = kTwoStopBits;
    // Recognised again rather than copied from `preset`, so RecognisePreset stays the single rule
    // for what a preset is.
    current_.preset = RecognisePreset(current_);
}

bool PortSettingsModel::Changed() const
{
    // The preset is left out because it follows from these four. Choosing another baud rate and
    // then the first one again counts as unchanged.
    return current_.baud != initial_.baud || current_.dataBits != initial_.dataBits ||
           current_.parity != initial_.parity || current_.stopBits != initial_.stopBits;
}

void PortSettingsModel::Discard()
{
    current_ = initial_;
}

structMeterInfo PortSettingsModel::WithCurrentMasks() const
{
    // Starting from the opened description keeps its port, family and other fields; just the four
    // masks are replaced.
    structMeterInfo info = description_;
    info.baudMask = kBaud[static_cast<size_t>(current_.baud)].mask;
    // The casts lose nothing, as the largest mask in these three tables is 0x400. Baud masks go up
    // to 0x20000, which would not fit 16 bits.
    info.dataBitsMask = static_cast<uint16_t>(kDataBits[static_cast<size_t>(current_.dataBits)].mask);
    info.parityMask = static_cast<uint16_t>(kParity[static_cast<size_t>(current_.parity)].mask);
    info.stopBitsMask = static_cast<uint16_t>(kStopBits[static_cast<size_t>(current_.stopBits)].mask);
    return info;
}

bool PortSettingsModel::PryneWithSevenBits() const
{
    // Looks at the current choice, not the opened one, so the answer changes as the user edits the
    // data bits.
    return description_.family == 2 && current_.dataBits == kSevenBits;
}

void PortTestProgress::Tick()
{
    // Moves by kStep up to and including position 10, then by one per tick: 11 becomes 12. Once
    // kMaximum is reached, the next tick starts again at 0.
    if (position_ <= 10)
        position_ += kStep;
    else
        position_ = position_ >= kMaximum ? 0 : position_ + 1;
}
