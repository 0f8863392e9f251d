// The meter windows as a user meets them (offscreen): what is ticked and enabled, what the
// buttons ask for, the tabs a multi-frequency meter gets, and closing that only hides.
#include "meters/MeasureRequest.h"
#include "meters/PryneRecords.h"
#include "meterwin/OzzelMeterDlg.h"
#include "meterwin/QuilletMeterDlg.h"
#include "runtime/Message.h"
#include "runtime/Messages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Lives until the process ends, as Qt wants of the application of widget tests.
QApplication& App()
{
    // Qt allows one application object per process, so the tests share the first one made. Each
    // test calls App() before it builds a window, since widgets cannot exist without it.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // QApplication keeps references to argc and argv for its whole life, so both must be static
    // rather than locals of this function.
    static int argc = 1;
    static char name[] = "test_meterwin";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

// Searches the whole tree below root by object name and type together, so a widget with the right
// name but another class counts as missing and is reported with its name.
template <class W> W* Find(QWidget& root, const char* name)
{
    W* widget = root.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// The first message argument is 1 when the meter is free and 0 when it is reserved. The windows in
// these tests are driven by handing such messages straight to HandleMessage.
Message Owner(bool free)
{
    return Message(MeterWindowMsg::WM_METER_OWNER, free ? 1 : 0, 0);
}

TEST(OzzelMeterDlg, OpensWithSiAndOneSecondTickedAndButtonsOffUntilTheMeterIsFree)
{
    App();
    COzzelMeterDlg window(1, QStringLiteral(" RS232"));
    EXPECT_TRUE(Find<QRadioButton>(window, "ctl1198")->isChecked()) << "SI";
    EXPECT_TRUE(Find<QRadioButton>(window, "ctl1059")->isChecked()) << "1 sec.";
    EXPECT_FALSE(Find<QRadioButton>(window, "ctl1122")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(window, "ctl1058")->isChecked());
    EXPECT_EQ(Find<QLabel>(window, "ctl1116")->text(), QStringLiteral(" Standby"));
    // The pointer is kept for the whole test, because the same button is checked before the meter
    // is free, after it is free and once it is reserved again.
    QPushButton* measure = Find<QPushButton>(window, "ctl1019");
    EXPECT_FALSE(measure->isEnabled());

    Message free = Owner(true);
    window.HandleMessage(free);
    EXPECT_TRUE(measure->isEnabled());
    std::vector<MeterWindowJob> jobs;
    // The job list stands in for the owner of the meter: nothing answers a job by itself, so the
    // window stays busy until the test sends WM_METER_DONE.
    QObject::connect(&window, &CMeterWindow::jobRequested, [&](int64_t meterId, MeterWindowJob job) {
        EXPECT_EQ(meterId, 1);
        jobs.push_back(job);
    });
    // Both clicks come before any answer, so the first yields the job and the second is refused
    // and leaves the busy text in the status label.
    measure->click();
    measure->click();
    ASSERT_EQ(jobs.size(), 1u) << "the second press waits for the first";
    EXPECT_EQ(jobs[0].command, 1);
    EXPECT_EQ(jobs[0].durationMs, 1500);
    EXPECT_EQ(Find<QLabel>(window, "ctl1116")->text(), QStringLiteral(" Meter Buzy, Please Wait..."));

    // The payload takes over the request through the move, so the reading has to be added before
    // the message is built.
    auto request = std::make_unique<MeasureRequest>();
    CMeasurement reading;
    reading.SetRawValue(CGreat(0.00123), 1, 0, 0);
    request->measurements.push_back(reading);
    Message done(MeterWindowMsg::WM_METER_DONE, 0x10001, 0, Payload(std::move(request)));
    window.HandleMessage(done);
    EXPECT_TRUE(Find<QLabel>(window, "ctl1087")->text().endsWith(QStringLiteral(" SI")));
    EXPECT_EQ(Find<QLabel>(window, "ctl1116")->text(), QStringLiteral(" Standby"));

    Message reserved = Owner(false);
    window.HandleMessage(reserved);
    EXPECT_FALSE(measure->isEnabled()) << "a report holds the meter";
    EXPECT_FALSE(Find<QPushButton>(window, "ctl1123")->isEnabled());
}

TEST(OzzelMeterDlg, ClosingHidesTheWindowAndOnlyTheMainFrameDestroysIt)
{
    App();
    // The window is on the heap because it is to be deleted through the event queue; QPointer
    // turns null when that happens, which is how the test sees it.
    QPointer<COzzelMeterDlg> window = new COzzelMeterDlg(2, QStringLiteral(" RS232"));
    window->show();
    window->close();
    // No event loop runs here, so pending deletions must be flushed by hand. Without this call, a
    // close that wrongly queued a deletion would go unnoticed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    // Unlike close, this leads to the deletion of the window, which has taken place once the queue
    // is flushed below.
    window->CloseForGood();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

// A search closes meter windows whenever it starts, also while a window's reminder box is open
// ("10 sec." clicked): the box is cancelled and the window goes once the box has returned, never
// under it.
TEST(OzzelMeterDlg, ClosedForGoodWhileItsReminderIsOpenGoesAfterTheBox)
{
    App();
    QPointer<COzzelMeterDlg> window = new COzzelMeterDlg(3, QStringLiteral(" RS232"));
    window->show();
    Message free = Owner(true);
    window->HandleMessage(free);
    bool sawReminder = false;
    bool closedUnderTheBox = false;
    // The timer must be set before the click further down: the click does not return while the
    // modal box is open, and this code runs from the box's own event loop.
    QTimer::singleShot(20, [&] {
        sawReminder = QApplication::activeModalWidget() != nullptr;
        // Leaving early keeps sawReminder false when no box is open, and the assertion after the
        // click then fails.
        if (!sawReminder || !window)
            return;
        window->CloseForGood();
        // The window has not gone under its box.
        closedUnderTheBox = !window;
        // Flushing inside the box's event loop gives a deletion queued too early the chance to
        // happen now. The test looks both before and after the flush, so an immediate deletion is
        // noticed as well.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closedUnderTheBox = closedUnderTheBox || !window;
    });
    // Should the box stay open, it is answered so that the test ends.
    QTimer::singleShot(3000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    Find<QRadioButton>(*window, "ctl1058")->click(); // "10 sec.": the reminder box, modal
    ASSERT_TRUE(sawReminder) << "the reminder box was shown";
    EXPECT_FALSE(closedUnderTheBox);
    EXPECT_TRUE(window) << "still there when the box returns";
    // The click has returned, so the box is off the stack and the queued deletion may now run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "deleted once the box has returned";
}

TEST(QuilletMeterDlg, ThirdTabFollowsTheSerialNumberAndKeepsWhatIsTyped)
{
    App();
    // Before any meter information arrives, the window already has its third tab, and that is the
    // device page with its fresh texts.
    CQuilletMeterDlg window(9999, QStringLiteral("Tessivar USB Meter: 9999"));
    QTabWidget* tabs = window.Tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Main Interface"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Device Info"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Device Setting"));
    EXPECT_EQ(Find<QLineEdit>(window, "ctl1183")->text(), QStringLiteral("Pryne Device"));
    EXPECT_TRUE(Find<QLineEdit>(window, "ctl1187")->text().startsWith(QStringLiteral("4.2.1.1  (")));

    structMeterInfo info;
    info.family = 2;
    info.serialNumber = u"0000";
    info.model = u"MF-2";
    info.technician = u"Simulator";
    Message show(MeterWindowMsg::WM_SHOW_METER_INFO, 0, 0, Payload(std::make_unique<structMeterInfo>(info)));
    // The text is typed before the message is handled. The serial number in the message is "0000",
    // which calls for the same third tab, so the page must stay as it is with its "12".
    Find<QLineEdit>(window, "ctl1184")->setText(QStringLiteral("12"));
    window.HandleMessage(show);
    EXPECT_EQ(Find<QLineEdit>(window, "ctl1184")->text(), QStringLiteral("12"))
        << "a meter list does not throw away what is being typed";
    EXPECT_EQ(Find<QLabel>(window, "ctl1133")->text(), QStringLiteral("MF-2"));
    EXPECT_EQ(Find<QLabel>(window, "ctl1143")->text(), QStringLiteral("Technician Name: Simulator"));

    std::vector<PryneConfiguration> saved;
    QObject::connect(&window, &CQuilletMeterDlg::configurationSaved,
                     [&](int64_t, PryneConfiguration record) { saved.push_back(record); });
    // Only the serial number is edited, so the rest of the record comes from the page's fresh
    // texts. The model is therefore "Pryne Device" and not the "MF-2" that the meter reported.
    Find<QLineEdit>(window, "ctl1184")->setText(QStringLiteral("1234"));
    Find<QPushButton>(window, "ctl1189")->click();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].serialNumber, u"1234");
    EXPECT_EQ(saved[0].model, u"Pryne Device");
    EXPECT_EQ(saved[0].hardwareVersion, u"0.0.0.0");
    EXPECT_EQ(saved[0].technician, u"Unknown");

    // The earlier message received its own copy of info, so changing the serial number here
    // affects the second message alone. The new number calls for the other page.
    info.serialNumber = u"1234";
    Message again(MeterWindowMsg::WM_SHOW_METER_INFO, 0, 0, Payload(std::make_unique<structMeterInfo>(info)));
    window.HandleMessage(again);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("RS232 Setting "));
    // A page queued for deletion is still a child of the window and would be found by name, so the
    // queue is flushed before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("ctl1184")), nullptr)
        << "only one of the two pages";
}

TEST(QuilletMeterDlg, Rs232SettingPageTicksWhatTheDeviceSays)
{
    App();
    CQuilletMeterDlg window(1207, QStringLiteral("Tessivar USB Meter: 1207"));
    structMeterInfo info;
    info.serialNumber = u"1207";
    Message show(MeterWindowMsg::WM_SHOW_METER_INFO, 0, 0, Payload(std::make_unique<structMeterInfo>(info)));
    window.HandleMessage(show);
    // The search starts at the third tab and not at the window, so a widget of the same name on
    // another tab cannot be picked up.
    QRadioButton* b = Find<QRadioButton>(*window.Tabs()->widget(2), "ctl1122");
    QPushButton* update = Find<QPushButton>(window, "ctl1217");
    EXPECT_FALSE(update->isEnabled()) << "nothing read yet";
    Message setting(MeterWindowMsg::WM_SHOW_UART_SETTING, 0, 0,
                    Payload(std::make_unique<PryneUartSetting>(PryneUartSetting{WindowHandle(), u'B'})));
    window.HandleMessage(setting);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(update->isEnabled());

    std::vector<std::pair<bool, char16_t>> requests;
    QObject::connect(&window, &CQuilletMeterDlg::uartSettingRequested,
                     [&](int64_t, bool write, char16_t c) { requests.emplace_back(write, c); });
    // The tick moves from B to C before the update, so the request must carry the user's choice
    // and not the letter last reported by the device.
    Find<QRadioButton>(window, "ctl1219")->click(); // C
    update->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_pair(true, u'C'));
    EXPECT_FALSE(update->isEnabled()) << "the page waits for the device's answer";
    EXPECT_FALSE(b->isEnabled());
}

TEST(QuilletMeterDlg, HardwareErrorStatusDisablesZeroAndMeasure)
{
    App();
    // The meter is freed first, so that the buttons are known to be enabled and the status of 0x11
    // is what turns them off, with no change of owner in between.
    CQuilletMeterDlg window(5, QStringLiteral("Tessivar USB Meter: 5"));
    Message free = Owner(true);
    window.HandleMessage(free);
    EXPECT_TRUE(Find<QPushButton>(window, "ctl1019")->isEnabled());
    structMeterInfo info;
    info.serialNumber = u"5";
    info.status = 0x11;
    Message show(MeterWindowMsg::WM_SHOW_METER_INFO, 0, 0, Payload(std::make_unique<structMeterInfo>(info)));
    window.HandleMessage(show);
    EXPECT_FALSE(Find<QPushButton>(window, "ctl1019")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(window, "ctl1123")->isEnabled());
    EXPECT_FALSE(Find<QWidget>(window, "ctl1069")->isEnabled());
}

} // namespace
