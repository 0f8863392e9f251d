// Protocol rules: what "Add" and the whole-protocol check accept, what they tell the user, and
// the default protocols.
#include <gtest/gtest.h>

#include "core/Vocabulary.h"
#include "report/CorvaneDocGlobals.h"
#include "report/Protocol.h"
#include "runtime/ScriptedDialogs.h"

namespace {

const std::u16string kBlankFirst =
    u"The program will start by taking a Blank (air) Measurement first.";
const std::u16string kTwoBlanks = u"Two consecutive Measurements can not be Blank.";
// Drift correction decides between this text and the next: with it two entries are wanted between
// different frequencies, without it one is enough.
const std::u16string kBeforeAndAfter =
    u"Device needs to be zeroed before and after the frequency of the device is changed. "
    u"Ensure that there are two blank measurements inserted between two different frequencies.";
const std::u16string kAfter =
    u"Device needs to be zeroed after the frequency of the device is changed. Ensure that there "
    u"is a blank measurement inserted before the frequency is switched.";
const std::u16string kNoSample = u"The Protocol must contain at least 1 Sample Measurement.";
const std::u16string kSequence =
    u"The program sequence is invalid! please make sure that the total number of 'LF' & 'HF' "
    u"measurements are equal and that there are two blank measurements, whenever frequency is "
    u"switched (e.g. from LF to HF)";
const std::u16string kFinalBlank =
    u"To enable drift correction, a blank measurement will be added at the end of the cycle";

structCommand E(int64_t code, int64_t iterations = 1, float period = 1000.0f)
{
    return structCommand{code, iterations, period, 0};
}

// Builds a protocol from codes alone, with the default iterations and period. In these tests 100
// to 102 act as blanks, 99 is a delay, 200 a plain sample, 201 an LF and 202 an HF sample.
Protocol P(std::initializer_list<int64_t> codes)
{
    Protocol p;
    for (int64_t c : codes)
        p.push_back(E(c));
    return p;
}

// The rules read and write global flags, so SetUp puts them into a known state before each test.
// Without that, a one-shot note shown in one test would stay silent in the next.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        physicalQuantity = 1;
        // Tests about the rules proper start after the one-shot notes were shown.
        blankNoteShown = true;
        finalBlankNoteShown = false;
    }
    // Records the messages instead of asking a user, so a test can check their number, text,
    // caption and icon.
    ScriptedDialogs dialogs;
};

// The protocol is what is already entered and the code is the entry to be added. The expected
// result is 1 for accepted and 0 for refused.
struct AddCase {
    const char* name;
    Protocol protocol;
    int64_t code;
    bool driftOn;
    bool fdOn;
    int expected;
    std::u16string message; // empty: nothing shown
};

TEST_F(ProtocolTest, AddCheckTable)
{
    // Two rules are at work. A blank directly after a blank is refused unless fd is on; a delay
    // between them is enough to lift this. A switch between 201 and 202 needs entries since the
    // previous sample: one without drift correction, two with it. For {201, 100} plus 202 there is
    // one entry between, so it passes without drift and is refused with it.
    const std::vector<AddCase> cases = {
        {"blank after blank", P({100}), 100, false, false, 0, kTwoBlanks},
        {"blank after blank with fd", P({100}), 100, false, true, 1, u""},
        {"blank delay blank", P({100, 99}), 100, false, false, 1, u""},
        {"blank after sample", P({200}), 100, true, false, 1, u""},
        {"HF after LF,blank no drift", P({201, 100}), 202, false, true, 1, u""},
        {"HF after LF,blank drift", P({201, 100}), 202, true, true, 0, kBeforeAndAfter},
        {"HF after LF no drift", P({201}), 202, false, true, 0, kAfter},
        {"HF after LF drift", P({201}), 202, true, true, 0, kBeforeAndAfter},
        {"HF after LF,blank,blank no drift", P({201, 100, 100}), 202, false, true, 1, u""},
        {"HF after LF,blank,blank drift", P({201, 100, 100}), 202, true, true, 1, u""},
        {"LF after HF no drift", P({202}), 201, false, true, 0, kAfter},
        {"LF after LF", P({201}), 201, true, true, 1, u""},
        {"HF after sample 200", P({200}), 202, true, true, 1, u""},
        // The last sample-like entry decides: 200 stands between LF and the new HF.
        {"HF after LF,200", P({201, 200}), 202, true, true, 1, u""},
        // A delay is not a sample: LF is still the previous sample and the delay counts as
        // an entry between.
        {"HF after LF,delay no drift", P({201, 99}), 202, false, true, 1, u""},
        {"HF into empty", P({}), 202, true, true, 1, u""},
        {"delay anywhere", P({100}), 99, true, false, 1, u""},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the messages of the previous case, since the counts below are per case.
        dialogs.Clear();
        const Protocol before = c.protocol;
        EXPECT_EQ(AddCheck(dialogs, E(c.code), c.protocol, c.driftOn, c.fdOn), c.expected);
        EXPECT_EQ(c.protocol, before);
        if (c.message.empty()) {
            EXPECT_EQ(dialogs.Count(), 0u);
        } else {
            ASSERT_EQ(dialogs.Count(), 1u);
            EXPECT_EQ(dialogs.Last().text, c.message);
            EXPECT_EQ(dialogs.Last().caption, u"INVALID COMMAND:");
            EXPECT_EQ(dialogs.Last().icon, MB_ICONSTOP);
        }
    }
}

TEST_F(ProtocolTest, BlankFirstNoteIsShownOnceWhicheverRuleShowsIt)
{
    // SetUp marks the note as shown, so it has to be armed again here. The note does not refuse
    // anything: the result is still 1.
    blankNoteShown = false;
    EXPECT_EQ(AddCheck(dialogs, E(200), {}, false, false), 1);
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, kBlankFirst);
    EXPECT_EQ(dialogs.Last().caption, u"NOTE:");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    EXPECT_TRUE(blankNoteShown);

    // Both calls start with a sample and would show the note, but the flag is shared by the two
    // checks, so the count stays at 1.
    Protocol p = P({200, 100});
    EXPECT_EQ(Validate(dialogs, p, false, false), 1);
    EXPECT_EQ(AddCheck(dialogs, E(1), {}, false, false), 1);
    EXPECT_EQ(dialogs.Count(), 1u);

    // Validate shows it too when nothing showed it before, and the walk goes on.
    blankNoteShown = false;
    dialogs.Clear();
    EXPECT_EQ(Validate(dialogs, p, false, false), 1);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::u16string>{kBlankFirst});
    EXPECT_EQ(AddCheck(dialogs, E(200), {}, false, false), 1);
    EXPECT_EQ(dialogs.Count(), 1u);
}

TEST_F(ProtocolTest, BlankFirstNoteOnlyForSusceptibilityAndSampleFirst)
{
    blankNoteShown = false;
    // The flag stays false throughout, so any of these calls could still show the note. Quantity 2
    // keeps it away in the first two. With quantity 1 it stays away because the protocol begins
    // with a blank or the sample is not the first entry.
    physicalQuantity = 2;
    EXPECT_EQ(AddCheck(dialogs, E(200), {}, false, false), 1);
    Protocol p = P({200});
    EXPECT_EQ(Validate(dialogs, p, false, false), 1);
    physicalQuantity = 1;
    EXPECT_EQ(AddCheck(dialogs, E(100), {}, false, false), 1);
    EXPECT_EQ(AddCheck(dialogs, E(200), P({100}), false, false), 1);
    Protocol blankFirst = P({100, 200});
    EXPECT_EQ(Validate(dialogs, blankFirst, false, false), 1);
    EXPECT_EQ(dialogs.Count(), 0u);
    EXPECT_FALSE(blankNoteShown);
}

// The caption varies with the kind of refusal: the whole protocol, a single command or the
// frequency sequence.
struct ValidateCase {
    const char* name;
    Protocol protocol;
    bool driftOn;
    bool fdOn;
    int expected;
    std::u16string message;
    std::u16string caption;
};

TEST_F(ProtocolTest, ValidateTable)
{
    // The message shows which rule refuses. {201, 202} has equal LF and HF counts, so it gets past
    // the sequence check and fails on the missing blank, whereas two LF against one HF fail as a
    // sequence although the gaps are filled. With drift correction the closing blank may be
    // followed by a delay, as in {100, 200, 100, 99}.
    const std::vector<ValidateCase> cases = {
        {"empty", P({}), false, false, 0, kNoSample, u"INVALID PROTOCOL:"},
        {"blanks and delays only", P({100, 99, 100}), false, false, 0, kNoSample,
         u"INVALID PROTOCOL:"},
        {"code 1 is no counted sample", P({100, 1}), false, false, 0, kNoSample,
         u"INVALID PROTOCOL:"},
        {"two blanks", P({100, 100, 200}), false, false, 0, kTwoBlanks, u"INVALID COMMAND:"},
        {"two blanks with fd", P({100, 100, 200}), false, true, 1, u"", u""},
        {"two blanks behind a delay", P({100, 99, 100, 200}), false, false, 1, u"", u""},
        {"unequal LF HF", P({201, 100, 100, 202, 100, 100, 201}), false, true, 0, kSequence,
         u"INVALID PROGRAM SEQUENCE!"},
        {"LF HF adjacent", P({201, 202}), false, true, 0, kAfter, u"INVALID COMMAND:"},
        {"LF blank HF drift", P({100, 201, 100, 202, 100}), true, true, 0, kBeforeAndAfter,
         u"INVALID COMMAND:"},
        {"LF blank HF no drift", P({100, 201, 100, 202, 100}), false, true, 1, u"", u""},
        {"default fd protocol drift", P({100, 201, 100, 100, 202, 100}), true, true, 1, u"",
         u""},
        {"ends with blank then delay", P({100, 200, 100, 99}), true, false, 1, u"", u""},
        {"no drift no final blank", P({100, 200}), false, false, 1, u"", u""},
    };
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // Validate may append to the protocol it is given, so it works on a copy. None of these
        // cases should be changed, which is checked below.
        Protocol p = c.protocol;
        EXPECT_EQ(Validate(dialogs, p, c.driftOn, c.fdOn), c.expected);
        EXPECT_EQ(p, c.protocol);
        if (c.message.empty()) {
            EXPECT_EQ(dialogs.Count(), 0u);
        } else {
            ASSERT_EQ(dialogs.Count(), 1u);
            EXPECT_EQ(dialogs.Last().text, c.message);
            EXPECT_EQ(dialogs.Last().caption, c.caption);
            EXPECT_EQ(dialogs.Last().icon, MB_ICONSTOP);
        }
    }
}

TEST_F(ProtocolTest, DriftCompletesWithCopyOfLastBlankAndRefusesOnce)
{
    // The blank copied is the last one, with 2 iterations and period 700, not the first with 3 and
    // 2500. The spare value 42 shows that the entry is copied whole. Validate returns 0 although
    // it has just completed the protocol, so it takes a second call to get 1.
    Protocol p = {E(100, 3, 2500.0f), E(200), E(100, 2, 700.0f), E(200, 5)};
    p[2].spare = 42;
    EXPECT_EQ(Validate(dialogs, p, true, false), 0);
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[4], (structCommand{100, 2, 700.0f, 42}));
    ASSERT_EQ(dialogs.Count(), 1u);
    EXPECT_EQ(dialogs.Last().text, kFinalBlank);
    EXPECT_EQ(dialogs.Last().caption, u"WARNING: NO FINAL BLANK MEASUREMENT");
    EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    EXPECT_EQ(Validate(dialogs, p, true, false), 1);

    // The warning is one-shot; the completion is not.
    Protocol q = P({100, 200});
    // The first call has used up the warning, so this one appends the blank and returns 0 without
    // a message.
    EXPECT_EQ(Validate(dialogs, q, true, false), 0);
    EXPECT_EQ(q, P({100, 200, 100}));
    EXPECT_EQ(dialogs.Count(), 1u);
}

TEST_F(ProtocolTest, DriftWithoutAnyBlankAddsDefaultBlank)
{
    // There is no blank to copy, so the added one has 1 iteration and period 1000. It goes behind
    // the trailing delay.
    Protocol p = P({200, 99});
    EXPECT_EQ(Validate(dialogs, p, true, false), 0);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2], (structCommand{100, 1, 1000.0f, 0}));
}

TEST(AppendFinalBlank, Rules)
{
    // An empty protocol stays empty and gives false, so no protocol made of a lone blank can
    // arise.
    Protocol empty;
    EXPECT_FALSE(AppendFinalBlank(empty));
    EXPECT_TRUE(empty.empty());

    Protocol endsBlank = {E(200), E(101, 4, 30.0f)};
    // True does not mean that something was added: a protocol already ending in a blank, here code
    // 101, also gives true and keeps its size.
    EXPECT_TRUE(AppendFinalBlank(endsBlank));
    EXPECT_EQ(endsBlank.size(), 2u);

    Protocol copies = {E(102, 4, 30.0f), E(200), E(99)};
    // The trailing delay is passed over and 200 is no blank, so the entry with code 102 is copied
    // along with its code, iterations and period.
    EXPECT_TRUE(AppendFinalBlank(copies));
    EXPECT_EQ(copies.back(), (structCommand{102, 4, 30.0f, 0}));
}

TEST(ProtocolCounts, PreviousSamplePlannedAndCycles)
{
    // The search runs backwards from the entry before the given index and skips blanks and delays:
    // from 4 it passes 100 and 99 and stops at 1. The index may equal the size, as 6 does here,
    // and -1 means that no sample was found.
    const Protocol p = P({100, 200, 99, 100, 0, 100});
    EXPECT_EQ(PreviousSampleIndex(p, 0), -1);
    EXPECT_EQ(PreviousSampleIndex(p, 2), 1);
    EXPECT_EQ(PreviousSampleIndex(p, 4), 1);
    EXPECT_EQ(PreviousSampleIndex(p, 6), 4); // code 0 is sample-like
    EXPECT_EQ(PreviousSampleIndex(P({100, 99}), 2), -1);

    const Protocol q = {E(100, 2), E(200, 7), E(99, 1)};
    // (2 + 7 + 1) * 3 = 30: blanks and the delay count as well as samples.
    EXPECT_EQ(PlannedCount(q, 3), 30);
    EXPECT_EQ(PlannedCount({}, 3), 0);

    // Negative values become 1 and 0 is kept. The largest 32-bit signed value passes, while one
    // more falls back to 1000 rather than to that limit.
    EXPECT_EQ(ClampCycles(-1), 1);
    EXPECT_EQ(ClampCycles(0), 0);
    EXPECT_EQ(ClampCycles(2147483647), 2147483647);
    EXPECT_EQ(ClampCycles(2147483648LL), 1000);
}

TEST(DefaultProtocol, Families)
{
    // One input is changed step by step, so each block inherits the settings of those before it,
    // and moving a block changes what it tests.
    DefaultProtocolInput in;
    in.reportFamily = ReportSampleStudy;
    in.fdCalculation = true;
    in.driftCorrection = true;
    DefaultProtocol d = DefaultProtocolFor(in);
    // Two blanks stand between 201 and 202 and one closes the cycle, which is what Validate asks
    // for with drift correction on. Without it, the next case has one blank between and none at
    // the end.
    EXPECT_EQ(d.entries, (Protocol{E(100, 1, 5000), E(201, 1, 5000), E(100, 1, 5000),
                                   E(100, 1, 5000), E(202, 1, 5000), E(100, 1, 5000)}));
    EXPECT_EQ(d.cycles, 1);
    EXPECT_TRUE(d.protocolMode);

    in.driftCorrection = false;
    EXPECT_EQ(DefaultProtocolFor(in).entries,
              (Protocol{E(100, 1, 5000), E(201, 1, 5000), E(100, 1, 5000), E(202, 1, 5000)}));
    in.fdCalculation = false;
    // With fd off the closing blank is there even though drift correction is still off.
    EXPECT_EQ(DefaultProtocolFor(in).entries,
              (Protocol{E(100, 1, 5000), E(200, 1, 5000), E(100, 1, 5000)}));

    in.reportFamily = ReportSurfaceStudy;
    EXPECT_EQ(DefaultProtocolFor(in).entries, (Protocol{E(100), E(200, 9999)}));
    in.reportFamily = ReportLinearStudy;
    in.driftCorrection = true;
    in.autoDepth = true;
    in.depthInterruption = true;
    in.depthStart = 0.5;
    in.depthIncrement = 0.25;
    in.maxDepth = 3.0; // (3 - 0.5) / 0.25 = 10, + 1
    EXPECT_EQ(DefaultProtocolFor(in).entries, (Protocol{E(100), E(200, 11), E(100)}));
    // Both depth switches are needed for a count from the depth range; without this one the count
    // is 9999.
    in.depthInterruption = false;
    EXPECT_EQ(DefaultSampleCount(in), 9999);

    in.reportFamily = ReportDriftCheck;
    in.driftCorrection = false;
    // The device decides the period, 100 for this one and 1000 for the other, for blank and sample
    // alike.
    in.deviceFamily = DevicePryne;
    d = DefaultProtocolFor(in);
    EXPECT_EQ(d.entries, (Protocol{E(100, 1, 100), E(200, 10000, 100)}));
    EXPECT_FALSE(d.protocolMode);
    in.deviceFamily = DeviceOzzel;
    EXPECT_EQ(DefaultProtocolFor(in).entries, (Protocol{E(100, 1, 1000), E(200, 10000, 1000)}));

    in.reportFamily = ReportNoFamily;
    d = DefaultProtocolFor(in);
    EXPECT_TRUE(d.entries.empty());
    EXPECT_TRUE(d.protocolMode);
}

TEST(DefaultProtocol, DepthCountTruncatesAndSurvivesZeroIncrement)
{
    DefaultProtocolInput in;
    in.autoDepth = true;
    in.depthInterruption = true;
    in.depthStart = 0.0;
    in.maxDepth = 1.0;
    in.depthIncrement = 0.3; // 3.33 -> 3, + 1
    EXPECT_EQ(DefaultSampleCount(in), 4);
    // A zero increment would mean a division by zero, so the count falls back to 9999 as if no
    // depth range were set.
    in.depthIncrement = 0.0;
    EXPECT_EQ(DefaultSampleCount(in), 9999);
}

} // namespace
