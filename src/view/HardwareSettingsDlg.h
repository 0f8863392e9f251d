#pragma once
// CSettingsHardwareDlg ("Hardware Settings"): picks the meter a report uses. It listens to the
// switchboard while it is open (its own window in the registry) and draws the meter list model.
#include <QDialog>

#include <memory>

#include "meters/MeterList.h"
#include "runtime/WindowHandle.h"

class CSwitchBoard;
class QListWidget;
class QPushButton;
class WindowRegistry;
struct Message;

class CSettingsHardwareDlg : public QDialog
{
    Q_OBJECT
public:
    CSettingsHardwareDlg(QWidget* parent, WindowRegistry& windows, CSwitchBoard& board,
                         const structMeterInfo& current, int64_t chosenIndex);
    ~CSettingsHardwareDlg() override;

    const MeterList& Model() const { return model_; }
    QListWidget* List() const { return list_; }

    // OK binds the line the user picked; with none picked it changes nothing, as Cancel.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int64_t OnMessage(Message& message);
    void Render();
    void WriteTrace() const;
    void OnSelected(int row);
    void Refresh();

    WindowRegistry& windows_;
    CSwitchBoard& board_;
    MeterList model_;
    WindowHandle window_;
    QListWidget* list_;
    QPushButton* refresh_;
    bool registered_ = false;
    bool rendering_ = false;
};
