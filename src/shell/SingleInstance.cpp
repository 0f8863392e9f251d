#include "shell/SingleInstance.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

#include <unistd.h>

#include "runtime/HandOverMessage.h"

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

bool SingleInstance::HandOver(const std::vector<std::string>& files)
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(1000))
        return false;
    const std::string message = EncodeHandOver(files);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
    }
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
            // A name may come in several pieces; the reader keeps the unfinished one, bounded.
            auto reader = std::make_shared<HandOverReader>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
                const QByteArray bytes = socket->readAll();
                std::vector<std::string> files =
                    reader->Feed(bytes.constData(), static_cast<size_t>(bytes.size()));
                // Opening a file may show a message box, whose loop lets the connection close
                // and be deleted: the files are opened once this handler has let go of it.
                if (!files.empty())
                    QMetaObject::invokeMethod(
                        this, [this, files = std::move(files)] { emit filesReceived(files); },
                        Qt::QueuedConnection);
            });
        }
    });
    return server_->listen(name_);
}
