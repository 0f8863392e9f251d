#pragma once
// MeterList: the list of meters a user picks from (the hardware settings dialog of a report and
// the wizard's hardware page), without a screen. It turns the switchboard's scan states and
// meter lists into list lines, and decides which meter may be chosen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/MeterInfo.h"
#include "meters/MeterInfoList.h"

// The value of the "Manual Entry" line; meter lines carry their position in the meter list.
inline constexpr int64_t kManualEntryValue = -2;
inline constexpr int64_t kNoMeterValue = -1;

inline constexpr const char16_t* kManualEntryText = u"Manual Entry";
inline constexpr const char16_t* kSeekingText = u"Seeking Devices, Please Wait...";
inline constexpr const char16_t* kIncompatibleCaption = u"INCOMPATIBLE HARDWARE!";
inline constexpr const char16_t* kHardwareProblemText =
    u"The selected device seems to have a hardware problem. Please choose a different device.";

struct MeterListLine {
    std::u16string text;
    int64_t value = kNoMeterValue; // kManualEntryValue or the meter's position in the list
};

// A refusal to show the user (caption kIncompatibleCaption).
struct MeterRefusal {
    std::u16string text;
    std::u16string caption;
};

// "%s Via %s %s" followed by " (hardware warning)", " (hardware error )" or " (In use)".
std::u16string MeterLineText(const structMeterInfo& meter);
// A meter that may be chosen: no owner and status 0.
bool MeterIsFree(const structMeterInfo& meter);

class MeterList
{
public:
    // `current`: the report's meter description; `chosenIndex`: its place in the list (or -2, -1).
    MeterList(const structMeterInfo& current, int64_t chosenIndex);

    // The switchboard's scan state: 2 a search runs (the list shows only kSeekingText and is
    // disabled), 1 idle.
    void OnScanState(int64_t state);
    // A new meter list: "Manual Entry", then one line per meter. The line of the chosen index is
    // selected and its meter becomes the current one.
    void OnMeterList(const MeterInfoList& meters);
    // The refresh button: the list is emptied until the next meter list comes.
    void Clear();

    bool Seeking() const { return seeking_; }
    // Whether the list and the refresh button can be used.
    bool Enabled() const { return !seeking_; }
    const std::vector<MeterListLine>& Lines() const { return lines_; }
    // The selected line, -1 when none.
    int SelectedLine() const { return selectedLine_; }

    // The user selects a line (hardware settings dialog rules). A meter of another family than
    // the current one, or one in use or with a status, is refused: the refusal is returned, and
    // the selection falls back to the first free meter on the current link (none when there is
    // no such meter).
    std::optional<MeterRefusal> Select(int line);

    // The first line of a free meter with status 0, -1 when none (the wizard's first choice).
    int FirstFreeLine() const;
    // Whether the line may be chosen on the wizard's page (Manual Entry or a free meter).
    bool LineIsChoosable(int line) const;

    // Whether the user has picked a line that is still selected: until then OK changes nothing.
    bool Picked() const { return picked_ && selectedLine_ >= 0; }
    // OK: the value of the selected line (-1 when none) and the description that goes with it.
    int64_t ChosenIndex() const;
    const structMeterInfo& Current() const { return current_; }
    const MeterInfoList& Meters() const { return meters_; }

private:
    const structMeterInfo* MeterOfLine(int line) const;
    int LineOfValue(int64_t value) const;
    void SelectLine(int line);
    void MakeCurrent(const structMeterInfo& meter);

    structMeterInfo current_;
    // The family and link a meter line is checked against: those of the last meter that became
    // current. "Manual Entry" binds no meter and leaves them as they were.
    int64_t checkFamily_;
    int64_t checkLink_;
    int64_t chosenIndex_;
    MeterInfoList meters_;
    std::vector<MeterListLine> lines_;
    int selectedLine_ = -1;
    bool seeking_ = false;
    bool picked_ = false;
};
