#include "shell/SingleInstance.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace
{

QString InstanceName()
{
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = QGuiApplication::platformName();
    for (QChar& c : display)
        if (!c.isLetterOrNumber())
            c = u'_';
    return QStringLiteral("corvane-%1-%2").arg(::getuid()).arg(display);
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), name_(InstanceName()) {}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

bool SingleInstance::HandOver(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(files.join(u'\n').toUtf8() + '\n');
    socket.flush();
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Listen()
{
    // A server left behind by a crashed instance would refuse the name.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QStringList files;
                while (socket->canReadLine()) {
                    const QString line = QString::fromUtf8(socket->readLine()).trimmed();
                    if (!line.isEmpty())
                        files << line;
                }
                // Opening a file may show a message box, whose loop lets the connection close
                // and be deleted: the files are opened once this handler has let go of it.
                if (!files.isEmpty())
                    QMetaObject::invokeMethod(
                        this, [this, files] { emit filesReceived(files); }, Qt::QueuedConnection);
            });
        }
    });
    return server_->listen(name_);
}
