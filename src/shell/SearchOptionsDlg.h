#pragma once
// "Search ports ": whether a search covers USB, RS232 or both, which family to look for on
// RS232 and which port. Modeless; "Settings" opens the port settings of the chosen port.
#include <QDialog>

#include "meters/SearchOptionsModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class CLimitPortSearchDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CLimitPortSearchDlg(QWidget* parent = nullptr);

    // Fills the dialog from the options and the existing ports ("COM3...").
    void Open(const SearchOptions& options, std::vector<std::u16string> portNames);
    const SearchOptionsModel& Model() const { return model_; }

signals:
    // OK (the options to keep) or Cancel.
    void closedWith(bool ok, SearchOptions options);
    // "Settings" for the selected port.
    void settingsRequested(SearchOptions options);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Render();
    void Trace() const;

    SearchOptionsModel model_;
    QCheckBox* usb_ = nullptr;
    QCheckBox* rs232_ = nullptr;
    QRadioButton* ozzel_ = nullptr;
    QRadioButton* pryne_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QComboBox* ports_ = nullptr;
    QPushButton* settings_ = nullptr;
};
