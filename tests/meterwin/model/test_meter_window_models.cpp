// The meter windows' display rules: readings, zero offset, SI and cgs scaling, status lines,
// busy refusals and which third tab a multi-frequency meter gets.
#include "core/MeterTexts.h"
#include "meterwin/model/OzzelMeterModel.h"
#include "meterwin/model/QuilletMeterModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// Each UTF-16 unit is cut to a char, which is enough for the ASCII display lines that NumberOf and
// the failure messages need.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// The number at the start of a display line such as " 99.8587e-3 SI".
double NumberOf(const std::u16string& text)
{
    // strtod skips the leading space and stops at the unit, so " 99.8587e-3 SI" gives 0.0998587. A
    // text without a number, such as the dots shown after a failure, gives 0.0.
    std::string s = Narrow(text);
    return std::strtod(s.c_str(), nullptr);
}

// Builds a meter's answer with one measurement per value, in the order given. Answers with
// readings keep the default result of -1 here; the failure cases pass an empty list and a result
// of 6 or 7.
MeasureRequest Reply(int64_t command, std::initializer_list<double> values, int64_t result = -1)
{
    MeasureRequest request;
    request.command = command;
    request.result = result;
    for (double v : values) {
        CMeasurement m;
        m.SetRawValue(CGreat(v), 1, 0, 0);
        request.measurements.push_back(m);
    }
    return request;
}

TEST(OzzelMeterModel, StartsReservedAndEnablesOnceFree)
{
    OzzelMeterModel model;
    EXPECT_EQ(model.StatusText(), u" Standby");
    EXPECT_FALSE(model.ControlsEnabled());
    EXPECT_FALSE(model.Press(1).has_value()) << "the meter starts reserved";
    // A refused press yields no job but still rewrites the status line.
    EXPECT_EQ(model.StatusText(), u" Meter Buzy, Please Wait...");
    model.OnOwner(true);
    EXPECT_TRUE(model.ControlsEnabled());
    // The same press that was refused above goes through once OnOwner(true) has freed the meter.
    // With the long period not chosen, the job lasts 1500 ms.
    const auto job = model.Press(MeasureRequest::kBlank);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->command, 100);
    EXPECT_EQ(job->durationMs, 1500);
    EXPECT_EQ(job->auxB, 0);
    model.OnOwner(false);
    EXPECT_FALSE(model.ControlsEnabled());
}

TEST(OzzelMeterModel, SecondPressBeforeTheAnswerIsRefused)
{
    OzzelMeterModel model;
    model.OnOwner(true);
    // The period has to be chosen before the press, because the job carries its duration: 14500 ms
    // here against 1500 ms for the short period.
    model.SetLongPeriod(true);
    const auto first = model.Press(1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->durationMs, 14500);
    // The meter is still free in the sense of OnOwner; it is the unanswered first job that blocks
    // this press.
    EXPECT_FALSE(model.Press(1).has_value());
    EXPECT_EQ(model.StatusText(), u" Meter Buzy, Please Wait...");
    model.OnBusy();
    EXPECT_EQ(model.StatusText(), u" Measuring... Please wait...");
    const MeasureRequest reply = Reply(1, {0.00123});
    // The answer ends the busy state, so the next press yields a job again without another OnOwner
    // call.
    model.OnDone(1, &reply, 0);
    EXPECT_FALSE(model.Busy());
    EXPECT_TRUE(model.Press(1).has_value());
}

TEST(OzzelMeterModel, ShowsReadingsOrTheConnectionError)
{
    OzzelMeterModel model;
    model.OnOwner(true);
    const MeasureRequest two = Reply(1, {0.00123, 0.00125});
    model.OnDone(1, &two, 0);
    const std::u16string text = model.ReadingsText();
    ASSERT_EQ(text.front(), u' ');
    // Two readings must give two lines with one break between them: the unit stands right before
    // the break and again at the very end of the text.
    const size_t lineBreak = text.find(u'\n');
    ASSERT_NE(lineBreak, std::u16string::npos) << "one line per reading";
    EXPECT_NEAR(NumberOf(text.substr(0, lineBreak)), 0.00123, 1e-12) << Narrow(text);
    EXPECT_EQ(text.substr(lineBreak - 3, 3), u" SI");
    EXPECT_NE(text.back(), u'\n') << "trailing white space is removed";
    EXPECT_EQ(text.substr(text.size() - 3), u" SI");
    EXPECT_EQ(model.StatusText(), u" Standby");

    // The unit is switched before the next answer arrives, and that answer is then shown with the
    // cgs suffix.
    model.SetSiUnit(false);
    const MeasureRequest one = Reply(1, {0.00123});
    model.OnDone(1, &one, 0);
    EXPECT_EQ(model.ReadingsText().substr(model.ReadingsText().size() - 4), u" cgs");

    // The first argument is 1 as for a good answer, but the request holds no measurements and a
    // result of 6, and that must show as a failure.
    const MeasureRequest failed = Reply(1, {}, 6);
    model.OnDone(1, &failed, 0);
    EXPECT_EQ(model.ReadingsText(), u".....");
    EXPECT_EQ(model.StatusText().substr(0, 19), u" Connection Error: ");

    // With no request to look into, the error has to come from the third argument. The prefix
    // compared below is 19 characters long, including its leading and trailing space.
    model.OnDone(0, nullptr, 3);
    EXPECT_EQ(model.ReadingsText(), u".....");
    EXPECT_EQ(model.StatusText().substr(0, 19), u" Connection Error: ");
}

TEST(OzzelMeterModel, SwitchReminders)
{
    // The flag is true for the long period, which belongs to the switch position 0.1, and false
    // for 1.0.
    EXPECT_EQ(OzzelMeterModel::PeriodReminder(false).text,
              u"Please make sure that the switch\non the right of the meter is set to 1.0");
    EXPECT_EQ(OzzelMeterModel::PeriodReminder(true).text,
              u"Please make sure that the switch\non the right of the meter is set to 0.1");
    EXPECT_EQ(OzzelMeterModel::PeriodReminder(true).caption, u"MEASURING PERIOD WARNING:");
    EXPECT_EQ(OzzelMeterModel::UnitReminder(false).text,
              u"Please make sure that the switch\non the right of the meter is set to cgs");
    EXPECT_EQ(OzzelMeterModel::UnitReminder(true).caption, u"UNIT SETTING WARNING:");
}

TEST(QuilletMeterModel, ZeroThenSampleShowsTheScaledDifferenceInSiAndCgs)
{
    QuilletMeterModel model;
    model.OnOwner(true);
    // An answer to command 100 sets the zero instead of a sample. The zero reading is shown as 0
    // because it is compared with itself, while ZeroValue keeps the raw 0.002.
    const MeasureRequest zero = Reply(100, {0.002});
    model.OnDone(1, &zero, 0);
    EXPECT_EQ(model.DisplayText().substr(model.DisplayText().size() - 3), u" SI");
    EXPECT_DOUBLE_EQ(NumberOf(model.DisplayText()), 0.0);
    EXPECT_DOUBLE_EQ(model.ZeroValue().ToDouble(), 0.002);

    const MeasureRequest sample = Reply(1, {0.0020151});
    model.OnDone(1, &sample, 0);
    // 1.51E-5 / 1.5121357037E-4 = 0.09986: engineering notation shows it in milli units.
    const std::u16string si = model.DisplayText();
    // The shown number is rounded, hence the wide tolerance: 0.0998588 lies 0.0000412 from 0.0999.
    // LastValue is held to a tighter limit because it does not pass through the display text.
    EXPECT_NEAR(NumberOf(si), 0.0999, 0.00005) << Narrow(si);
    EXPECT_NE(si.find(u"e-3 SI"), std::u16string::npos) << Narrow(si);
    EXPECT_NEAR(model.LastValue().ToDouble(), 0.0998588, 1e-6);

    // Changing the unit rewrites the reading already shown, with no new sample: 0.0998588 /
    // 12.56637 = 0.0079465, which is within 0.000005 of 0.00795.
    model.SetCgs(true);
    const std::u16string cgs = model.DisplayText();
    EXPECT_NEAR(NumberOf(cgs), 0.00795, 0.000005) << Narrow(cgs);
    EXPECT_EQ(cgs.substr(cgs.size() - 6), u" cgs \n") << "the unit radios keep their line break";

    // The next sample in cgs divides by 4 pi too.
    model.OnDone(1, &sample, 0);
    EXPECT_NEAR(NumberOf(model.DisplayText()), 0.00795, 0.000005);
    EXPECT_EQ(model.StatusText(), u" Standby");
}

TEST(QuilletMeterModel, FailuresShowDeviceStatusFromFiftyAndConnectionErrorsBelow)
{
    QuilletMeterModel model;
    // Codes from 50 up carry a device status on top of 50: 67 - 50 = 17, which is 0x11. The 5 used
    // next is below 50 and so reads as a connection error.
    model.OnDone(0, nullptr, 50 + 0x11);
    EXPECT_EQ(model.DisplayText(), u".....");
    EXPECT_EQ(model.StatusText(), u" " + MeterStatusText(0x11));
    model.OnDone(0, nullptr, 5);
    EXPECT_EQ(model.StatusText().substr(0, 19), u" Connection Error: ");
    const MeasureRequest empty = Reply(1, {}, 7);
    model.OnDone(1, &empty, 0);
    EXPECT_EQ(model.DisplayText(), u".....");
    EXPECT_EQ(model.StatusText().substr(0, 19), u" Connection Error: ");
}

TEST(QuilletMeterModel, PressUsesTheChosenPeriodAndRefusesWhileBusy)
{
    QuilletMeterModel model;
    EXPECT_EQ(std::u16string(QuilletMeterModel::Periods()[model.PeriodIndex()].text), u"1   sec");
    // The index picks a row of Periods(), and that row decides both numbers of the job: index 7
    // gives 60000 ms and an auxB of 26.
    model.SelectPeriod(7);
    const auto job = model.Press(1);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->durationMs, 60000);
    EXPECT_EQ(job->auxB, 26);
    EXPECT_FALSE(model.Press(1).has_value());
    EXPECT_EQ(model.StatusText(), u" Meter Buzy, Please Wait...");
}

TEST(QuilletMeterModel, ThirdTabAndEnablingFollowTheDescription)
{
    struct Row {
        std::u16string serial;
        int64_t status;
        QuilletMeterModel::ThirdTab tab;
        bool enabled;
    };
    // The serial number alone picks the tab: "0000" and an empty text lead to the device page,
    // others to the RS232 page, even "0100" with its leading zero. The status alone decides
    // whether the controls are enabled.
    const Row rows[] = {
        {u"0000", 0, QuilletMeterModel::ThirdTab::DeviceSetting, true},
        {u"", 0, QuilletMeterModel::ThirdTab::DeviceSetting, true},
        {u"1234", 0, QuilletMeterModel::ThirdTab::Rs232Setting, true},
        {u"0100", 0x11, QuilletMeterModel::ThirdTab::Rs232Setting, false},
    };
    for (const Row& row : rows) {
        // A fresh model for each row keeps the tab and status of one row from carrying over into
        // the next.
        QuilletMeterModel model;
        structMeterInfo info;
        info.serialNumber = row.serial;
        info.status = row.status;
        model.ShowInfo(info);
        EXPECT_EQ(model.Tab(), row.tab) << Narrow(row.serial);
        EXPECT_EQ(model.ControlsEnabled(), row.enabled) << Narrow(row.serial);
        if (row.status == 0) {
            EXPECT_EQ(model.StatusText(), u" Standby");
        }
    }
    EXPECT_EQ(std::u16string(QuilletMeterModel::ThirdTabTitle(QuilletMeterModel::ThirdTab::Rs232Setting)),
              u"RS232 Setting ");
    EXPECT_EQ(std::u16string(QuilletMeterModel::ThirdTabTitle(QuilletMeterModel::ThirdTab::DeviceSetting)),
              u"Device Setting");
}

TEST(DeviceSettingTexts, FreshPageTexts)
{
    const DeviceSettingTexts texts = DeviceSettingTexts::Fresh(5, 3, 2026);
    EXPECT_EQ(texts.loaderInfo, u"4.2.1.1  (5/3/2026)");
    EXPECT_EQ(texts.model, u"Pryne Device");
    EXPECT_EQ(texts.serialNumber, u"0000");
    EXPECT_EQ(texts.hardwareVersion, u"0.0.0.0");
    EXPECT_EQ(texts.technician, u"Unknown");
}

TEST(UartSettingModel, RadiosFollowTheDeviceAndRequestsDisableThePage)
{
    // The page starts disabled and is enabled by a Show with a letter. Request hands out the
    // ticked letter and disables the page again, so another Show is needed before the next change.
    UartSettingModel page;
    EXPECT_FALSE(page.Enabled());
    page.Show(u'B');
    EXPECT_TRUE(page.Enabled());
    EXPECT_EQ(page.Ticked(), u'B');
    page.Tick(u'C');
    EXPECT_EQ(page.Request(), u'C');
    EXPECT_FALSE(page.Enabled());
    // A '0' from the device clears the earlier tick and leaves the page disabled; Request then
    // answers '0' rather than the old C.
    page.Show(u'0');
    EXPECT_EQ(page.Ticked(), 0);
    EXPECT_FALSE(page.Enabled());
    EXPECT_EQ(page.Request(), u'0') << "no radio ticked";
}

} // namespace
