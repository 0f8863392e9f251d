#pragma once
// What both meter windows share: a top-level window that hides on close (only the main frame
// destroys it), knows its meter id, receives the messages the host routes to it, and leaves
// its display in the trace.
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "meterwin/model/OzzelMeterModel.h"

struct Message;
struct PryneConfiguration;

class CMeterWindow : public QWidget
{
    Q_OBJECT
public:
    CMeterWindow(int64_t meterId, const QString& title, QWidget* parent = nullptr);

    int64_t MeterId() const { return meterId_; }
    // A message of the host for this window (on the GUI thread; never opens a modal).
    virtual void HandleMessage(Message& message) = 0;
    // From the main frame only: the next close destroys the window instead of hiding it.
    void CloseForGood();

signals:
    // "Zero" or "Measure" with the job the model built.
    void jobRequested(int64_t meterId, MeterWindowJob job);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The window's state for events.jsonl.
    virtual QJsonObject TraceState() const = 0;
    void Trace() const;
    // The trace once the layout has followed a change.
    void ScheduleTrace();

private:
    int64_t meterId_;
    bool closing_ = false;
};

