#pragma once
// CWizardDlg ("Report Wizard"): the navigation tree and summary on the left, the pages on the
// right, Back, Next, Finish and Cancel below. It talks to the switchboard as a window of its
// own (meter list, container measurement) and hands back the wizard's result on Finish.
#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "report/WizardResult.h"
#include "runtime/WindowHandle.h"
#include "setup/model/WizardModel.h"
#include "view/ReportWindow.h"

class CorrectionPageWidget;
class HardwarePage;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QtDialogs;
class SetupPage;
struct Message;

struct WizardServices {
    ReportServices report;
    // Starts a search of the meters, as "Find Meters" does.
    std::function<void()> findMeters;
};

class CWizardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CWizardDlg(const WizardServices& services, QWidget* parent = nullptr);
    ~CWizardDlg() override;

    WizardModel& Model() { return model_; }
    const std::optional<WizardResult>& Result() const { return result_; }
    // Moves to a page as a click into the tree does.
    void SelectPage(WizardPage page);
    SetupPage* Page(WizardPage page) const;

    void reject() override;

private:
    void BuildPages();
    void Refresh();
    // The wizard's state for CORVANE_TRACE_DIR (layout-Report Wizard.json).
    void WriteTrace() const;
    void ShowCurrent();
    void StorePage();
    void OnFinish();
    int64_t OnMessage(Message& message);
    void PostToBoard(Message message);
    void ReleaseMeter();

    WizardServices services_;
    WizardModel model_;
    std::unique_ptr<QtDialogs> dialogs_;
    WindowHandle window_;
    std::optional<WizardResult> result_;
    std::map<WizardPage, SetupPage*> pages_;
    HardwarePage* hardware_ = nullptr;
    CorrectionPageWidget* correction_ = nullptr;
    int64_t reservedIndex_ = -1; // the meter the container measurement holds
    bool syncing_ = false;

    QTreeWidget* tree_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* family_ = nullptr;
    QLabel* meter_ = nullptr;
    QLabel* sensor_ = nullptr;
    QLabel* correctionText_ = nullptr;
    QLabel* drift_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
