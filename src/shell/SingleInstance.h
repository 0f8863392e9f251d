#pragma once
// One running program per user and display. A second start hands its report files to the
// first and ends; the first opens them.
#include <QObject>

#include <string>
#include <vector>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    // Another name than the user's and display's (tests).
    SingleInstance(const QString& name, QObject* parent);

    // True when another instance runs; `files` (absolute paths, as the bytes of their names) have
    // then been handed to it.
    bool HandOver(const std::vector<std::string>& files);
    // Starts answering later starts.
    bool Listen();

signals:
    // The names as the other start was given them: bytes, not necessarily UTF-8.
    void filesReceived(const std::vector<std::string>& files);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};
