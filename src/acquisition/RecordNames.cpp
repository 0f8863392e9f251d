/*
 * Builds record names and takes them apart again. A name that is already taken is split at its
 * first underscore, the store is scanned for the highest number under that base, and that number
 * plus one is proposed. New readings get a temporary name or, in a repeat series, the last
 * record's name cut at its star. FinalName undoes what TemporaryName built, so both depend on the
 * same prefix and tildes. Nothing is kept between calls.
 */
#include "acquisition/RecordNames.h"

#include <algorithm>
#include <limits>

#include "acquisition/EngineState.h"
#include "core/Measurement.h"
#include "core/MeasurementStore.h"
#include "runtime/Dialogs.h"

namespace
{

bool IsBlankChar(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The wide-string-to-long conversion of a 32-bit long: saturates at the 32-bit limits.
int64_t ToLong32(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlankChar(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The cap is one above the positive limit because the negative limit has that magnitude:
        // 2147483648 becomes -2147483648 with a minus sign and 2147483647 without one.
        if (value > kMax + 1)
            value = kMax + 1; // keep counting digits without overflowing
    }
    if (negative)
        return value > -kMin ? kMin : -value;
    return value > kMax ? kMax : value;
}

// Visits names in the store's id order until the visitor returns false; ids that find no record
// are skipped.
template <typename Visit> void ForEachName(const CMeasurementStore& store, Visit visit)
{
    for (const int64_t id : store.Ids())
        if (const CMeasurement* record = store.Lookup(id))
            if (!visit(record->sampleId))
                return;
}

} // namespace

NumberedName SplitNumbered(const std::u16string& name)
{
    NumberedName split;
    const size_t underscore = name.find(u'_');
    if (underscore == std::u16string::npos) {
        split.base = name;
        return split;
    }
    // The base is set before the number is judged, so "Core_abc" still yields the base "Core".
    // "Core_12_3" gives 12, as reading stops at the second underscore.
    split.base = name.substr(0, underscore);
    const std::u16string digits = name.substr(underscore + 1);
    if (digits.empty())
        return split;
    const int64_t n = ToLong32(digits);
    // Leaving out the upper limit also keeps HighestNumber plus one within 32 bits.
    if (n == 0 || n == std::numeric_limits<int32_t>::max() || n == std::numeric_limits<int32_t>::min())
        return split;
    split.hasNumber = true;
    split.number = n;
    return split;
}

bool NameExists(const CMeasurementStore& store, const std::u16string& name)
{
    bool found = false;
    ForEachName(store, [&](const std::u16string& sampleId) {
        // This is a substring test: "Core" counts as existing when only "Temp~0005~Core" is
        // stored.
        found = sampleId.find(name) != std::u16string::npos;
        return !found;
    });
    return found;
}

int64_t HighestNumber(const CMeasurementStore& store, const std::u16string& base)
{
    int64_t highest = 0;
    ForEachName(store, [&](const std::u16string& sampleId) {
        const size_t at = sampleId.find(base);
        if (at != std::u16string::npos) {
            // Splitting from the match on skips a temporary prefix: for base "Core",
            // "Temp~0005~Core_0007" gives 7. "Corex_0003" is rejected because its base differs.
            const NumberedName split = SplitNumbered(sampleId.substr(at));
            if (split.hasNumber && split.base == base)
                highest = std::max(highest, split.number);
        }
        return true;
    });
    return highest;
}

std::u16string FourDigits(int64_t number)
{
    std::u16string digits;
    const bool negative = number < 0;
    // Negating in unsigned arithmetic keeps the most negative value from overflowing.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits.insert(digits.begin(), u'-');
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), u'0');
    return digits;
}

std::u16string NextNumberedName(const CMeasurementStore& store, const std::u16string& name)
{
    // The typed number is dropped: if "Core_0003" is taken and 7 is the highest, the proposal is
    // "Core_0008".
    const std::u16string base = SplitNumbered(name).base;
    return base + u"_" + FourDigits(HighestNumber(store, base) + 1);
}

int NameCheck(const CMeasurementStore& store, Dialogs& dialogs, NextMeasPrompt& dialog, std::u16string& name)
{
    if (!NameExists(store, name))
        return kPromptNext;
    dialog.idText = NextNumberedName(store, name);
    dialog.message = u"The record name '" + name + u"' exists, Please enter a different name.";
    dialog.caption = u"Warning!";
    const int result = dialogs.PromptNextMeas(dialog);
    if (result == kPromptNext)
        name = dialog.idText;
    return result;
}

std::u16string TemporaryName(const CMeasurementStore& store, const std::u16string& baseName)
{
    return std::u16string(u"Temp") + u"~" + FourDigits(store.Count() + 1) + u"~" + baseName;
}

std::u16string RepeatBaseName(const std::u16string& name)
{
    // Without a star, find returns npos and substr keeps the whole name.
    return name.substr(0, name.find(u'*'));
}

void NameRecord(const EngineState& state, const CMeasurementStore& store, CMeasurement& record)
{
    // Cutting "Core*02" back to "Core" lets JoinGroup append a new member number, which it does
    // only for names without a star.
    if (state.namingMode == kNamingNormal)
        record.sampleId = TemporaryName(store, state.baseName);
    else
        record.sampleId = RepeatBaseName(state.lastRecord.sampleId);
}

namespace
{
constexpr std::u16string_view kTemporaryPrefix = u"Temp~";
}

bool IsTemporaryName(const std::u16string& name)
{
    return name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) == 0;
}

std::u16string FinalName(const std::u16string& name)
{
    // Only names made by TemporaryName carry the prefix. A user's own name that merely
    // contains "Temp" or "~" (an LF/HF pair's name, a merged record) is kept whole instead of
    // losing its first five characters.
    static constexpr std::u16string_view kPrefix = kTemporaryPrefix;
    if (!IsTemporaryName(name))
        return name;
    const std::u16string rest = name.substr(kPrefix.size());
    // Only the first tilde after the prefix separates, so "Temp~0005~Core~A" gives "Core~A".
    const size_t tilde = rest.find(u'~');
    if (tilde == std::u16string::npos)
        return rest;
    std::u16string after = rest.substr(tilde + 1);
    return after.empty() ? rest.substr(0, tilde) : after;
}
