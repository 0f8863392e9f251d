#pragma once
// The multi-frequency meter's window: a main page to zero and measure with a chosen period and
// unit, the device information, and either the factory configuration page (a device without a
// serial number) or the page of the device's own RS232 setting.
#include "meters/PryneRecords.h"
#include "meterwin/MeterWindowBase.h"
#include "meterwin/model/QuilletMeterModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class CQuilletMeterDlg : public CMeterWindow
{
    Q_OBJECT
public:
    CQuilletMeterDlg(int64_t meterId, const QString& title, QWidget* parent = nullptr);

    void HandleMessage(Message& message) override;
    const QuilletMeterModel& Model() const { return model_; }
    QTabWidget* Tabs() const { return tabs_; }

signals:
    void configurationSaved(int64_t meterId, PryneConfiguration record);
    // 'A', 'B', 'C' or '0' to write; a read when `write` is false.
    void uartSettingRequested(int64_t meterId, bool write, char16_t setting);

protected:
    QJsonObject TraceState() const override;

private:
    QWidget* BuildMainPage();
    QWidget* BuildInfoPage();
    QWidget* BuildConfigPage();
    QWidget* BuildUartPage();
    // Makes the third tab the one the description asks for (a fresh configuration page each
    // time it is chosen).
    void ChooseThirdTab();
    void Press(int64_t command);
    void Render();
    void RenderUart();

    QuilletMeterModel model_;
    UartSettingModel uart_;
    QTabWidget* tabs_ = nullptr;
    QWidget* thirdPage_ = nullptr;
    // Main page.
    QLabel* display_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* zero_ = nullptr;
    QPushButton* measure_ = nullptr;
    QComboBox* period_ = nullptr;
    QRadioButton* cgs_ = nullptr;
    QRadioButton* si_ = nullptr;
    // Device information page.
    QLabel* infoTitle_ = nullptr;
    QLabel* infoSerial_ = nullptr;
    QLabel* infoSoftware_ = nullptr;
    QLabel* infoHardware_ = nullptr;
    QLabel* infoLoader_ = nullptr;
    QLabel* infoTechnician_ = nullptr;
    // Configuration page (when it exists).
    QLineEdit* configFields_[5] = {}; // loader, model, serial, hardware, technician
    // RS232 setting page (when it exists).
    QRadioButton* uartRadios_[3] = {};
    QPushButton* uartUpdate_ = nullptr;
    QPushButton* uartRefresh_ = nullptr;
};
