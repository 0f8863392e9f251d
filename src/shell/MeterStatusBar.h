#pragma once
// The hardware status bar: a coloured indicator, the text of the last search and a "?" button.
// A change of colour or count beeps.
#include <QWidget>

#include <memory>

#include "shell/Beeper.h"
#include "shell/HardwareStatus.h"

class QLabel;
class QPushButton;

class CMeterSerialStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit CMeterSerialStatusBar(QWidget* parent = nullptr);
    ~CMeterSerialStatusBar() override;

    void Show(const HardwareStatus& status);
    QString Text() const;
    const HardwareStatus& Current() const { return current_; }
    // Tests give their own.
    void SetBeeper(std::unique_ptr<Beeper> beeper) { beeper_ = std::move(beeper); }

signals:
    // The "?" message was closed: the main window takes the focus back.
    void helpClosed();

private:
    void ShowHelp();

    QLabel* indicator_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* help_ = nullptr;
    HardwareStatus current_;
    std::unique_ptr<Beeper> beeper_;
};

// The colour of a status bar state (white for idle and scanning).
QColor StatusColour(HardwareStatus::State state);
