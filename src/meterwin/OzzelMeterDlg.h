#pragma once
// The RS232 meter's window: zero and single readings outside any report, the meter's state and
// reminders of the meter's own period and unit switch.
#include "meterwin/MeterWindowBase.h"
#include "meterwin/model/OzzelMeterModel.h"

class QLabel;
class QPushButton;
class QRadioButton;

class COzzelMeterDlg : public CMeterWindow
{
    Q_OBJECT
public:
    COzzelMeterDlg(int64_t meterId, const QString& title, QWidget* parent = nullptr);

    void HandleMessage(Message& message) override;
    const OzzelMeterModel& Model() const { return model_; }

protected:
    QJsonObject TraceState() const override;

private:
    void Press(int64_t command);
    void Render();

    OzzelMeterModel model_;
    QLabel* display_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* measure_ = nullptr;
    QRadioButton* cgs_ = nullptr;
    QRadioButton* si_ = nullptr;
    QRadioButton* oneSecond_ = nullptr;
    QRadioButton* tenSeconds_ = nullptr;
};
