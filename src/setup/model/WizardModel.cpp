/*
 * Runs the wizard as a state machine over a changing list of tree items. Select passes the current
 * page through LeavePage, which checks it or writes its values back, and then shows the target
 * through ShowPage, which reloads a page whose fresh flag is set. ChooseType raises those flags
 * and takes over the family's defaults; choosing a type or a meter also adds or removes tree
 * items. Finish repeats the checks, loads a protocol not yet shown and lets BuildResult gather the
 * values.
 */
#include "setup/model/WizardModel.h"

#include <algorithm>

#include "core/Vocabulary.h"
#include "runtime/Dialogs.h"
#include "setup/model/NotationPage.h"
#include "setup/model/TablePage.h"

namespace
{

constexpr char16_t kNotSet[] = u"Not Set";
constexpr char16_t kNoSensorStatus[] = u"No Sensor!";
constexpr char16_t kInvalidProtocol[] = u"Invalid Protocol!";
constexpr char16_t kNoDeviceType[] = u"NO DEVICE TYPE!";

} // namespace

std::u16string WizardItemText(WizardPage page)
{
    switch (page) {
    case WizardPage::Basic:
        return u"Basic Settings";
    case WizardPage::Type:
        return u"Report type selection";
    case WizardPage::Hardware:
        return u"Hardware & text";
    case WizardPage::Correction:
        return u"Correction Selection";
    case WizardPage::Optional:
        return u"Optional settings";
    case WizardPage::Table:
        return u"Table content";
    case WizardPage::Measuring:
        return u"Measuring protocol";
    case WizardPage::Graph:
        return u"Graph options";
    case WizardPage::Position:
        return u"Position assignation";
    case WizardPage::Number:
        return u"Number format";
    }
    return {};
}

// The measuring, graph and position pages are missing at first; RebuildTree adds them once a meter
// or a family calls for them.
WizardModel::WizardModel()
    : items_{{WizardPage::Basic, false},    {WizardPage::Type},
             {WizardPage::Hardware},        {WizardPage::Correction},
             {WizardPage::Optional, false}, {WizardPage::Table},
             {WizardPage::Number}}
{
}

bool WizardModel::HasItem(WizardPage page) const
{
    return std::any_of(items_.begin(), items_.end(),
                       [page](const WizardTreeItem& i) { return i.page == page; });
}

void WizardModel::Remove(WizardPage page)
{
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [page](const WizardTreeItem& i) { return i.page == page; }),
                 items_.end());
}

// Needs the table item in the list, since the iterator found is stepped without a test for the
// end. RebuildTree takes out only the measuring, graph and position items, so the table item
// stays.
void WizardModel::InsertAfterTable(const std::vector<WizardPage>& pages)
{
    auto table = std::find_if(items_.begin(), items_.end(),
                              [](const WizardTreeItem& i) { return i.page == WizardPage::Table; });
    std::vector<WizardTreeItem> added;
    for (WizardPage page : pages)
        added.push_back({page});
    items_.insert(table + 1, added.begin(), added.end());
}

// A meter chosen before a linear study gives Table, Graph, Position, Measuring, Number; the other
// way round it is Table, Measuring, Graph, Position, Number. Items already there keep their place.
// Manual entry has a negative index, so it gets no measuring page.
void WizardModel::RebuildTree()
{
    // Added items go directly after "Table content", ahead of those added before them, so the
    // order depends on whether the meter or the family was chosen first.
    if (!MeterChosen())
        Remove(WizardPage::Measuring);
    else if (!HasItem(WizardPage::Measuring))
        InsertAfterTable({WizardPage::Measuring});
    // Leaves out the sample study, and relies on the other three family values being consecutive.
    // Graph and position come and go together, so testing for the graph item covers both.
    const bool familyPages = family_ >= ReportLinearStudy && family_ <= ReportDriftCheck;
    if (!familyPages) {
        Remove(WizardPage::Graph);
        Remove(WizardPage::Position);
    } else if (!HasItem(WizardPage::Graph)) {
        InsertAfterTable({WizardPage::Graph, WizardPage::Position});
    }
}

// A new family resets the graph, position and protocol pages. Another sensor of the same family
// keeps them: only the correction page starts afresh, and the table boxes are loaded again from
// tableColumns_, which still holds what that page last wrote back.
void WizardModel::ChooseType(const TypeChoice& choice)
{
    if (choice.family != family_) {
        const FamilyDefaults defaults = DefaultsOfFamily(choice.family);
        graphSettings_.graphKind = defaults.graphKind;
        tableColumns_ = defaults.tableColumns;
        positionFresh_ = graphFresh_ = protocolFresh_ = true;
    }
    family_ = choice.family;
    sensor_ = choice.sensor;
    // FinishEnabled now answers false until LeavePage stores the correction page's kind again.
    specificKind_ = -1;
    correctionFresh_ = true;
    tableFresh_ = true;
    RebuildTree();
}

void WizardModel::ChooseMeter(int64_t index, const structMeterInfo& info, const std::u16string& name)
{
    meterIndex_ = index;
    meterInfo_ = info;
    meterName_ = index == kManualEntryIndex ? std::u16string(kManualEntryName) : name;
    // A meter without a time-period reading leaves susceptibility as the only quantity.
    const auto offered = QuantitiesOffered(meterInfo_.family);
    if (std::find(offered.begin(), offered.end(), notation.quantity) == offered.end())
        notation.quantity = offered.front();
    RebuildTree();
}

void WizardModel::ClearMeter()
{
    meterIndex_ = -1;
    meterInfo_ = structMeterInfo();
    meterName_.clear();
    RebuildTree();
}

// Showing a page uses up its fresh flag, so coming back to it keeps the user's edits until
// ChooseType raises the flag again.
void WizardModel::ShowPage(WizardPage page)
{
    switch (page) {
    case WizardPage::Type:
        // The page opens with the drift check selected, as if the user had chosen it.
        if (family_ < 0)
            ChooseType({ReportDriftCheck, kDriftCheckSensor});
        break;
    case WizardPage::Correction:
        if (correctionFresh_) {
            correction.FirstShow(family_, sensor_, ManualEntry());
            correctionFresh_ = false;
        }
        break;
    case WizardPage::Table:
        if (tableFresh_) {
            tableBoxes = tableColumns_;
            tableFresh_ = false;
        }
        break;
    case WizardPage::Measuring:
        if (protocolFresh_) {
            // The default is worked out from the correction and position values of this moment;
            // later edits on those pages do not rebuild it.
            protocol.LoadDefault(ProtocolInput());
            protocolFresh_ = false;
        }
        break;
    case WizardPage::Position:
        if (positionFresh_) {
            positions = PositionValues();
            positionFresh_ = false;
        }
        break;
    case WizardPage::Graph:
        if (graphFresh_) {
            graph.ShowForFamily(family_);
            graphFresh_ = false;
        }
        break;
    default:
        break;
    }
}

DefaultProtocolInput WizardModel::ProtocolInput() const
{
    DefaultProtocolInput input;
    input.reportFamily = family_;
    input.fdCalculation = correction.fd;
    input.driftCorrection = correction.drift;
    input.deviceFamily = meterInfo_.family;
    input.autoDepth = positions.autoDepth;
    input.depthInterruption = positions.depthInterruption;
    input.depthStart = positions.depthStart;
    input.depthIncrement = positions.depthIncrement;
    input.maxDepth = positions.maxDepth;
    return input;
}

bool WizardModel::ProtocolValid(Dialogs& dialogs)
{
    if (Validate(dialogs, protocol.entries, correction.drift, correction.fd) != 1) {
        status_ = kInvalidProtocol;
        return false;
    }
    // Only this check's own message is taken away, so a "No Sensor!" status stays.
    if (status_ == kInvalidProtocol)
        status_.clear();
    return true;
}

// The correction, table and graph pages only write back and never hold the user; the measuring,
// position and number pages can answer false.
bool WizardModel::LeavePage(WizardPage page, Dialogs& dialogs)
{
    switch (page) {
    case WizardPage::Correction:
        correction.Leave(dialogs);
        specificKind_ = correction.kind;
        return true;
    case WizardPage::Table:
        tableColumns_ = ColumnsFromBoxes(tableBoxes);
        return true;
    case WizardPage::Graph:
        graphSettings_ = graph.Result(graphSettings_);
        return true;
    case WizardPage::Measuring:
        return ProtocolValid(dialogs);
    case WizardPage::Position:
        return CheckPositions(dialogs, positions, true);
    case WizardPage::Number:
        return CheckExponent(dialogs, notation.style, notation.exponent);
    default:
        return true;
    }
}

// The order matters: the current page must pass its own check before anything else is looked at,
// and only then can a missing meter or sensor redirect the move.
WizardPage WizardModel::Select(WizardPage target, Dialogs& dialogs)
{
    if (target == current_ || !HasItem(target))
        return current_;
    if (!LeavePage(current_, dialogs))
        return current_;
    auto go = [this](WizardPage page) {
        current_ = page;
        ShowPage(page);
        return page;
    };
    // The type page stays reachable without these checks, because it is where a missing sensor
    // gets chosen.
    if (target != WizardPage::Type) {
        // An index of -1 means neither a meter nor manual entry. This stops the user only when
        // leaving the hardware page; other pages can be visited without a meter.
        if (current_ == WizardPage::Hardware && meterIndex_ == -1) {
            status_ = kNoSensorStatus;
            // Once said, later attempts go back to the hardware page without a word.
            if (!noSensorWarned_) {
                noSensorWarned_ = true;
                dialogs.MessageBox(u"No Sensor is selected! Please connect a sensor and select it from the "
                                   u"'Hardware' list.",
                                   kNoDeviceType, MB_ICONERROR, MB_OKCANCEL);
            }
            return go(WizardPage::Hardware);
        }
        if (current_ == WizardPage::Hardware && ManualEntry() && !manualWarned_) {
            manualWarned_ = true;
            dialogs.MessageBox(u"The report will be based on Manual Entry.", kNoDeviceType, MB_ICONWARNING,
                               MB_OKCANCEL);
        }
        // Moving from the basic page straight to the hardware page ends here with family and
        // sensor both -1. The type page then opens and selects the drift check with sensor 0, so
        // the next attempt gets through. A family item without a sensor is sent back in the same
        // way.
        if (family_ != ReportDriftCheck && sensor_ < 0) {
            dialogs.MessageBox(u"Please select a device type or 'Drift Check' from the 'Report type' list.",
                               kNoDeviceType, MB_ICONERROR, MB_OKCANCEL);
            return go(WizardPage::Type);
        }
        status_.clear();
    }
    return go(target);
}

// Goes through Select, so the same checks run as for a click in the tree, and the page answered
// may not be the next one.
WizardPage WizardModel::Next(Dialogs& dialogs)
{
    if (!NextEnabled())
        return current_;
    auto at = std::find_if(items_.begin(), items_.end(),
                           [this](const WizardTreeItem& i) { return i.page == current_; });
    return Select((at + 1)->page, dialogs);
}

WizardPage WizardModel::Back(Dialogs& dialogs)
{
    if (!BackEnabled())
        return current_;
    auto at = std::find_if(items_.begin(), items_.end(),
                           [this](const WizardTreeItem& i) { return i.page == current_; });
    return Select((at - 1)->page, dialogs);
}

bool WizardModel::BackEnabled() const
{
    return !items_.empty() && items_.front().page != current_;
}
bool WizardModel::NextEnabled() const
{
    return !items_.empty() && items_.back().page != current_;
}

// The correction kind is stored on leaving its page, so during a first visit there this still
// answers false.
bool WizardModel::FinishEnabled() const
{
    if (family_ < 0 || notation.quantity < 0 || sensor_ < 0 || specificKind_ < 0)
        return false;
    // A meter's protocol not looked at yet is the family's default, which has entries.
    return ManualEntry() || (MeterChosen() && (protocolFresh_ || !protocol.entries.empty()));
}

std::optional<WizardResult> WizardModel::Finish(Dialogs& dialogs)
{
    if (!FinishEnabled())
        return std::nullopt;
    // What the page on show holds counts as if it had been left.
    if (current_ == WizardPage::Correction || current_ == WizardPage::Table || current_ == WizardPage::Graph)
        LeavePage(current_, dialogs);
    // The position and number checks run whichever page is on show, even if theirs was never
    // opened. That is why the LeavePage call above is limited to pages that write values back.
    if (!CheckPositions(dialogs, positions, true))
        return std::nullopt;
    if (!CheckExponent(dialogs, notation.style, notation.exponent))
        return std::nullopt;
    if (!ManualEntry()) {
        // Called only for its loading: current_ does not change, but a protocol never looked at
        // gets its default before it is validated.
        ShowPage(WizardPage::Measuring);
        if (!ProtocolValid(dialogs))
            return std::nullopt;
    }
    return BuildResult();
}

WizardResult WizardModel::BuildResult() const
{
    WizardResult r;
    r.meterName = meterName_;
    r.meterInfo = meterInfo_;
    r.storedMeterIndex = meterIndex_;
    r.protocol = protocol.entries;
    r.protocolMode = protocol.protocolMode;
    r.cycles = ClampCycles(protocol.cycles);
    // Counted with the clamped cycles already in the result, so the two numbers agree.
    r.plannedCount = PlannedCount(r.protocol, r.cycles);
    r.author = author;
    r.note = note;
    r.reportFamily = family_;
    r.physicalQuantity = notation.quantity;
    r.sensorKind = sensor_;
    correction.WriteTo(r);
    // Set after WriteTo, so the kind stored on leaving the page has the last word.
    r.specificKind = specificKind_;
    CopyPositions(positions, r);
    r.gridSizeX = positions.gridSizeX;
    r.gridSizeY = positions.gridSizeY;
    r.graphKind = graphSettings_.graphKind;
    r.graphBackgroundColour = graphSettings_.background;
    r.graphAxisColour = graphSettings_.axis;
    r.graphPlotColour = graphSettings_.plot;
    r.gridLowestColour = graphSettings_.lowest;
    r.gridHighestColour = graphSettings_.highest;
    r.tableColumns = tableColumns_;
    r.notationStyle = notation.style;
    r.notationDigits = notation.digits;
    r.notationExponent = ExponentKept(notation.style, notation.exponent);
    r.unitTable = notation.units;
    return r;
}

std::u16string WizardModel::FamilyText() const
{
    return family_ < 0 ? kNotSet : ReportFamilyShortName(family_);
}
std::u16string WizardModel::MeterText() const
{
    return meterName_.empty() ? kNotSet : meterName_;
}
std::u16string WizardModel::SensorText() const
{
    return sensor_ < 0 ? kNotSet : SensorCodeText(sensor_);
}
std::u16string WizardModel::CorrectionText() const
{
    return specificKind_ < 0 ? kNotSet : SpecificKindName(specificKind_);
}
// Reads the page's live value, so it changes as soon as the correction page has been shown, while
// CorrectionText waits until that page is left. Before the showing, the drift value may still
// belong to an earlier type.
std::u16string WizardModel::DriftText() const
{
    return correctionFresh_ ? kNotSet : YesNoText(correction.drift ? 1 : 0);
}
