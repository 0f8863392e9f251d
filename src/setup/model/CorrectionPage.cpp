/*
 * Keeps the state of a correction choice and turns it into report settings. FirstShow resets the
 * fields and applies the defaults of the family and sensor, Choose loads the values and enabled
 * controls of one correction, and the two box setters adjust them. Leave then asks again for
 * numbers that cannot be used, and WriteTo copies the fields out. WriteTo checks nothing itself,
 * so Leave has to run before it.
 */
#include "setup/model/CorrectionPage.h"

#include <cmath>

#include "core/Vocabulary.h"
#include "report/WizardResult.h"
#include "runtime/Dialogs.h"

std::vector<int64_t> CorrectionPage::OfferedKinds(int64_t sensor)
{
    // SpecificNone is in every list, so a list of one entry means that the sensor has no
    // correction. FirstShow relies on that size.
    switch (sensor) {
    case SensorOzzel2:
        return {SpecificNone, SpecificVolume, SpecificMass};
    case SensorOzzel3:
        return {SpecificNone, SpecificDiameter};
    case SensorOzzel7:
        return {SpecificNone, SpecificHeight};
    default:
        return {SpecificNone};
    }
}

void CorrectionPage::FirstShow(int64_t family, int64_t sensor, bool manualEntry)
{
    *this = CorrectionPage();
    // The object has just been reset to its member defaults, so from here on only the differences
    // from them are set.
    if (family == ReportSampleStudy) {
        drift = true;
        containerBoxEnabled = true;
    } else if (family == ReportDriftCheck) {
        driftEnabled = false;
    }
    kinds = OfferedKinds(sensor);
    notApplicable = kinds.size() == 1;
    listEnabled = !notApplicable;
    // kind stays 0 here. A reference preset below lasts only until Choose runs, since each of its
    // cases sets reference again.
    switch (sensor) {
    case SensorOzzel2:
        fdEnabled = true;
        break;
    case SensorOzzel3:
        reference = 36.0;
        break;
    case SensorOzzel5:
    case SensorOzzel9:
        containerBoxEnabled = false;
        break;
    case SensorOzzel7:
        reference = 25.0;
        container = kSmallSampleContainer;
        break;
    default:
        break;
    }
    // Comes last because it overrides the family's choice: a sample study entered by hand ends
    // with drift off and its box disabled.
    if (manualEntry) {
        drift = false;
        driftEnabled = false;
    }
}

void CorrectionPage::Choose(int64_t newKind)
{
    // The flags are cleared first, so each case names only the controls it turns on. drift, fd and
    // containerOn are not touched and survive a change of correction.
    kind = newKind;
    sameValue = false;
    sameValueEnabled = false;
    referenceEditable = false;
    constantEnabled = false;
    switch (kind) {
    case SpecificMass:
        reference = 0;
        constant = 10.0;
        container = 0;
        referenceEditable = true;
        constantEnabled = true;
        break;
    case SpecificVolume:
        reference = 10.0;
        constant = 0;
        container = 0;
        sameValueEnabled = true;
        break;
    case SpecificDiameter:
        reference = 36.0;
        constant = 0;
        referenceEditable = true;
        // The option starts ticked while constant is 0, so Leave asks for a constant unless one
        // has been set by then.
        sameValue = true;
        constantEnabled = true;
        break;
    case SpecificHeight:
        reference = 25.0;
        constant = 0;
        container = kSmallSampleContainer;
        sameValueEnabled = true;
        break;
    default:
        reference = 0;
        constant = 0;
        break;
    }
}

void CorrectionPage::SetSameValue(bool on)
{
    sameValue = on;
    // Copies the reference once: with a reference of 10.0 the constant becomes 10.0, and a later
    // change of reference does not carry over. Unticking keeps the constant.
    if (on)
        constant = reference;
    // Mass and diameter keep the constant enabled without the tick, as Choose set it for them.
    constantEnabled = on || kind == SpecificMass || kind == SpecificDiameter;
}

void CorrectionPage::SetContainer(bool on)
{
    containerOn = on;
}

void CorrectionPage::Leave(Dialogs& dialogs)
{
    // Zero is accepted; only a negative reference is asked for again. This step comes first
    // because the questions below use reference as a limit.
    if (kind != SpecificNone && reference < 0) {
        NumberQuestion question;
        question.question = ReferenceValueError(kind);
        question.label = ReferenceValuePrompt(kind) + u":";
        question.lowerLimit = 0;
        question.upperLimit = std::ldexp(1.0, 64);
        question.limitsApply = true;
        reference = dialogs.AskNumber(question);
    }
    if (sameValue && kind != SpecificMass && constant <= 0) {
        NumberQuestion question;
        question.question = SampleValueError(kind);
        question.label = ConstantValueLabel(kind) + u":";
        question.lowerLimit = 0;
        // Leaves a margin of 0.01 percent above the reference: for 25.0 the limit is 25.0025.
        question.upperLimit = reference * 1.0001;
        question.limitsApply = true;
        constant = dialogs.AskNumber(question);
    } else if (sameValue && kind == SpecificMass && constant <= reference) {
        // For mass, reference is the empty container and constant the full one. Equal values, such
        // as 10 and 10, also lead here because they leave no sample mass.
        NumberQuestion question;
        question.question = u"\nThe mass of the sample + the container cannot be smaller\n than the "
                            u"mass of the container. Please set it again.";
        question.label = u"Full container Mass in g:";
        question.lowerLimit = reference;
        question.upperLimit = 4294967295.0;
        question.limitsApply = true;
        constant = dialogs.AskNumber(question);
    }
}

void CorrectionPage::WriteTo(WizardResult& result) const
{
    result.specificKind = kind;
    result.driftCorrection = drift ? 1 : 0;
    result.sameSampleValue = sameValue ? 1 : 0;
    // The box travels as its own flag; the susceptibility below is written whether or not it is
    // ticked.
    result.containerCorrection = containerOn ? 1 : 0;
    result.specificReference = reference;
    result.constantSampleValue = constant;
    // The report keeps minus the container's susceptibility.
    result.containerSusceptibility = -container;
    result.fdCalculation = fd ? 1 : 0;
}

std::u16string CorrectionPage::KindText(int64_t k) const
{
    return notApplicable ? u"Not Applicable" : SpecificKindName(k);
}

std::u16string CorrectionPage::ReferenceLabel() const
{
    return ReferenceValuePrompt(kind) + u":";
}
std::u16string CorrectionPage::ConstantLabel() const
{
    return ConstantValueLabel(kind) + u":";
}
std::u16string CorrectionPage::SameValueLabel() const
{
    return SameValueOptionLabel(kind);
}
