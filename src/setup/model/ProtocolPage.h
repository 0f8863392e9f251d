#pragma once
// The measuring protocol page of the wizard and the protocol settings dialog: the commands
// and periods they offer, the "Manual Entry" period, list lines, and the list being edited.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/Protocol.h"

class Dialogs;

struct CommandChoice {
    int64_t code = 0;
    std::u16string text;
};
// The wizard page: the sample commands first, then blank and delay.
std::vector<CommandChoice> WizardCommands(bool fdCalculation);
// The settings dialog: blank first, then HF before LF, then delay.
std::vector<CommandChoice> SettingsCommands(bool fdCalculation);

struct PeriodChoice {
    std::u16string text;
    float ms = 0.0f;
    bool manual = false; // "Manual Entry": the period is asked for
};
// The periods offered for a command: an Ozzel meter measures over 1 or 10 seconds only (a
// delay takes any period); without a meter the list holds one line saying so.
std::vector<PeriodChoice> PeriodChoices(bool meterChosen, int64_t deviceFamily, int64_t command);
inline constexpr float kFirstPeriodMs = 1000.0f; // "1   sec", chosen when the page opens
inline constexpr char16_t kManualPeriodQuestion[] =
    u"Please enter a time period, followed by 's', 'm' or 'h' ";

// A typed period: "2.5 m" is 150000 ms, "90 s" 90000 ms; a text without s, m or h is 0. The
// number may carry the user's decimal mark ("2,5 m") as well as ".".
float ManualPeriodMs(const std::u16string& answer, std::u16string_view decimalMark = u".");

// A line of the list: "3 x Sample measurement   1. sec".
std::u16string ProtocolLine(const structCommand& entry);

// "Nb of iterations" as "Add" takes it.
int64_t ClampIterations(int64_t iterations);

// The list of the page or dialog, with its cycles.
struct ProtocolEditor {
    Protocol entries;
    int64_t cycles = 1;
    bool protocolMode = true;

    void LoadDefault(const DefaultProtocolInput& input);
    // "Add": the entry goes through the protocol's add check; false when it refused.
    bool Add(Dialogs& dialogs, structCommand entry, bool driftOn, bool fdOn);
    void Remove(size_t index);
    void RemoveAll() { entries.clear(); }
};
