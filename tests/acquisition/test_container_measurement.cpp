// The wizard page's container measurement: blank, container, blank, drift check, value.
#include <gtest/gtest.h>

#include <memory>

#include "acquisition/ContainerMeasurement.h"
#include "meters/MeasureRequest.h"
#include "runtime/ScriptedDialogs.h"

namespace
{

// Drives the sequence without a meter or a window: the test takes each pending request, puts a
// reading in it and hands it back, then checks the returned action and the page's view. Scripted
// dialogs record every prompt.
class ContainerTest : public ::testing::Test
{
protected:
    // Answers the outstanding request with one reading, as a meter would.
    ContainerMeasurement::Action Reply(double raw, const SystemTime* at = nullptr)
    {
        // Taking the request moves its ownership here, and OnReply receives it back with the
        // reading inside.
        std::unique_ptr<MeasureRequest> request = sequence.TakeRequest();
        EXPECT_NE(request, nullptr);
        // EXPECT_NE records a failure but carries on, so the null pointer has to be caught before
        // it is used.
        if (!request)
            return ContainerMeasurement::Action::None;
        CMeasurement reading;
        reading.SetRawValue(CGreat(raw), 1, 0, 0);
        // Without a time given, the reading keeps the default timestamp of CMeasurement.
        if (at)
            reading.timestamp = *at;
        request->measurements.push_back(reading);
        return sequence.OnReply(std::move(request));
    }

    // Declared before the sequence because members are built in this order and the sequence takes
    // the dialogs in its constructor.
    ScriptedDialogs dialogs;
    ContainerMeasurement sequence{dialogs, 2}; // the multi-frequency meter reads in counts
};

using Action = ContainerMeasurement::Action;

// Walks the whole path once: each step is checked for its action, its button label and the prompt
// shown before the next reading. The first two requests are answered by hand so that their fields
// can be checked; the last goes through Reply.
TEST_F(ContainerTest, FullSequenceMeasuresTheContainer)
{
    // Only the first step asks to reserve the meter; the later ones answer Measure, and the last
    // answers Release.
    ASSERT_EQ(sequence.OnMeasureClicked(true), Action::ReserveAndMeasure);
    EXPECT_EQ(dialogs.Last().text,
              u"Please remove any sample from the sensing range\nThis measurement will take "
              u"approximatively 1 minute. Thank you for your patience.");
    EXPECT_EQ(dialogs.Last().caption, u"METER RESET:");
    EXPECT_EQ(dialogs.Last().buttons, MB_OKCANCEL);
    EXPECT_EQ(sequence.View().buttonLabel, u"Zeroing...");
    EXPECT_FALSE(sequence.View().buttonEnabled);
    EXPECT_FALSE(sequence.View().valueVisible);
    EXPECT_TRUE(sequence.View().progressVisible);

    std::unique_ptr<MeasureRequest> first = sequence.TakeRequest();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->command, 100);
    EXPECT_EQ(first->durationMs, 10000);
    EXPECT_EQ(first->repeatCount, 1);
    EXPECT_EQ(first->auxA, 0);
    EXPECT_EQ(first->auxB, 26);
    CMeasurement blank;
    blank.SetRawValue(CGreat(100.0), 1, 0, 0);
    blank.timestamp = SystemTime{2026, 1, 4, 1, 12, 0, 0, 0};
    first->measurements.push_back(blank);

    ASSERT_EQ(sequence.OnReply(std::move(first)), Action::Measure);
    EXPECT_EQ(sequence.View().buttonLabel, u"Measuring...");
    EXPECT_EQ(dialogs.Last().text,
              u"Please place the empty container within measurement range of the sensor.");
    EXPECT_EQ(dialogs.Last().caption, u"CONTAINER MEASUREMENT:");

    std::unique_ptr<MeasureRequest> second = sequence.TakeRequest();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->command, 200);
    // The container's request must not carry over the blank's reading.
    EXPECT_TRUE(second->measurements.empty());
    CMeasurement container;
    container.SetRawValue(CGreat(90.0), 1, 0, 0);
    second->measurements.push_back(container);
    ASSERT_EQ(sequence.OnReply(std::move(second)), Action::Measure);
    EXPECT_EQ(sequence.View().buttonLabel, u"Zeroing...");
    EXPECT_EQ(dialogs.Last().text, u"Please remove the empty container from the sensing range.");
    EXPECT_EQ(dialogs.Last().caption, u"BLANK MEASUREMENT:");

    // The closing blank reads like the first: no drift.
    ASSERT_EQ(Reply(100.0), Action::Release);
    ASSERT_TRUE(sequence.HasValue());
    // Both blanks read 100 and the container 90, so the difference is -10 counts; divided by the
    // scale it is about -66131.6.
    EXPECT_NEAR(sequence.Value().ToDouble(), -10.0 / 1.5121357037e-4, 1e-6);
    EXPECT_EQ(sequence.View().valueText, sequence.Value().FormatFull());
    EXPECT_EQ(sequence.View().buttonLabel, u"Measure");
    EXPECT_TRUE(sequence.View().buttonEnabled);
    EXPECT_TRUE(sequence.View().valueVisible);
    EXPECT_FALSE(sequence.View().progressVisible);
    EXPECT_EQ(sequence.CurrentStep(), ContainerMeasurement::Step::Idle);
    // One prompt came before each of the three readings.
    EXPECT_EQ(dialogs.Count(), 3u); // no drift warning
}

// The second run repeats the first to show that one warning does not silence the next.
TEST_F(ContainerTest, LargeDriftIsReportedEveryTime)
{
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(sequence.OnMeasureClicked(true), Action::ReserveAndMeasure);
        const SystemTime minuteAgo{2020, 1, 3, 1, 12, 0, 0, 0};
        // The blanks read 0 and 1 around a container of only -1e-3, so the drift dwarfs the value
        // measured.
        Reply(0.0, &minuteAgo);
        Reply(-1e-3);
        ASSERT_EQ(Reply(1.0), Action::Release);
        EXPECT_EQ(dialogs.Last().text,
                  u"The predefined drift limit has been exceeded.\nThe measurements might not be "
                  u"reliable.");
        EXPECT_EQ(dialogs.Last().caption, u"DRIFT WARNING!");
        EXPECT_EQ(dialogs.Last().icon, MB_ICONWARNING);
    }
}

// Covers the ways a measurement can end without a value: the click is refused, the prompt is
// cancelled, or the reply comes without a reading or without a request. The page must be usable
// again each time.
TEST_F(ContainerTest, CancelAndMissingReadingsRestoreThePage)
{
    // A false argument stops the click before any dialog is shown.
    EXPECT_EQ(sequence.OnMeasureClicked(false), Action::None);
    EXPECT_EQ(dialogs.Count(), 0u);

    // Cancelling the first prompt leaves the button enabled and no request waiting.
    dialogs.QueueAnswer(IDCANCEL);
    EXPECT_EQ(sequence.OnMeasureClicked(true), Action::None);
    EXPECT_TRUE(sequence.View().buttonEnabled);
    EXPECT_EQ(sequence.TakeRequest(), nullptr);

    ASSERT_EQ(sequence.OnMeasureClicked(true), Action::ReserveAndMeasure);
    // The meter has been reserved by now, so a reply without readings must still answer Release
    // for it to be given back.
    std::unique_ptr<MeasureRequest> request = sequence.TakeRequest();
    EXPECT_EQ(sequence.OnReply(std::move(request)), Action::Release); // no readings
    EXPECT_EQ(sequence.View().buttonLabel, u"Measure");
    EXPECT_TRUE(sequence.View().valueVisible);
    EXPECT_FALSE(sequence.View().progressVisible);
    EXPECT_FALSE(sequence.HasValue());
    // A null request is accepted too and gives the same action.
    EXPECT_EQ(sequence.OnReply(nullptr), Action::Release);
}

// Runs the same three readings for two families. Both see the container 10 below the blanks;
// family 1 keeps -10 as it is, while family 2 divides it by the scale from counts.
TEST(ContainerUnits, TheMetersFamilyGivesTheUnitOfItsReadings)
{
    struct Case {
        int64_t family;
        double expected; // container 10 below the blanks
    };
    for (const Case c : {Case{1, -10.0}, Case{2, -10.0 / 1.5121357037e-4}}) {
        ScriptedDialogs dialogs;
        ContainerMeasurement sequence(dialogs, c.family);
        sequence.OnMeasureClicked(true);
        for (const double raw : {100.0, 90.0, 100.0}) {
            std::unique_ptr<MeasureRequest> request = sequence.TakeRequest();
            // The assertion leaves the test at once, so a sequence that stops early cannot lead to
            // a null request being used.
            ASSERT_NE(request, nullptr);
            CMeasurement reading;
            reading.SetRawValue(CGreat(raw), 1, 0, 0);
            request->measurements.push_back(reading);
            sequence.OnReply(std::move(request));
        }
        ASSERT_TRUE(sequence.HasValue()) << c.family;
        EXPECT_NEAR(sequence.Value().ToDouble(), c.expected, 1e-6) << "family " << c.family;
    }
}

// The bar has kProgressMax + 1 positions: that many ticks less one reach the maximum, and the next
// returns to 0 rather than to 1.
TEST_F(ContainerTest, ProgressBarStepsAndWraps)
{
    sequence.OnMeasureClicked(true);
    for (int i = 0; i < ContainerMeasurement::kProgressMax; ++i)
        sequence.OnTimer();
    EXPECT_EQ(sequence.View().progressPos, ContainerMeasurement::kProgressMax);
    sequence.OnTimer();
    EXPECT_EQ(sequence.View().progressPos, 0);
}

} // namespace
