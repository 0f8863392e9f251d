#pragma once
// The meter windows of the identified meters: created, retitled, shown and destroyed as the
// host says, and their buttons turned into the host's requests.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>

#include "meters/MeterHost.h"

class CMeterWindow;
class QWidget;

class CMeterWindows : public QObject
{
    Q_OBJECT
public:
    // `parent` is the main window: the meter windows are its top-level children.
    CMeterWindows(MeterHost& host, QWidget* parent);
    ~CMeterWindows() override;

    // Adds the meter windows' hooks to the observer the host is given.
    void Observe(MeterHost::Observer& observer);

    CMeterWindow* WindowOf(int64_t meterId) const;
    // Closes every meter window for good (a search starts).
    void CloseAll();
    QList<CMeterWindow*> Windows() const;

signals:
    void windowShown(int64_t meterId);

private:
    void Create(int64_t meterId, int64_t family, WindowHandle handle);
    void Route(int64_t meterId, Message& message);

    MeterHost& host_;
    QWidget* parent_;
    std::map<int64_t, QPointer<CMeterWindow>> windows_;
};
