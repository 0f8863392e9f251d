#pragma once
// "RS232 Connection": the serial settings of one COM port, the presets of the meters'
// interface switch, and a connection test. Modeless.
#include <QDialog>

#include "meters/MeterHost.h"
#include "meters/PortSettingsModel.h"

class QComboBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CSettingsRS232Port : public QDialog
{
    Q_OBJECT
public:
    explicit CSettingsRS232Port(QWidget* parent = nullptr);

    // Opens for the port's description, titled with its list name ("COM3...").
    void Open(const structMeterInfo& description, const QString& title);
    const PortSettingsModel& Model() const { return model_; }
    // What the host says of the connection test.
    void OnPortTest(PortTestEvent event, const std::u16string& title);
    // The test was not started (a refusal was shown): the progress bar goes again.
    void TestRefused();

signals:
    void testRequested(structMeterInfo tested);
    void closedWith(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowMessage(PortTestMessage message);
    void Trace() const;
    void Render();

    PortSettingsModel model_;
    PortTestProgress progress_;
    QComboBox* preset_ = nullptr;
    QComboBox* fields_[4] = {}; // baud, data bits, parity, stop bits
    QPushButton* discard_ = nullptr;
    QPushButton* test_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
