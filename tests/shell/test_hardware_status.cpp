// The hardware status bar's colour and text, and the simulated meters found through the real
// switchboard from the main window.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include "core/MeterInfo.h"
#include "shell/HardwareStatus.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"

namespace
{

// Checks how a list of meter statuses becomes one colour and one line of text, then follows the
// same result through the real window. The first test feeds hand-made lists to StatusOfMeterList.
// The second connects simulated hardware to a main window, starts it and pumps the event loop
// until the window's text shows the meters, after which the menu is read.
MeterInfoList Meters(std::initializer_list<int64_t> statuses)
{
    MeterInfoList list;
    for (int64_t s : statuses) {
        structMeterInfo m;
        m.status = s;
        list.push_back(m);
    }
    return list;
}

} // namespace

TEST(HardwareStatus, ColourAndTextFollowTheList)
{
    struct Case {
        std::initializer_list<int64_t> statuses;
        HardwareStatus::State state;
        const char* text;
    };
    // An empty list is red, like a lone meter with an error. One good meter beside a faulty one
    // softens that to yellow: {0x01} is red, {0, 0x01} is yellow.
    const Case cases[] = {
        {{}, HardwareStatus::Red, "No Meter Detected"},
        {{0}, HardwareStatus::Green, "1 Meter Detected"},
        {{0x04}, HardwareStatus::Yellow, "1 Meter Detected"},
        {{0x01}, HardwareStatus::Red, "1 Meter Detected"},
        {{0, 0x01}, HardwareStatus::Yellow, "2 Meters Detected"},
        // An error status is not displaced by a later warning-only one.
        {{0x02, 0x08}, HardwareStatus::Red, "2 Meters Detected"},
        {{0x08, 0x02}, HardwareStatus::Red, "2 Meters Detected"},
        {{0, 0, 0}, HardwareStatus::Green, "3 Meters Detected"},
    };
    for (const Case& c : cases) {
        const HardwareStatus status = StatusOfMeterList(Meters(c.statuses));
        EXPECT_EQ(status.state, c.state) << c.text;
        EXPECT_EQ(status.text, QString::fromLatin1(c.text));
    }
    EXPECT_EQ(ScanningStatus().text, QStringLiteral("Scanning for Meters..."));
}

TEST(MeterHardware, MainWindowFindsTheSimulatedMeters)
{
    App();
    CMainFrame frame;
    MeterHardware::Options options;
    options.simulate = true;
    MeterHardware hardware(options);
    // Attached before Start, so no result can arrive while the window is not yet connected.
    frame.AttachHardware(&hardware);
    QString error;
    ASSERT_TRUE(hardware.Start(&error)) << error.toStdString();
    EXPECT_TRUE(hardware.SimulationText().startsWith("Simulated meters on COM1, COM2 and one on USB"))
        << hardware.SimulationText().toStdString();

    QElapsedTimer clock;
    clock.start();
    // Leaves as soon as the text fits, or after 30 seconds; the check below then reports the text
    // that was reached.
    while (frame.HardwareStatusText() != QStringLiteral("3 Meters Detected") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(frame.HardwareStatusText(), QStringLiteral("3 Meters Detected"));

    QStringList items;
    for (QAction* a : frame.metersMenu()->actions())
        if (!a->isSeparator())
            items << a->text();
    // Three meters and two fixed commands. The meters' own order is left open, but they must
    // precede "Find Meters...", hence index 3.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(items.contains(QStringLiteral("Ozzel Meter Via RS232 - COM:1")))
        << items.join("|").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Ozzel Meter Via RS232 - COM:2")));
    EXPECT_TRUE(items.contains(QStringLiteral("Tessivar Meter Via USB  ID: 1207")));
    EXPECT_EQ(items[3], QStringLiteral("Find Meters..."));
    EXPECT_TRUE(frame.findChild<QAction*>("cmd32771")->isEnabled());
}
