#pragma once
// The correction page of the new-report wizard: which corrections a sensor offers, each
// correction's defaults and which controls it enables, and the questions asked when the page
// is left with a value the correction cannot use.
#include <cstdint>
#include <string>
#include <vector>

class Dialogs;
struct WizardResult;

class CorrectionPage
{
public:
    // The Ozzel-7's container susceptibility, the single-precision constant as a double.
    static constexpr double kSmallSampleContainer = static_cast<double>(0.691f);

    // The corrections the list offers for a sensor, in list order; a single 0 is shown as
    // "Not Applicable".
    static std::vector<int64_t> OfferedKinds(int64_t sensor);

    // First showing, and the first showing after the type choice changed.
    void FirstShow(int64_t family, int64_t sensor, bool manualEntry);
    // A correction chosen from the list: its defaults and controls.
    void Choose(int64_t kind);
    // Box 1014: the same sample value for all samples.
    void SetSameValue(bool on);
    // Box 1016: a container susceptibility other than zero.
    void SetContainer(bool on);
    // "Measure" needs the container box and a real meter.
    bool MeasureEnabled(bool meterChosen) const { return containerOn && meterChosen; }

    // Leaving the page: asks again for values the chosen correction cannot use.
    void Leave(Dialogs& dialogs);
    // What the page hands to the wizard when it is left.
    void WriteTo(WizardResult& result) const;

    // List item text ("Not Applicable" when the sensor offers no correction).
    std::u16string KindText(int64_t kind) const;
    std::u16string ReferenceLabel() const;
    std::u16string ConstantLabel() const;
    std::u16string SameValueLabel() const;

    std::vector<int64_t> kinds{0};
    bool notApplicable = true;
    int64_t kind = 0;
    double reference = 0.0;
    double constant = 0.0;
    double container = 0.0; // as the value box shows it: the container's own susceptibility
    bool drift = false;
    bool fd = false;
    bool sameValue = false;
    bool containerOn = false;

    bool listEnabled = false;
    bool driftEnabled = true;
    bool fdEnabled = false;
    bool containerBoxEnabled = false; // box 1016 and its label
    bool referenceEditable = false;
    bool sameValueEnabled = false;
    bool constantEnabled = false;
};
