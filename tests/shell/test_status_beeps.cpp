// The status bar's beeps: a tone for each colour when the colour or count changes.
#include "shell/Beeper.h"
#include "shell/HardwareStatus.h"
#include "shell/MeterStatusBar.h"

#include "TestApp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

HardwareStatus Status(HardwareStatus::State state, int count)
{
    HardwareStatus status;
    status.state = state;
    status.count = count;
    return status;
}

// A tone is due when the new state is a colour and the state or the count differs from before.
// Green 3 to Green 2 beeps, Green 3 to Green 3 does not, and going to Scanning is silent from any
// state listed here.
TEST(StatusTone, ColourOrCountChangesBeepWithTheColoursTone)
{
    using S = HardwareStatus;
    struct Row {
        HardwareStatus before;
        HardwareStatus after;
        // Empty when the change must stay silent.
        std::optional<Tone> tone;
    };
    const Row rows[] = {
        {Status(S::Scanning, 0), Status(S::Green, 3), Tone{1440, 200}},
        {Status(S::Scanning, 0), Status(S::Yellow, 1), Tone{1000, 200}},
        {Status(S::Scanning, 0), Status(S::Red, 0), Tone{740, 200}},
        {Status(S::Green, 3), Status(S::Green, 2), Tone{1440, 200}},
        {Status(S::Green, 3), Status(S::Green, 3), std::nullopt},
        {Status(S::Green, 3), Status(S::Scanning, 0), std::nullopt},
        {Status(S::Idle, 0), Status(S::Scanning, 0), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StatusTone(row.before, row.after), row.tone) << row.before.state << "->" << row.after.state;
}

// Notes tones in a vector that belongs to the test, because the bar takes ownership of the beeper
// itself. The vector has to outlive the bar, hence its earlier declaration.
struct RecordingBeeper : Beeper {
    std::vector<Tone>* tones;
    explicit RecordingBeeper(std::vector<Tone>* t) : tones(t) {}
    void Beep(const Tone& tone) override { tones->push_back(tone); }
};

TEST(MeterStatusBar, BeepsThroughItsBeeperAsTheSearchesEnd)
{
    App();
    std::vector<Tone> tones;
    CMeterSerialStatusBar bar;
    bar.SetBeeper(std::make_unique<RecordingBeeper>(&tones));
    bar.Show(ScanningStatus());
    MeterInfoList one(1);
    bar.Show(StatusOfMeterList(one));
    EXPECT_EQ(bar.Text(), QStringLiteral("1 Meter Detected"));
    bar.Show(ScanningStatus());
    // Same colour and count as the last result, yet it beeps again, because the bar compares with
    // the scanning status shown in between.
    bar.Show(StatusOfMeterList(one));
    // No scan comes first here: Green 1 changes straight to Red 0, which gives the third tone.
    bar.Show(StatusOfMeterList(MeterInfoList{}));
    EXPECT_EQ(bar.Text(), QStringLiteral("No Meter Detected"));
    const std::vector<Tone> expected = {{1440, 200}, {1440, 200}, {740, 200}};
    EXPECT_EQ(tones, expected);
}

} // namespace
