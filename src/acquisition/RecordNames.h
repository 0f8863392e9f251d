#pragma once
// Record names: the numbered names that keep a report's names apart (Core_0001, Core_0002…),
// the temporary names records carry until their cycle is corrected (Temp~0005~Core), the names
// of repeated measurements, and the final names the corrections give.
#include <cstdint>
#include <string>

class CMeasurement;
class CMeasurementStore;
class Dialogs;
struct EngineState;
struct NextMeasPrompt;

// A name split at its first "_" into a base and a number.
struct NumberedName {
    std::u16string base;
    bool hasNumber = false;
    int64_t number = 0;
};
// The number is read as a 32-bit wide-string-to-long conversion reads it (leading blanks, a
// sign, digits up to the first other character); none, 0 and the two saturated values mean
// "no number". Without "_" the whole name is the base.
NumberedName SplitNumbered(const std::u16string& name);

// True when some stored record's name contains `name` (case-sensitive).
bool NameExists(const CMeasurementStore& store, const std::u16string& name);
// The highest number N of stored names that, from their first occurrence of `base` on,
// split into exactly `base` and N; 0 when there is none.
int64_t HighestNumber(const CMeasurementStore& store, const std::u16string& base);
// base + "_" + (HighestNumber(base) + 1) padded to 4 digits.
std::u16string NextNumberedName(const CMeasurementStore& store, const std::u16string& name);

// When `name` exists, shows `dialog` again proposing the next numbered name under "Warning!";
// on OK (1) `name` becomes the text it returned, on repeat (12) the typed name stays. Answers
// 1 for a new name, else the dialog's result.
int NameCheck(const CMeasurementStore& store, Dialogs& dialogs, NextMeasPrompt& dialog, std::u16string& name);

// "Temp~NNNN~base" with NNNN = stored records + 1 padded to 4 digits.
std::u16string TemporaryName(const CMeasurementStore& store, const std::u16string& baseName);
// A name up to (not including) its first "*".
std::u16string RepeatBaseName(const std::u16string& name);
// The name of a new reading: temporary in normal naming mode, else the last record's name up
// to its "*" (the repeat group then appends its member number).
void NameRecord(const EngineState& state, const CMeasurementStore& store, CMeasurement& record);

// The name still starts with the temporary prefix "Temp~".
bool IsTemporaryName(const std::u16string& name);
// The name without its temporary prefix: Temp~0005~Core gives Core, Temp~0005~ gives 0005.
// Names that are not temporary names are kept whole.
std::u16string FinalName(const std::u16string& name);

// `number` in decimal, left-padded with "0" to 4 digits.
std::u16string FourDigits(int64_t number);
