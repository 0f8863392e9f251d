/*
 * Keeps the lines of a meter list, the selection and the description that goes with it. Each line
 * carries a value: a position in meters_, or a negative number for a line without a meter, so
 * lines_ and meters_ have to change together. Scan state 2 locks the list and state 1 unlocks it;
 * the next meter list then rebuilds the lines and restores the selection from chosenIndex_, which
 * outlives them. State 1 should come before that list, because no line yields a meter while
 * seeking_ is set.
 */
#include "meters/MeterList.h"

#include "core/MeterTexts.h"
#include "core/Vocabulary.h"

namespace
{

constexpr int64_t kWarningBits = 0x04 | 0x08;

// The families a report's meter can be bound to; "not set" and manual entry bind nothing.
bool KnownFamily(int64_t family)
{
    return family == DeviceOzzel || family == DevicePryne;
}

std::u16string Fill(std::u16string pattern, const std::u16string& first, const std::u16string& second)
{
    // Each pass fills the leftmost "%s" still there, so the values go in by order; a pattern with
    // fewer marks ignores the rest.
    for (const std::u16string* value : {&first, &second}) {
        const auto at = pattern.find(u"%s");
        if (at == std::u16string::npos)
            break;
        pattern.replace(at, 2, *value);
    }
    return pattern;
}

} // namespace

std::u16string MeterLineText(const structMeterInfo& meter)
{
    std::u16string text = MeterLabel(meter);
    // The first match wins. Status 0x05 has bit 0x04 set and reads as a warning, 0x10 reads as an
    // error, and an owner is mentioned only when the status is 0.
    if (meter.status & kWarningBits) {
        text += u" (hardware warning)";
    } else if (meter.status != 0) {
        text += u" (hardware error )";
    } else if (meter.owner != 0) {
        text += u" (In use)";
    }
    return text;
}

// Stricter than the line text suggests: a meter with a mere warning, such as status 0x04, is not
// free either.
bool MeterIsFree(const structMeterInfo& meter)
{
    return meter.owner == 0 && meter.status == 0;
}

MeterList::MeterList(const structMeterInfo& current, int64_t chosenIndex)
    : current_(current), checkFamily_(current.family), checkLink_(current.link), chosenIndex_(chosenIndex)
{
}

void MeterList::OnScanState(int64_t state)
{
    if (state == 2) {
        seeking_ = true;
        lines_ = {MeterListLine{kSeekingText, kNoMeterValue}};
        // chosenIndex_ is left alone, so the selection can return with the next meter list.
        selectedLine_ = -1;
    } else if (state == 1) {
        // Only unlocks: the seeking line stays until OnMeterList replaces it.
        seeking_ = false;
    }
}

void MeterList::OnMeterList(const MeterInfoList& meters)
{
    meters_ = meters;
    lines_.clear();
    lines_.push_back({kManualEntryText, kManualEntryValue});
    for (size_t i = 0; i < meters_.size(); ++i) {
        lines_.push_back({MeterLineText(meters_[i]), static_cast<int64_t>(i)});
    }
    selectedLine_ = LineOfValue(chosenIndex_);
    if (const structMeterInfo* meter = MeterOfLine(selectedLine_))
        MakeCurrent(*meter);
}

void MeterList::Clear()
{
    lines_.clear();
    meters_.clear();
    selectedLine_ = -1;
}

// An empty answer means that the line was taken, or that the call was ignored because the line is
// out of range or a search runs.
std::optional<MeterRefusal> MeterList::Select(int line)
{
    if (line < 0 || line >= static_cast<int>(lines_.size()) || seeking_)
        return std::nullopt;
    const structMeterInfo* meter = MeterOfLine(line);
    if (!meter) {
        // "Manual Entry" binds the report to no meter.
        SelectLine(line);
        picked_ = true;
        return std::nullopt;
    }
    std::optional<MeterRefusal> refusal;
    // The family is checked before the meter's state, so a busy meter of the wrong family gets the
    // family message. When the report's family binds nothing, this check is skipped.
    if (KnownFamily(checkFamily_) && meter->family != checkFamily_) {
        refusal = MeterRefusal{Fill(u"The current hardware is '%s' type. The '%s' device type can not be "
                                    u"selected at this stage.",
                                    LinkText(checkLink_), LinkText(meter->link)),
                               kIncompatibleCaption};
    } else if (!MeterIsFree(*meter)) {
        refusal = MeterRefusal{kHardwareProblemText, kIncompatibleCaption};
    }
    if (!refusal) {
        SelectLine(line);
        picked_ = true;
        return std::nullopt;
    }
    // The replacement is sought by link, not by family. It counts as picked, and the refusal is
    // returned all the same.
    int fallback = -1;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const structMeterInfo* candidate = MeterOfLine(i);
        if (candidate && MeterIsFree(*candidate) && candidate->link == checkLink_) {
            fallback = i;
            break;
        }
    }
    if (fallback >= 0) {
        SelectLine(fallback);
        picked_ = true;
    } else {
        selectedLine_ = -1;
        // Forgetting the index keeps the next meter list from restoring the old choice.
        chosenIndex_ = kNoMeterValue;
    }
    return refusal;
}

int MeterList::FirstFreeLine() const
{
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        const structMeterInfo* meter = MeterOfLine(i);
        if (meter && MeterIsFree(*meter))
            return i;
    }
    return -1;
}

bool MeterList::LineIsChoosable(int line) const
{
    if (seeking_ || line < 0 || line >= static_cast<int>(lines_.size()))
        return false;
    const structMeterInfo* meter = MeterOfLine(line);
    // The seeking line also has no meter, but its value is kNoMeterValue, so it is not choosable.
    return meter ? MeterIsFree(*meter) : lines_[static_cast<size_t>(line)].value == kManualEntryValue;
}

// Read from the selected line, not from chosenIndex_: after Clear this answers -1 although the
// index is still remembered.
int64_t MeterList::ChosenIndex() const
{
    if (selectedLine_ < 0 || selectedLine_ >= static_cast<int>(lines_.size()))
        return kNoMeterValue;
    return lines_[static_cast<size_t>(selectedLine_)].value;
}

// The pointer leads into meters_ and is good until the next OnMeterList or Clear. Lines with a
// negative value give null.
const structMeterInfo* MeterList::MeterOfLine(int line) const
{
    if (seeking_ || line < 0 || line >= static_cast<int>(lines_.size()))
        return nullptr;
    const int64_t value = lines_[static_cast<size_t>(line)].value;
    if (value < 0 || value >= static_cast<int64_t>(meters_.size()))
        return nullptr;
    return &meters_[static_cast<size_t>(value)];
}

int MeterList::LineOfValue(int64_t value) const
{
    // The seeking line carries this very value and would otherwise be found as a match.
    if (value == kNoMeterValue)
        return -1;
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i) {
        if (lines_[static_cast<size_t>(i)].value == value)
            return i;
    }
    return -1;
}

// The caller must pass an existing line: it is used as an index without a check.
void MeterList::SelectLine(int line)
{
    selectedLine_ = line;
    chosenIndex_ = lines_[static_cast<size_t>(line)].value;
    if (const structMeterInfo* meter = MeterOfLine(line)) {
        MakeCurrent(*meter);
    } else if (chosenIndex_ == kManualEntryValue) {
        structMeterInfo manual;
        manual.family = DevicePC;
        current_ = manual;
    }
}

void MeterList::MakeCurrent(const structMeterInfo& meter)
{
    current_ = meter;
    checkFamily_ = meter.family;
    checkLink_ = meter.link;
}
