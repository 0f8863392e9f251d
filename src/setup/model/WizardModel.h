#pragma once
// The new-report wizard without a screen: the pages' values, the navigation tree (whose items
// depend on the choices and on the order they were made), the checks that run before the
// selection moves, the summary and status line, Back/Next/Finish enabling and the result.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/MeterInfo.h"
#include "report/WizardResult.h"
#include "setup/model/CorrectionPage.h"
#include "setup/model/GraphPage.h"
#include "setup/model/PositionPage.h"
#include "setup/model/ProtocolPage.h"
#include "setup/model/ReportTypes.h"

class Dialogs;

enum class WizardPage {
    Basic,
    Type,
    Hardware,
    Correction,
    Optional,
    Table,
    Measuring,
    Graph,
    Position,
    Number,
};

struct WizardTreeItem {
    WizardPage page;
    bool child = true; // the two group items are not
};
std::u16string WizardItemText(WizardPage page);
inline constexpr int64_t kManualEntryIndex = -2;
inline constexpr char16_t kManualEntry[] = u"Manual Entry";

class WizardModel
{
public:
    WizardModel();

    // --- navigation
    const std::vector<WizardTreeItem>& Items() const { return items_; }
    WizardPage Current() const { return current_; }
    bool HasItem(WizardPage page) const;
    // Selects a page after the checks; answers the page that is selected afterwards (the one
    // asked for, the one a failed check sends the user to, or the current one).
    WizardPage Select(WizardPage target, Dialogs& dialogs);
    WizardPage Next(Dialogs& dialogs);
    WizardPage Back(Dialogs& dialogs);
    bool BackEnabled() const;
    bool NextEnabled() const;
    bool FinishEnabled() const;
    // "Finish": the last page is left, the checks run; the result, or nothing with the user
    // kept on the wizard.
    std::optional<WizardResult> Finish(Dialogs& dialogs);

    // --- summary panel
    std::u16string FamilyText() const;
    std::u16string MeterText() const;
    std::u16string SensorText() const;
    std::u16string CorrectionText() const;
    std::u16string DriftText() const;
    const std::u16string& StatusLine() const { return status_; }

    // --- what the pages tell the wizard
    // Type page: a tree item was selected (the first showing selects the drift check).
    void ChooseType(const TypeChoice& choice);
    // Hardware page: a meter (its switchboard index) or manual entry (kManualEntryIndex).
    void ChooseMeter(int64_t index, const structMeterInfo& info, const std::u16string& name);
    void ClearMeter();
    // Correction page: box 1020 or 1010 changed.
    void CorrectionChanged() {}

    // Showing a page: the pages reload what a family or type change reset.
    void ShowPage(WizardPage page);

    int64_t family() const { return family_; }
    int64_t sensor() const { return sensor_; }
    int64_t meterIndex() const { return meterIndex_; }
    const structMeterInfo& meterInfo() const { return meterInfo_; }
    bool MeterChosen() const { return meterIndex_ >= 0; }
    bool ManualEntry() const { return meterIndex_ == kManualEntryIndex; }
    int64_t specificKind() const { return specificKind_; }

    // --- page values, edited by the pages
    std::u16string author;
    std::u16string note;
    CorrectionPage correction;
    int64_t tableBoxes = 0; // ticked column boxes
    ProtocolEditor protocol;
    PositionValues positions;
    GraphPage graph;
    int64_t notationStyle = 0;
    int64_t notationDigits = 4;
    int64_t notationExponent = -4; // the page's value; kept only for the fixed exponent
    int64_t quantity = 1;
    std::vector<structMeasureUnit> unitTable;

private:
    void RebuildTree();
    void InsertAfterTable(const std::vector<WizardPage>& pages);
    void Remove(WizardPage page);
    // The page's own check and its write-back; false keeps the user on it.
    bool LeavePage(WizardPage page, Dialogs& dialogs);
    bool ProtocolValid(Dialogs& dialogs);
    DefaultProtocolInput ProtocolInput() const;
    WizardResult BuildResult() const;

    std::vector<WizardTreeItem> items_;
    WizardPage current_ = WizardPage::Basic;
    std::u16string status_;

    int64_t family_ = -1;
    int64_t sensor_ = -1;
    int64_t specificKind_ = -1;
    int64_t meterIndex_ = -1;
    std::u16string meterName_;
    structMeterInfo meterInfo_;
    int64_t tableColumns_ = 0;
    GraphSettings graphSettings_;

    bool noSensorWarned_ = false;
    bool manualWarned_ = false;
    bool correctionFresh_ = true; // shown next as a first showing
    bool tableFresh_ = true;
    bool protocolFresh_ = true;
    bool positionFresh_ = true;
    bool graphFresh_ = true;
};
