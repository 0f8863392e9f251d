// Handing files over to the running instance, offscreen.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <QEventLoop>
#include <QTimer>

#include "shell/SingleInstance.h"

namespace
{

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

TEST(SingleInstance, HandedFilesArriveInOrder)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    QStringList received;
    QObject::connect(&running, &SingleInstance::filesReceived,
                     [&](const QStringList& files) { received << files; });
    SingleInstance second(UniqueName(), nullptr);
    ASSERT_TRUE(second.HandOver({QStringLiteral("/srv/a.rpx"), QStringLiteral("/srv/b c.rpx")}));
    SpinUntil([&] { return received.size() == 2; });
    EXPECT_EQ(received, QStringList({QStringLiteral("/srv/a.rpx"), QStringLiteral("/srv/b c.rpx")}));
}

// Opening a handed file may show a message box ("ARCHIVE LOAD ERROR!"): its event loop lets the
// hand-over connection end meanwhile, and the running instance must not read it afterwards.
TEST(SingleInstance, AModalLoopWhileOpeningAHandedFileIsSafe)
{
    App();
    SingleInstance running(UniqueName(), nullptr);
    ASSERT_TRUE(running.Listen());
    QStringList received;
    int modals = 0;
    QObject::connect(&running, &SingleInstance::filesReceived, [&](const QStringList& files) {
        received << files;
        ++modals;
        QEventLoop modal; // as a message box's exec()
        QTimer::singleShot(300, &modal, &QEventLoop::quit);
        modal.exec();
    });
    SingleInstance second(UniqueName(), nullptr);
    ASSERT_TRUE(second.HandOver({QStringLiteral("/srv/bad.rpx"), QStringLiteral("/srv/next.rpx")}));
    SpinUntil([&] { return received.size() == 2; });
    EXPECT_EQ(received, QStringList({QStringLiteral("/srv/bad.rpx"), QStringLiteral("/srv/next.rpx")}));
    EXPECT_GE(modals, 1);
    // The program goes on taking hand-overs.
    ASSERT_TRUE(second.HandOver({QStringLiteral("/srv/later.rpx")}));
    SpinUntil([&] { return received.size() == 3; });
    EXPECT_EQ(received.value(2), QStringLiteral("/srv/later.rpx"));
}

} // namespace
