#pragma once
// The pages of the report wizard; the settings dialogs show the optional ones again. Each page
// renders its part of the setup model and writes the user's edits back into it; `changed`
// tells the wizard to refresh its summary, tree and buttons.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MeterInfo.h"
#include "meters/MeterList.h"
#include "setup/model/GraphPage.h"
#include "setup/model/NotationPage.h"
#include "setup/model/PositionPage.h"
#include "setup/model/ProtocolPage.h"

class CorrectionPage;
class ContainerMeasurement;
class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class WizardModel;
struct MeasureRequest;

class SetupPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the model's values.
    virtual void Load() = 0;

signals:
    void changed();
};

// "Basic Settings" and "Optional settings".
class GeneralPage : public SetupPage
{
    Q_OBJECT
public:
    GeneralPage(bool basic, QWidget* parent = nullptr);
    void Load() override {}
};

class TypePage : public SetupPage
{
    Q_OBJECT
public:
    TypePage(WizardModel& model, QWidget* parent = nullptr);
    void Load() override;

private:
    void OnSelection();
    WizardModel& model_;
    QTreeWidget* tree_ = nullptr;
    QLabel* description_ = nullptr;
    bool loading_ = false;
};

class HardwarePage : public SetupPage
{
    Q_OBJECT
public:
    HardwarePage(WizardModel& model, Dialogs& dialogs, QWidget* parent = nullptr);
    void Load() override;
    // The switchboard's state (2 searching, 1 idle) and, when it sent one, its meter list.
    void ShowList(int64_t boardState, const MeterInfoList* meters);

signals:
    void refreshRequested();

private:
    void OnRow(int row);
    void Fill();
    WizardModel& model_;
    Dialogs& dialogs_;
    MeterList list_;
    QListWidget* lines_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLineEdit* note_ = nullptr;
    bool loading_ = false;
};

class CorrectionPageWidget : public SetupPage
{
    Q_OBJECT
public:
    CorrectionPageWidget(WizardModel& model, Dialogs& dialogs, QWidget* parent = nullptr);
    ~CorrectionPageWidget() override;
    void Load() override;
    // Reads the boxes into the model (before the page is left).
    void Store();
    // The container measurement: what to post is handed to the wizard.
    bool MeasurementRunning() const;
    void OnReply(std::unique_ptr<MeasureRequest> request);

signals:
    void reserveAndMeasure(std::unique_ptr<MeasureRequest>* request);
    void measure(std::unique_ptr<MeasureRequest>* request);
    void release();

private:
    void ShowControls();
    void OnMeasure();
    void Follow(int action);
    void ShowSequence();
    WizardModel& model_;
    Dialogs& dialogs_;
    std::unique_ptr<ContainerMeasurement> sequence_;
    std::u16string decimalMark_; // of the number boxes
    int timer_ = 0;
    bool loading_ = false;
    QComboBox* kinds_ = nullptr;
    QCheckBox* drift_ = nullptr;
    QCheckBox* fd_ = nullptr;
    QLabel* referenceLabel_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QCheckBox* same_ = nullptr;
    QLabel* constantLabel_ = nullptr;
    QLineEdit* constant_ = nullptr;
    QCheckBox* container_ = nullptr;
    QLabel* containerLabel_ = nullptr;
    QLineEdit* containerValue_ = nullptr;
    QPushButton* measure_ = nullptr;
    QProgressBar* progress_ = nullptr;

protected:
    void timerEvent(QTimerEvent* event) override;
};

class TablePageWidget : public SetupPage
{
    Q_OBJECT
public:
    // With `gps`, the settings dialog's "GPS Long && Lat:" box is added.
    TablePageWidget(int64_t& ticked, bool* gps, QWidget* parent = nullptr);
    void Load() override;

private:
    int64_t& ticked_;
    bool* gps_;
    std::vector<QCheckBox*> boxes_;
    QCheckBox* gpsBox_ = nullptr;
};

// The measuring protocol page and the protocol settings dialog.
class ProtocolPageWidget : public SetupPage
{
    Q_OBJECT
public:
    struct Context {
        bool settings = false;
        bool meterChosen = false;
        int64_t deviceFamily = -1;
        bool drift = false;
        bool fd = false;
    };
    ProtocolPageWidget(ProtocolEditor& editor, Dialogs& dialogs, QWidget* parent = nullptr);
    void SetContext(const Context& context);
    void Load() override;
    // Reads the cycles box into the editor.
    void Store();

private:
    void FillPeriods();
    void OnCommand();
    void OnPeriod(int index);
    void OnAdd();
    void Redraw();
    ProtocolEditor& editor_;
    Dialogs& dialogs_;
    Context context_;
    std::vector<PeriodChoice> periods_;
    float period_ = kFirstPeriodMs;
    bool loading_ = false;
    QComboBox* commands_ = nullptr;
    QComboBox* periodBox_ = nullptr;
    QLineEdit* iterations_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* removeAll_ = nullptr;
    QLineEdit* cycles_ = nullptr;
};

class GraphPageWidget : public SetupPage
{
    Q_OBJECT
public:
    GraphPageWidget(GraphPage& graph, QWidget* parent = nullptr);
    void Load() override;

private:
    GraphPage& graph_;
    QCheckBox* twoD_ = nullptr;
    QCheckBox* grid_ = nullptr;
    std::vector<QComboBox*> twoDColours_;
    std::vector<QComboBox*> gridColours_;
    bool loading_ = false;
};

class PositionPageWidget : public SetupPage
{
    Q_OBJECT
public:
    // `current` (the settings dialog's grid position line) is null in the wizard.
    PositionPageWidget(PositionValues& values, Dialogs& dialogs, int64_t family, double* currentX = nullptr,
                       double* currentY = nullptr, QWidget* parent = nullptr);
    void SetFamily(int64_t family) { family_ = family; }
    void Load() override;

private:
    void Enable();
    void OnEdited(QLineEdit* edit);
    // The boxes' texts in the user's notation.
    QString Number(double value) const;
    double Read(const QLineEdit* edit) const;
    PositionValues& values_;
    Dialogs& dialogs_;
    int64_t family_;
    double* currentX_;
    double* currentY_;
    std::u16string decimalMark_;
    bool loading_ = false;
    QCheckBox* autoDepth_ = nullptr;
    QCheckBox* interruption_ = nullptr;
    QCheckBox* autoGrid_ = nullptr;
    QLineEdit* depthStart_ = nullptr;
    QLineEdit* depthIncrement_ = nullptr;
    QLineEdit* maxDepth_ = nullptr;
    QLineEdit* startX_ = nullptr;
    QLineEdit* startY_ = nullptr;
    QLineEdit* incrementX_ = nullptr;
    QLineEdit* incrementY_ = nullptr;
    QLineEdit* numberX_ = nullptr;
    QLineEdit* numberY_ = nullptr;
    QLineEdit* sizeX_ = nullptr;
    QLineEdit* sizeY_ = nullptr;
    QLabel* positionLine_ = nullptr;
};

// The number format page and the number notation dialog.
class NotationPageWidget : public SetupPage
{
    Q_OBJECT
public:
    NotationPageWidget(NotationValues& values, Dialogs& dialogs, bool settings, QWidget* parent = nullptr);
    void SetMeterFamily(int64_t family) { meterFamily_ = family; }
    void Load() override;

private:
    void FillUnits();
    NotationValues& values_;
    Dialogs& dialogs_;
    bool settings_;
    int64_t meterFamily_ = -1;
    bool loading_ = false;
    QRadioButton* scientific_ = nullptr;
    QRadioButton* engineering_ = nullptr;
    QRadioButton* fixed_ = nullptr;
    QLineEdit* exponent_ = nullptr;
    QComboBox* digits_ = nullptr;
    QLabel* quantityLabel_ = nullptr;
    QComboBox* quantities_ = nullptr;
    QComboBox* units_ = nullptr;
    QLabel* unitLine_ = nullptr;
};
