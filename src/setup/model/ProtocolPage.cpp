/*
 * Supplies the commands and periods a measuring protocol is built from, and holds the protocol
 * while it is edited. A typed period is turned into milliseconds by ManualPeriodMs.
 * ProtocolEditor::Add clamps the iterations and passes the entry through AddCheck before storing
 * it, while LoadDefault and Remove change the list without that check.
 */
#include "setup/model/ProtocolPage.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/DateTimeText.h"
#include "core/Vocabulary.h"
#include "setup/model/UserNumbers.h"

namespace
{

CommandChoice Choice(int64_t code)
{
    return {code, CommandName(code)};
}

std::string Narrow(const std::u16string& text)
{
    std::string out;
    // Characters outside ASCII become '?'. strtof stops at that sign and keeps the digits before
    // it.
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

std::vector<CommandChoice> WizardCommands(bool fdCalculation)
{
    std::vector<CommandChoice> list;
    if (fdCalculation) {
        list.push_back(Choice(CmdSampleLF));
        list.push_back(Choice(CmdSampleHF));
    } else {
        list.push_back(Choice(CmdSample));
    }
    list.push_back(Choice(CmdBlank));
    list.push_back(Choice(CmdDelay));
    return list;
}

std::vector<CommandChoice> SettingsCommands(bool fdCalculation)
{
    std::vector<CommandChoice> list{Choice(CmdBlank)};
    if (fdCalculation) {
        list.push_back(Choice(CmdSampleHF));
        list.push_back(Choice(CmdSampleLF));
    } else {
        list.push_back(Choice(CmdSample));
    }
    list.push_back(Choice(CmdDelay));
    return list;
}

std::vector<PeriodChoice> PeriodChoices(bool meterChosen, int64_t deviceFamily, int64_t command)
{
    // Comes before the family test, so without a meter neither deviceFamily nor command matters.
    // The one line returned has 0 ms and is not marked manual.
    if (!meterChosen)
        return {{u"No Meter Selected!", 0.0f, false}};
    if (deviceFamily == DeviceOzzel && command != CmdDelay)
        return {{u"1   sec", 1000.0f, false}, {u"10  sec", 10000.0f, false}};
    return {
        {u"0.1 sec", 100.0f, false},   {u"0.5 sec", 500.0f, false},   {u"1   sec", 1000.0f, false},
        {u"2   sec", 2000.0f, false},  {u"5   sec", 5000.0f, false},  {u"10  sec", 10000.0f, false},
        {u"30  sec", 30000.0f, false}, {u"1  min", 60000.0f, false},  {u"2  min", 120000.0f, false},
        {u"5  min", 300000.0f, false}, {u"Manual Entry", 0.0f, true},
    };
}

float ManualPeriodMs(const std::u16string& answer, std::u16string_view decimalMark)
{
    // Lower-cases A to Z so that "90 S" reads like "90 s".
    std::u16string lower = answer;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    static constexpr struct {
        char16_t letter;
        float factor;
    } kUnits[] = {{u's', 1000.0f}, {u'm', 60000.0f}, {u'h', 3600000.0f}};
    // The order of the table decides which unit counts, not the place of the letter in the text.
    // For "1.5 min" there is no s, so the part before the m is read and 1.5 * 60000 gives 90000
    // ms.
    for (const auto& unit : kUnits) {
        const size_t at = lower.find(unit.letter);
        if (at == std::u16string::npos)
            continue;
        const std::string number = Narrow(WithDecimalPoint(lower.substr(0, at), decimalMark));
        // strtof skips blanks before the number and ignores what follows it, so the space in "90
        // s" does no harm. Text that does not start with a number gives 0.
        const float value = std::strtof(number.c_str(), nullptr);
        return value * unit.factor;
    }
    return 0.0f;
}

std::u16string ProtocolLine(const structCommand& entry)
{
    const std::string count = std::to_string(entry.iterations);
    return std::u16string(count.begin(), count.end()) + u" x " + CommandName(entry.code) + u"  " +
           PeriodText(entry.period);
}

int64_t ClampIterations(int64_t iterations)
{
    // Negative counts become 1, but 0 passes unchanged. A count above the int32_t range becomes
    // 9999 and not the limit: 3000000000 gives 9999, while 2147483647 is kept.
    if (iterations < 0)
        return 1;
    if (iterations > 2147483647)
        return 9999;
    return iterations;
}

void ProtocolEditor::LoadDefault(const DefaultProtocolInput& input)
{
    // Entries, cycles and mode are replaced together, so nothing of an earlier edit remains.
    const DefaultProtocol defaults = DefaultProtocolFor(input);
    entries = defaults.entries;
    cycles = defaults.cycles;
    protocolMode = defaults.protocolMode;
}

bool ProtocolEditor::Add(Dialogs& dialogs, structCommand entry, bool driftOn, bool fdOn)
{
    // entry is a copy: the clamped count is what AddCheck sees and what is stored, and the
    // caller's entry stays as it was.
    entry.iterations = ClampIterations(entry.iterations);
    if (AddCheck(dialogs, entry, entries, driftOn, fdOn) != 1)
        return false;
    entries.push_back(entry);
    return true;
}

void ProtocolEditor::Remove(size_t index)
{
    // An index past the end is ignored. That covers an empty list, and also a -1 converted to
    // size_t, which becomes the largest possible value.
    if (index < entries.size())
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
}
