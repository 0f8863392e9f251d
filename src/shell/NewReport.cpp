// File > New: the report wizard, then the new report's window.
#include "acquisition/AcquisitionEngine.h"
#include "report/CorvaneDoc.h"
#include "setup/WizardDialog.h"
#include "setup/model/NewReportRules.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/QtDialogs.h"

// Returns null on four paths: no hardware, a cancelled wizard, an accepted wizard without a
// result, and a refused quantity. A document is created only after all of these.
CReportWindow* CMainFrame::NewReport()
{
    if (!hardware_) {
        ShowMessageBox(this, u"The meters are not started; reports cannot be created yet.",
                       u"THREAD MANAGEMENT ERROR:", MB_ICONERROR, MB_OK);
        return nullptr;
    }
    WizardServices services;
    services.report = Services();
    services.findMeters = [this] { hardware_->FindMeters(); };
    CWizardDlg wizard(services, this);
    // Cancel creates nothing and changes nothing, not even the physical quantity.
    if (wizard.exec() != QDialog::Accepted || !wizard.Result())
        return nullptr;
    // One measuring report is enough to set this, whichever window is active; the refusal test
    // below takes it into account.
    bool running = false;
    for (CReportWindow* report : Reports())
        running = running || report->Engine().State().runActive != 0;
    if (QuantityRefused(wizard.Result()->physicalQuantity, physicalQuantity, running)) {
        ShowMessageBox(this, kQuantityRefusedText, kQuantityRefusedCaption, MB_ICONERROR, MB_OK);
        return nullptr;
    }
    auto doc = std::make_unique<CCorvaneDoc>();
    doc->CreateFromWizard(*wizard.Result());
    // The counter rises only here, so cancelled or refused attempts leave no gap in the titles. It
    // does not fall when a report closes, so a number is not used twice by this window.
    doc->SetTitle(NewReportTitle(++newReports_));
    CReportWindow* report = AddReportWindow(std::move(doc), false);
    UpdateMenus();
    return report;
}
