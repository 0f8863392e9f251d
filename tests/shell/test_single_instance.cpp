// Handing files over to the running instance, offscreen.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "shell/SingleInstance.h"

namespace
{

using namespace std::string_literals;
using Names = std::vector<std::string>;

QString UniqueName()
{
    return QStringLiteral("corvane-test-%1").arg(QCoreApplication::applicationPid());
}

void SpinUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every name the running instance receives, in order.
void Collect(SingleInstance& running, Names& received)
{
    QObject::connect(&running, &SingleInstance::filesReceived, [&received](const Names& files) {
        received.insert(received.end(), files.begin(), files.end());
    });
}

TEST(SingleInstance, HandedFilesArriveInOrder)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    Names received;
    Collect(running, received);
    SingleInstance second(UniqueName(), nullptr);
    ASSERT_TRUE(second.HandOver({"/srv/a.rpx", "/srv/b c.rpx"}));
    SpinUntil([&] { return received.size() == 2; });
    EXPECT_EQ(received, Names({"/srv/a.rpx", "/srv/b c.rpx"}));
}

// A Linux file name is bytes: what the second start was given is what the first one opens.
TEST(SingleInstance, NamesArriveAsTheirBytes)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    Names received;
    Collect(running, received);
    const Names names = {"/srv/\xff\xfe\xc3(.rpx"s, "/srv/two\nlines.rpx"s, "/srv/ spaced .rpx "s,
                         "/srv/last.rpx"s};
    SingleInstance second(UniqueName(), nullptr);
    ASSERT_TRUE(second.HandOver(names));
    SpinUntil([&] { return received.size() == names.size(); });
    EXPECT_EQ(received, names);
}

// Another program on the socket that sends a name without end is not buffered without bound: its
// name is dropped, and a name after it still arrives.
TEST(SingleInstance, ANameWithoutEndIsDropped)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    Names received;
    Collect(running, received);
    QLocalSocket sender;
    sender.connectToServer(UniqueName());
    ASSERT_TRUE(sender.waitForConnected(1000));
    const QByteArray piece(16 * 1024, 'x');
    for (int i = 0; i < 16; ++i) {
        sender.write(piece);
        sender.waitForBytesWritten(1000);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    sender.write(QByteArray("\0/srv/after.rpx\0", 16));
    sender.waitForBytesWritten(1000);
    SpinUntil([&] { return !received.empty(); });
    EXPECT_EQ(received, Names({"/srv/after.rpx"}));
}

// Opening a handed file may show a message box ("ARCHIVE LOAD ERROR!"): its event loop lets the
// hand-over connection end meanwhile, and the running instance must not read it afterwards.
TEST(SingleInstance, AModalLoopWhileOpeningAHandedFileIsSafe)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    Names received;
    int modals = 0;
    QObject::connect(&running, &SingleInstance::filesReceived, [&](const Names& files) {
        received.insert(received.end(), files.begin(), files.end());
        ++modals;
        QEventLoop modal; // as a message box's exec()
        QTimer::singleShot(300, &modal, &QEventLoop::quit);
        modal.exec();
    });
    SingleInstance second(UniqueName(), nullptr);
    ASSERT_TRUE(second.HandOver({"/srv/bad.rpx", "/srv/next.rpx"}));
    SpinUntil([&] { return received.size() == 2; });
    EXPECT_EQ(received, Names({"/srv/bad.rpx", "/srv/next.rpx"}));
    EXPECT_GE(modals, 1);
    // The program goes on taking hand-overs.
    ASSERT_TRUE(second.HandOver({"/srv/later.rpx"}));
    SpinUntil([&] { return received.size() == 3; });
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2], "/srv/later.rpx");
}

} // namespace
