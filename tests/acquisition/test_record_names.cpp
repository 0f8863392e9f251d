// Record names: numbered names, the name-exists question, temporary, repeat and final names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "acquisition/EngineState.h"
#include "acquisition/RecordNames.h"
#include "core/MeasurementStore.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

// Returns void because ASSERT_GT leaves the function on failure with a plain return. That ends
// this helper but not the test that called it.
void Store(CMeasurementStore& store, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) {
        CMeasurement record;
        record.sampleId = name;
        ASSERT_GT(store.AddRecord(record), 0);
    }
}

// The number is compared just where hasNumber is set; the zeros in the other rows are fillers.
struct SplitCase {
    const char16_t* name;
    const char16_t* base;
    bool hasNumber;
    int64_t number;
};

TEST(RecordNames, SplitNumberedReadsTheNumberLikeALongConversion)
{
    // The base ends at the first underscore. After it, blanks and a sign are accepted and reading
    // stops at the first other character, so "_ \t12x" gives 12. In "A_B_3" the text after the
    // first underscore is "B_3", which has no leading digits. Zero and the largest 32-bit value,
    // 2147483647, both count as no number.
    const SplitCase cases[] = {
        {u"Core_0003", u"Core", true, 3},
        {u"Core", u"Core", false, 0},
        {u"Core_", u"Core", false, 0},
        {u"Core_0", u"Core", false, 0},
        {u"Core_ \t12x", u"Core", true, 12},
        {u"Core_-5", u"Core", true, -5},
        {u"Core_+7*01", u"Core", true, 7},
        {u"A_B_3", u"A", false, 0},
        {u"Core_2147483647", u"Core", false, 0},
        {u"Core_99999999999", u"Core", false, 0},  // saturates like a 32-bit long
        {u"Core_-99999999999", u"Core", false, 0}, // saturates at the other end
        {u"_12", u"", true, 12},
    };
    for (const SplitCase& c : cases) {
        const NumberedName split = SplitNumbered(c.name);
        SCOPED_TRACE(std::string(split.base.begin(), split.base.end()));
        EXPECT_EQ(split.base, c.base);
        EXPECT_EQ(split.hasNumber, c.hasNumber);
        if (c.hasNumber) {
            EXPECT_EQ(split.number, c.number);
        }
    }
}

TEST(RecordNames, NameExistsMatchesSubstringsCaseSensitively)
{
    CMeasurementStore store;
    Store(store, {u"Temp~0007~Core"});
    // Part of a stored name is enough for a match, so a base name is found inside a temporary or
    // numbered one.
    EXPECT_TRUE(NameExists(store, u"Core"));
    EXPECT_TRUE(NameExists(store, u"~0007"));
    EXPECT_FALSE(NameExists(store, u"core"));
    EXPECT_FALSE(NameExists(CMeasurementStore{}, u"Core"));
}

TEST(RecordNames, HighestNumberAfterTheBase)
{
    CMeasurementStore store;
    // Names are read from the place where the base occurs, so "Temp~0002~Core_0009" counts as
    // "Core_0009" and gives the highest number, 9. The 0002 before it and the repeat number after
    // the asterisk are not counted.
    Store(store,
          {u"Core_0001", u"Temp~0002~Core_0009", u"XCore_0004", u"Core*01", u"Corex_0050", u"Other_0077"});
    // XCore_0004 counts from its "Core"; Corex_0050 splits into "Corex", which is not the base.
    EXPECT_EQ(HighestNumber(store, u"Core"), 9);
    // Zero for a base that does not occur, which makes the first numbered name end in 0001.
    EXPECT_EQ(HighestNumber(store, u"Missing"), 0);
}

TEST(RecordNames, NextNumberedNameContinuesTheNumbering)
{
    CMeasurementStore store;
    Store(store, {u"Drift_0001", u"Drift_0002", u"Drift_0003", u"Drift_0004"});
    EXPECT_EQ(NextNumberedName(store, u"Drift"), u"Drift_0005");
    // A number already in the given name is dropped first, so the result follows the highest
    // stored number, 4, and not the 2 passed in.
    EXPECT_EQ(NextNumberedName(store, u"Drift_0002"), u"Drift_0005");
    EXPECT_EQ(NextNumberedName(store, u"New"), u"New_0001");
    // Four digits are a minimum width: after 9999 the number grows to five digits instead of
    // wrapping.
    Store(store, {u"Big_9999"});
    EXPECT_EQ(NextNumberedName(store, u"Big"), u"Big_10000");
}

TEST(RecordNames, NameCheckProposesTheNextNumberUnderWarning)
{
    CMeasurementStore store;
    Store(store, {u"Core_0001", u"Core_0002"});
    ScriptedDialogs dialogs;
    NextMeasPrompt prompt;
    prompt.idLabel = u"Record ID:";
    std::u16string name = u"Core";
    // No answer is queued, and the proposal comes back as accepted. The name is both input and
    // output, so it now holds "Core_0003".
    EXPECT_EQ(NameCheck(store, dialogs, prompt, name), kPromptNext);
    ASSERT_EQ(dialogs.nextMeasShown().size(), 1u);
    const NextMeasPrompt& shown = dialogs.nextMeasShown()[0];
    EXPECT_EQ(shown.idText, u"Core_0003");
    EXPECT_EQ(shown.message, u"The record name 'Core' exists, Please enter a different name.");
    EXPECT_EQ(shown.caption, u"Warning!");
    EXPECT_EQ(shown.idLabel, u"Record ID:"); // the same dialog, shown again
    EXPECT_EQ(name, u"Core_0003");
}

TEST(RecordNames, NameCheckAcceptsANewNameAndNumbersOnFromIt)
{
    CMeasurementStore store;
    Store(store, {u"Core_0001", u"Core_0002"});
    ScriptedDialogs dialogs;
    NextMeasPrompt prompt;
    // "Core_7" is not contained in either stored name, so it is accepted without a dialog and
    // keeps its unpadded form.
    std::u16string name = u"Core_7";
    EXPECT_EQ(NameCheck(store, dialogs, prompt, name), kPromptNext);
    EXPECT_TRUE(dialogs.nextMeasShown().empty());
    EXPECT_EQ(name, u"Core_7");

    // Once stored, the unpadded 7 counts as the highest number, and the next name is padded again:
    // "Core_0008".
    Store(store, {u"Core_7"});
    name = u"Core";
    NameCheck(store, dialogs, prompt, name);
    EXPECT_EQ(name, u"Core_0008");
}

TEST(RecordNames, NameCheckRepeatKeepsTheTypedNameAndCancelIsPassedOn)
{
    CMeasurementStore store;
    Store(store, {u"Core_0001"});
    ScriptedDialogs dialogs;
    NextMeasPrompt prompt;

    // On Repeat the text in the dialog is ignored and the caller's name stays as it was; on Next,
    // below, the same text replaces it.
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptRepeat, u"Typed", {}});
    std::u16string name = u"Core";
    EXPECT_EQ(NameCheck(store, dialogs, prompt, name), kPromptRepeat);
    EXPECT_EQ(name, u"Core");

    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Typed", {}});
    EXPECT_EQ(NameCheck(store, dialogs, prompt, name), kPromptNext);
    EXPECT_EQ(name, u"Typed");

    dialogs.QueuePrompt(kPromptCancel);
    // The step before changed the name to "Typed", which is not stored. It must exist in the store
    // again, or no dialog would appear to be cancelled.
    name = u"Core";
    EXPECT_EQ(NameCheck(store, dialogs, prompt, name), kPromptCancel);
    EXPECT_EQ(name, u"Core");
}

TEST(RecordNames, TemporaryAndRepeatNames)
{
    CMeasurementStore store;
    // Four stored records make the next temporary number 5; their own names play no part in it.
    Store(store, {u"a", u"b", u"c", u"d"});
    EngineState state;
    state.baseName = u"Core";
    CMeasurement record;
    NameRecord(state, store, record);
    EXPECT_EQ(record.sampleId, u"Temp~0005~Core");

    // In this mode the name comes from the last record instead of the base name. The asterisk and
    // the repeat number are cut off, and the temporary prefix stays.
    state.namingMode = kNamingRepeatMore;
    state.lastRecord.sampleId = u"Temp~0003~Core*01";
    NameRecord(state, store, record);
    EXPECT_EQ(record.sampleId, u"Temp~0003~Core");

    // A name without an asterisk has nothing to cut and is taken over whole.
    state.lastRecord.sampleId = u"Plain";
    NameRecord(state, store, record);
    EXPECT_EQ(record.sampleId, u"Plain");
}

TEST(RecordNames, FinalNameDropsTheTemporaryPrefix)
{
    // The text after the second tilde is the final name, and later tildes belong to it, as in
    // "A~B". Where nothing follows the number, the number itself is used, so the record does not
    // end up nameless. "Temperature(LF)" has no tilde after "Temp", so it is not a temporary name.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Temp~0005~Core", u"Core"},
        {u"Temp~0005~", u"0005"},
        {u"Temp~0003~Core*02", u"Core*02"},
        {u"Temp~0005~A~B", u"A~B"},
        {u"Temp~0005", u"0005"},
        // Names that are not temporary names stay whole.
        {u"Temperature(LF)", u"Temperature(LF)"},
        {u"Soil~2(HF)", u"Soil~2(HF)"},
        {u"Temp", u"Temp"},
        {u"", u""},
    };
    for (const auto& [name, final] : cases)
        EXPECT_EQ(FinalName(name), final);
}

TEST(RecordNames, FourDigitsPadsAndGrows)
{
    EXPECT_EQ(FourDigits(0), u"0000");
    EXPECT_EQ(FourDigits(42), u"0042");
    // Longer numbers are written in full and never cut, so two different numbers cannot end up
    // with the same digits.
    EXPECT_EQ(FourDigits(12345), u"12345");
}

} // namespace
