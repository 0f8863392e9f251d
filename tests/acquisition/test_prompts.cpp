// The prompts before each step, the LF/HF prompts with the stabilising delay, and the pairing
// of low- and high-frequency readings: what the user is shown and what the answers change.
#include <gtest/gtest.h>

#include "FakeSwitchboard.h"
#include "acquisition/EngineStandardRules.h"
#include "core/NumberFormat.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CellText.h"
#include "report/TableFormat.h"

namespace {

// Builds one protocol step. In these tests 100 is a blank, 200 a sample, and 201 and 202 are
// samples at low and high frequency.
structCommand Entry(int64_t code, int64_t iterations, float period = 1000.0f)
{
    structCommand c;
    c.code = code;
    c.iterations = iterations;
    c.period = period;
    return c;
}

// The raw value is nonzero so that pairing does not raise its zero warning, and protocol code 1
// makes the record a sample rather than a blank.
CMeasurement Stored(const std::u16string& name)
{
    CMeasurement m;
    m.SetRawValue(CGreat(1e-5), 1, 0, 0);
    m.protocolCode = 1;
    m.sampleId = name;
    return m;
}

class Prompts : public ::testing::Test, public EngineFixtureBase {
protected:
    // Hands out the engine's own state by reference, so what a test writes here is what the engine
    // reads next.
    EngineState& S() { return engine.State(); }
};

// The real naming rules, for the prompts that propose names.
class PromptsWithNames : public Prompts {
protected:
    void SetUp() override
    {
        Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
        // The engine is given the address of a fixture member, so the fixture owns the rules.
        engine.SetRules(&names);
    }
    // Base class members are built before this one, so doc, engine and dialogs already exist when
    // the rules are set up.
    EngineStandardRules names{doc, engine.State(), dialogs};
};

} // namespace

TEST_F(Prompts, BlankPromptTextsByFamily)
{
    struct Case {
        int64_t family;
        bool askId;
        std::u16string message;
        std::u16string label;
    };
    // Texts are compared character by character, including the double space in "grid  name" and
    // the spaces around line breaks. Families 1 to 3 differ in the noun they ask for; family 4
    // also changes the label.
    const std::vector<Case> cases = {
        {1, true,
         u"Please remove any sample from the sensing range\n and \nEnter the sample name or "
         u"identification number",
         u"Record ID:"},
        {2, true,
         u"Please remove any sample from the sensing range\n and \nEnter the core(hole) name or "
         u"identification number",
         u"Record ID:"},
        {3, true,
         u"Please remove any sample from the sensing range\n and \nEnter the grid  name or "
         u"identification number",
         u"Record ID:"},
        {1, false, u"Please remove any sample from the sensing range ", u"Record ID:"},
        {4, true,
         u"Please remove any sample from the sensing range \n and \n Enter the name of this drift "
         u"test",
         u"Drift ID:"},
    };
    for (const Case& c : cases) {
        // A separate engine and dialog log for each case, so entry 0 of the log is that case's
        // prompt.
        EngineFixtureBase f;
        f.Prepare({Entry(100, 1), Entry(200, 1)});
        f.doc.reportFamily = c.family;
        f.engine.State().askIdNext = c.askId;
        f.engine.State().idPerRecordPossible = 1;
        f.engine.BlankPrompt(c.family, c.askId, false);
        ASSERT_EQ(f.dialogs.nextMeasShown().size(), 1u);
        const NextMeasPrompt& shown = f.dialogs.nextMeasShown()[0];
        EXPECT_EQ(shown.message, c.message) << c.family;
        EXPECT_EQ(shown.idLabel, c.label);
        EXPECT_EQ(shown.caption, u"BLANK MEASUREMENT:");
        // The name field follows askId, while the box for all records stays enabled even in the
        // case that asks for no name.
        EXPECT_EQ(shown.idEnabled, c.askId);
        EXPECT_TRUE(shown.allRecordsEnabled);
        EXPECT_FALSE(shown.repeatEnabled);
    }
}

TEST_F(PromptsWithNames, BlankPromptProposesTheNextFreeNameAndKeepsTheTypedOne)
{
    doc.store.AddRecord(Stored(u"Core_0001"));
    doc.store.AddRecord(Stored(u"Core_0002"));
    S().baseName = u"Core";
    S().askIdNext = 1;
    // The answer holds the button, the typed name and the tick for all records.
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Clay", true});
    EXPECT_EQ(engine.BlankPrompt(1, true, false), kPromptNext);
    // The proposal is numbered after the two stored names, but the typed "Clay" replaces it and
    // becomes the base name without a number. The tick is kept in idForAllRecords.
    EXPECT_EQ(dialogs.nextMeasShown()[0].idText, u"Core_0003");
    EXPECT_EQ(S().baseName, u"Clay");
    EXPECT_EQ(S().idForAllRecords, 1);
}

TEST_F(PromptsWithNames, BlankPromptInADriftCheckContinuesTheNumbering)
{
    doc.reportFamily = 4;
    for (const char16_t* name : {u"Drift_0001", u"Drift_0002", u"Drift_0003", u"Drift_0004"})
        doc.store.AddRecord(Stored(name));
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Drift", {}});
    engine.BlankPrompt(4, true, false);
    // The counter takes the highest number already stored, 4, and not the next free one.
    EXPECT_EQ(S().driftCounter, 4);
    EXPECT_EQ(S().baseName, u"Drift");
}

TEST_F(Prompts, SamplePromptShortensLongNamesAndCountsFromOne)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    engine.StartMeasurement();
    // Set before the blank's reading arrives, because that reading leads to the sample prompt
    // which shows the name.
    S().baseName = u"ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    board.Reply(engine, 0.0);
    ASSERT_EQ(dialogs.repeatShown().size(), 1u);
    const std::u16string& text = dialogs.repeatShown()[0].message;
    // The name is cut to 17 characters plus three dots, 20 in all. The comparison ends at the
    // first space and line break, where the previous measurement line begins.
    EXPECT_EQ(text.substr(0, text.find(u" \r\n")),
              u"Please place the sample 'ABCDEFGHIJKLMNOPQ...' within measurement range of the "
              u"sensor.\nIteration 1 of Task 1 in Cycle 1");
    EXPECT_EQ(dialogs.repeatShown()[0].caption, u"Next Measurement");
    EXPECT_TRUE(dialogs.repeatShown()[0].repeatEnabled) << "a last record exists";
}

TEST_F(Prompts, SamplePromptAsksForAnIdWhenEveryRecordGetsOne)
{
    Prepare({Entry(100, 1), Entry(200, 3), Entry(100, 1)});
    engine.StartMeasurement();
    S().idForAllRecords = 1;
    board.Reply(engine, 0.0);
    // Queued between the two readings, so that the prompt after the first sample takes this answer
    // and "Second" becomes the base name.
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Second", {}});
    board.Reply(engine, 1e-4); // after a sample: an ID is asked
    ASSERT_EQ(dialogs.nextMeasShown().size(), 2u);
    const NextMeasPrompt& shown = dialogs.nextMeasShown()[1];
    EXPECT_EQ(shown.caption, u"Next Measurement");
    EXPECT_TRUE(shown.idEnabled);
    EXPECT_TRUE(shown.allRecordsEnabled);
    EXPECT_TRUE(shown.allRecordsChecked);
    // One of the three iterations has been read, so the prompt announces the second.
    EXPECT_NE(shown.message.find(u"Iteration 2 of Task 1 in Cycle 1"), std::u16string::npos);
    EXPECT_EQ(S().baseName, u"Second");
}

TEST_F(Prompts, RepeatAnswersMoveTheNamingMode)
{
    Prepare({Entry(100, 1), Entry(200, 3)});
    S().lastRecord = Stored(u"Core");
    struct Step {
        int answer;
        uint32_t before;
        uint32_t after;
    };
    // Repeat moves the mode from 0x20 to 0x40 and then to 0x80, where further repeats leave it.
    // Next and Cancel both bring it back to 0x20.
    for (const Step& s : {Step{kPromptRepeat, 0x20, 0x40}, Step{kPromptRepeat, 0x40, 0x80},
                          Step{kPromptRepeat, 0x80, 0x80}, Step{kPromptNext, 0x80, 0x20},
                          Step{kPromptCancel, 0x40, 0x20}}) {
        S().namingMode = s.before;
        dialogs.QueuePrompt(s.answer);
        // The user's answer is returned unchanged; the mode is a side effect.
        EXPECT_EQ(engine.SamplePrompt(u"text", false), s.answer);
        EXPECT_EQ(S().namingMode, s.after) << s.before << " " << s.answer;
    }
}

TEST_F(Prompts, DriftCheckSampleAsksTheTestNameOnceAndShowsItsNoticeOnce)
{
    Prepare({Entry(100, 1), Entry(200, 5)});
    doc.reportFamily = 4;
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"Bench", {}});
    // The first call shows two things: the prompt for the test name, then a plain notice to place
    // the sample.
    EXPECT_EQ(engine.StepPrompt(200, doc.protocol[1]), kPromptNext);
    ASSERT_EQ(dialogs.nextMeasShown().size(), 1u);
    EXPECT_EQ(dialogs.nextMeasShown()[0].message, u"Enter the name of this drift test");
    EXPECT_TRUE(dialogs.nextMeasShown()[0].idEnabled);
    EXPECT_EQ(S().baseName, u"Bench");
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text,
              u"Please place the sample (if any) within measurement range of the sensor. ");
    EXPECT_EQ(dialogs.Last().caption, u"Drift Measurement");
    // No answer is queued for the second call and both counts stay at 1, so it goes straight on
    // without asking or telling anything.
    EXPECT_EQ(engine.StepPrompt(200, doc.protocol[1]), kPromptNext);
    EXPECT_EQ(dialogs.nextMeasShown().size(), 1u);
    EXPECT_EQ(dialogs.Count(), 1u);
}

TEST_F(Prompts, NoMeterCancelsAndDelaysNeedNoPrompt)
{
    Prepare({Entry(100, 1), Entry(99, 1), Entry(201, 1)});
    // Steps 99 and 201 return Next without a dialog. The low-frequency step gets its text from
    // FrequencyPrompt instead.
    EXPECT_EQ(engine.StepPrompt(99, doc.protocol[1]), kPromptNext);
    EXPECT_EQ(engine.StepPrompt(201, doc.protocol[2]), kPromptNext);
    EXPECT_TRUE(dialogs.nextMeasShown().empty());
    // Without a meter both prompt methods give up before they show anything: StepPrompt answers
    // Cancel and FrequencyPrompt false.
    S().meterIndex = kNoMeter;
    EXPECT_EQ(engine.StepPrompt(100, doc.protocol[0]), kPromptCancel);
    EXPECT_FALSE(engine.FrequencyPrompt(100, doc.protocol[0]));
    EXPECT_TRUE(dialogs.nextMeasShown().empty());
}

TEST_F(Prompts, FrequencyPromptTextsAlongAnLfHfProtocol)
{
    // The text depends on a step's neighbours. The blank at index 0 precedes a 201 and asks for
    // LF, the one at 3 precedes a 202 and asks for HF, and the one at 2 precedes another blank and
    // asks for no switch. At index 7 a 202 follows a 201 directly, so the sample prompt itself
    // asks for the switch.
    Prepare({Entry(100, 1), Entry(201, 1), Entry(100, 1), Entry(100, 1), Entry(202, 1),
             Entry(100, 1), Entry(201, 1), Entry(202, 1)});
    // Removes the waiting time from the delay, while its steps are still carried out and logged.
    engine.SetStabilisingStepMs(0);
    struct Case {
        int64_t index;
        std::u16string text;
        std::u16string caption;
        bool delay;
    };
    const std::vector<Case> cases = {
        {0,
         u"Please remove any sample from the sensor and select 'LF' on the device, before you "
         u"continue.",
         u"BLANK MEASUREMENT:", true},
        {1, u"Please place the sample within measurement range of the sensor.\nIteration 1 of Task 1 in Cycle 1",
         u"SAMPLE MEASUREMENT:", false},
        {2, u"Please remove any sample from the sensing range", u"BLANK MEASUREMENT:", false},
        {3,
         u"Please remove any sample from the sensor and select 'HF' on the device, before you "
         u"continue.",
         u"BLANK MEASUREMENT:", true},
        {7,
         u"Please select 'HF' on the device and ensure that the sensor is empty. The sensor will "
         u"be zeroed after the frequency setting is changed.",
         u"SAMPLE MEASUREMENT:", true},
    };
    for (const Case& c : cases) {
        // The test places the sequencer by hand. The index must match the protocol entry passed
        // below, because the text is chosen by position, and one iteration and one cycle left give
        // "Iteration 1" and "Cycle 1".
        S().sequencer.commandIndex = c.index;
        S().sequencer.iterationsLeft = 1;
        S().sequencer.cyclesLeft = 1;
        // The log grows over all cases, so the delay is recognised by the difference from this
        // count.
        const size_t delays = dialogs.progressShown().size();
        EXPECT_TRUE(engine.FrequencyPrompt(-1, doc.protocol[static_cast<size_t>(c.index)]));
        EXPECT_EQ(dialogs.Last().text, c.text) << c.index;
        EXPECT_EQ(dialogs.Last().caption, c.caption);
        EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);
        // The delay runs just where the text asks for a frequency switch, which gives the sensor
        // time to settle.
        EXPECT_EQ(dialogs.progressShown().size(), delays + (c.delay ? 1 : 0)) << c.index;
    }
    // Cancel is tried on index 0, which would otherwise run the delay, so the unchanged count
    // shows that the refusal comes first.
    dialogs.QueueAnswer(IDCANCEL);
    S().sequencer.commandIndex = 0;
    const size_t delays = dialogs.progressShown().size();
    EXPECT_FALSE(engine.FrequencyPrompt(-1, doc.protocol[0]));
    EXPECT_EQ(dialogs.progressShown().size(), delays) << "no delay after Cancel";
}

TEST_F(Prompts, StabilisingDelayRunsTenStepsOrEndsOnEsc)
{
    Prepare({Entry(100, 1)});
    engine.SetStabilisingStepMs(0);
    EXPECT_TRUE(engine.StabilisingDelay());
    ASSERT_EQ(dialogs.progressShown().size(), 1u);
    const auto& full = dialogs.progressShown()[0];
    EXPECT_EQ(full.title, u"STABILISING DELAY");
    EXPECT_TRUE(full.cancellable);
    EXPECT_EQ(full.minWidth, 360);
    EXPECT_EQ(full.low, 0);
    EXPECT_EQ(full.high, 10);
    ASSERT_EQ(full.texts.size(), 1u);
    EXPECT_EQ(full.texts[0], u"Please wait to ensure that the sensor's temperature is settled... \n "
                             u"(press 'ESC' to skip this step)");
    // Ten pumps for each of the ten positions, so Esc is noticed within a step and not just at its
    // end.
    EXPECT_EQ(full.pumps, 100);
    EXPECT_EQ(full.positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(full.shown);
    EXPECT_TRUE(full.closed);

    // At pump 25 positions 1 and 2 have been reached, after 10 and 20 pumps, and position 3 has
    // not. The delay then returns false.
    dialogs.CancelProgressAtPump(25);
    EXPECT_FALSE(engine.StabilisingDelay());
    const auto& skipped = dialogs.progressShown()[1];
    EXPECT_EQ(skipped.pumps, 25);
    EXPECT_EQ(skipped.positions, (std::vector<int>{1, 2}));
}

TEST_F(Prompts, LowFrequencyReadingWithoutPartnerIsNamedByTheUser)
{
    Prepare({Entry(100, 1), Entry(201, 1)});
    // PairFrequency takes the kind of reading from the current command, so this must be set before
    // the call.
    S().sequencer.currentCommand = 201;
    CMeasurement reading = Stored(u" ");
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"S1", {}});
    EXPECT_TRUE(engine.PairFrequency(reading));
    // The user types the bare name and the engine adds the suffix. Frequency 1 marks low and 2,
    // further below, high.
    EXPECT_EQ(reading.sampleId, u"S1(LF)");
    EXPECT_EQ(reading.frequency, 1u);
    EXPECT_EQ(dialogs.nextMeasShown()[0].message, u"Please enter a name for the low frequency measurement.");
    EXPECT_EQ(dialogs.nextMeasShown()[0].idText, u"");

    // The same name again while S1(LF) waits for its partner: the user is asked once more.
    reading.measurementId = 4;
    // The pending list holds readings that wait for a partner. Pairing does not add the reading
    // itself here, so the test does.
    S().pendingList.push_back(reading);
    CMeasurement second = Stored(u" ");
    // Two answers for one call: "S1" is refused because S1(LF) is still pending, and "S2" answers
    // the second question.
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"S1", {}});
    dialogs.QueuePrompt(ScriptedDialogs::PromptAnswer{kPromptNext, u"S2", {}});
    EXPECT_TRUE(engine.PairFrequency(second));
    // One prompt from the first reading and two from this one.
    ASSERT_EQ(dialogs.nextMeasShown().size(), 3u);
    EXPECT_EQ(dialogs.nextMeasShown()[2].message,
              u"The name: \"S1\" exists! Enter a different name or click OK to use this name");
    // The refused name is offered again, so the user can edit it.
    EXPECT_EQ(dialogs.nextMeasShown()[2].idText, u"S1");
    EXPECT_EQ(second.sampleId, u"S2(LF)");
}

TEST_F(Prompts, HighFrequencyReadingIsPairedWithAChosenLowFrequencyOne)
{
    Prepare({Entry(100, 1), Entry(202, 1)});
    CMeasurement lf = Stored(u"Rock(LF)");
    lf.frequency = 1;
    lf.measurementId = 3;
    // The pending low-frequency reading is the candidate offered for pairing.
    S().pendingList.push_back(lf);
    S().sequencer.currentCommand = 202;
    CMeasurement hf = Stored(u" ");
    hf.measurementId = 4;
    EXPECT_TRUE(engine.PairFrequency(hf));
    ASSERT_EQ(dialogs.selectionsShown().size(), 1u);
    EXPECT_EQ(dialogs.selectionsShown()[0].message,
              u"Please select the Low Frequency sample name that is to be paired with the newly "
              u"taken High Frequency Measurement");
    ASSERT_EQ(dialogs.selectionsShown()[0].candidates.size(), 1u);
    // The name is taken from the chosen partner, with (LF) replaced by (HF), so the user types
    // nothing.
    EXPECT_EQ(hf.sampleId, u"Rock(HF)");
    EXPECT_EQ(hf.frequency, 2u);
    // The link is made on both sides: the new reading points to id 3, and the pending one to id 4.
    EXPECT_EQ(hf.partnerId, 3);
    EXPECT_EQ(S().pendingList[0].partnerId, 4);

    CMeasurement refused = Stored(u" ");
    // Frees the pending reading again, so that it can be offered a second time.
    S().pendingList[0].partnerId = -1;
    // A selection of -1 means that nothing was chosen. Pairing then fails and must leave the
    // pending reading without a partner.
    dialogs.QueueSelection(-1);
    EXPECT_FALSE(engine.PairFrequency(refused));
    EXPECT_EQ(S().pendingList[0].partnerId, -1);
}

TEST_F(Prompts, ZeroLowFrequencyReadingIsWarnedAboutAndKept)
{
    Prepare({Entry(100, 1), Entry(201, 1)});
    S().sequencer.currentCommand = 201;
    // The canonical zero, and a reading equal to its blank (a zero that keeps an exponent).
    for (const CGreat& zero : {CGreat(0), CGreat(2.5e-4).Subtract(CGreat(2.5e-4))}) {
        // Empties the log, so that a count of 1 is this pass's warning.
        dialogs.Clear();
        CMeasurement reading;
        reading.SetRawValue(zero, 1, 0, 0);
        // The result is true although a warning is shown: the reading is kept, and repeating it is
        // left to the user.
        EXPECT_TRUE(engine.PairFrequency(reading));
        ASSERT_EQ(dialogs.Count(), 1u) << zero.exponent;
        EXPECT_EQ(dialogs.Last().text,
                  u"Susceptibility at low frequency was zero. The program cannot compute the "
                  u"frequency dependence. Repeat this measurement");
        EXPECT_EQ(dialogs.Last().caption, u"Warning!");
        EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    }
}

TEST_F(Prompts, PreviousMeasurementLineShowsTheValueAsTheTableDoes)
{
    Prepare({Entry(100, 1)});
    // A notation set in the document, so a line that ignored the table's settings would differ.
    // The value is 123.456 in units of the fixed exponent -6, before rounding.
    doc.notationStyle = static_cast<int64_t>(NotationStyle::FixedExponent);
    doc.notationExponent = -6;
    doc.notationDigits = 2;
    S().lastRecord = Stored(u"X");
    S().lastRecord.SetRawValue(CGreat(1.23456e-4), 1, 0, 0);
    const TableFormat format = TableFormatOf(doc, S().meterInfo.family);
    const std::u16string cell = TableCellText(S().lastRecord, ColRawMeas, format, CNumberFormat());
    EXPECT_EQ(engine.PreviousMeasurementLine(), u" \r\nPrevious measurement: " + cell + u" SI (sample)");
    // Checks the cell on its own as well, so that two equally wrong texts could not pass the
    // comparison above.
    EXPECT_EQ(cell, format.Notation(CGreat(1.23456e-4)));
}

TEST_F(Prompts, PreviousMeasurementLineNamesTheKind)
{
    Prepare({Entry(100, 1)});
    S().lastRecord = Stored(u"X");
    const std::u16string sample = engine.PreviousMeasurementLine();
    // The opening text has 25 characters, counting the space, the two line-break characters and
    // the space at the end.
    EXPECT_EQ(sample.substr(0, 25), u" \r\nPrevious measurement: ");
    EXPECT_EQ(sample.substr(sample.size() - 12), u" SI (sample)");
    // Nothing else changes, so the kind in brackets comes from the protocol code and not from the
    // name or the value.
    S().lastRecord.protocolCode = 100;
    const std::u16string blank = engine.PreviousMeasurementLine();
    EXPECT_EQ(blank.substr(blank.size() - 11), u" SI (blank)");
}
