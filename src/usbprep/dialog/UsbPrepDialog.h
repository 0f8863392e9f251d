#pragma once
// The Corvane USB driver utility window: the list of installed access rules and the buttons
// that refresh, remove and install them. It is also the UsbPrepUi of the flows, so their
// messages and questions appear as message boxes over it.

#include "usbprep/UsbPrep.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace usbprep
{

class UsbPrepDialog final : public QDialog, public UsbPrepUi
{
    Q_OBJECT
public:
    UsbPrepDialog(UsbPrepOptions options, CommandRunner& runner, QWidget* parent = nullptr);

    UsbPrep& prep() { return *prep_; }
    QListWidget* list() const { return list_; }

    void ClearList() override;
    void AddListLine(const std::string& line) override;
    void ShowMessage(const std::string& caption, const std::string& text) override;
    bool Ask(const std::string& caption, const std::string& text, Buttons buttons) override;
    void SetRemoveShown(bool shown) override;
    void SetInstallEnabled(bool enabled) override;

private:
    void Browse();
    void ShowAbout();
    void UpdateSearchPath();

    std::unique_ptr<UsbPrep> prep_;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* install_ = nullptr;
    QLineEdit* searchPath_ = nullptr;
};

} // namespace usbprep
