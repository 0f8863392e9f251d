#pragma once
// One running program per user and display. A second start hands its report files to the
// first and ends; the first opens them.
#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Another name than the user's and display's (tests).
    SingleInstance(const QString& name, QObject* parent);

    // True when another instance runs; `files` (absolute paths) have then been handed to it.
    bool HandOver(const QStringList& files);
    // Starts answering later starts.
    bool Listen();

signals:
    void filesReceived(const QStringList& files);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};
