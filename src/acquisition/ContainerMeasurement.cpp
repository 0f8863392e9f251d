/*
 * Runs a blank, container, blank sequence as a state machine and derives the container's
 * susceptibility from the three readings. A confirmed click prepares a request. The caller
 * collects it with TakeRequest after each ReserveAndMeasure or Measure action and passes the reply
 * to OnReply, which reuses the same request for the next step. step_ records which reading is
 * awaited, and Abandon returns to Idle after success as well as failure.
 */
#include "acquisition/ContainerMeasurement.h"

#include <cmath>
#include <cstdlib>

#include "acquisition/Corrections.h"
#include "acquisition/ReadingUnit.h"
#include "core/Vocabulary.h"
#include "meters/MeasureRequest.h"
#include "runtime/Dialogs.h"

ContainerMeasurement::ContainerMeasurement(Dialogs& dialogs, int64_t meterFamily)
    : dialogs_(dialogs), meterFamily_(meterFamily)
{
}

// Defined here because destroying the unique_ptr needs the complete MeasureRequest, which the
// header only forward-declares.
ContainerMeasurement::~ContainerMeasurement() = default;

ContainerMeasurement::Action ContainerMeasurement::OnMeasureClicked(bool meterSelected)
{
    // A click during a running sequence is ignored, so it cannot replace the pending request or
    // restart the steps.
    if (!meterSelected || step_ != Step::Idle)
        return Action::None;
    auto request = std::make_unique<MeasureRequest>();
    request->command = MeasureRequest::kBlank;
    request->durationMs = kBlankDurationMs;
    request->repeatCount = 1;
    request->auxA = 0;
    request->auxB = 26;
    const DialogAnswer answer = dialogs_.MessageBox(
        u"Please remove any sample from the sensing range"
        u"\nThis measurement will take approximatively 1 minute. Thank you for your patience.",
        u"METER RESET:", MB_ICONNONE, MB_OKCANCEL);
    if (answer != IDOK) {
        display_.buttonEnabled = true;
        return Action::None;
    }
    request_ = std::move(request);
    step_ = Step::FirstBlank;
    display_.buttonLabel = u"Zeroing...";
    display_.buttonEnabled = false;
    display_.valueVisible = false;
    display_.progressVisible = true;
    display_.progressPos = 0;
    return Action::ReserveAndMeasure;
}

void ContainerMeasurement::OnTimer()
{
    // The bar wraps round like a stepped progress control.
    display_.progressPos = display_.progressPos >= kProgressMax ? 0 : display_.progressPos + 1;
}

// Hands over ownership: a second call before the next step yields null.
std::unique_ptr<MeasureRequest> ContainerMeasurement::TakeRequest()
{
    return std::move(request_);
}

// Leaves value_, hasValue_ and the value text alone, so an earlier result survives a failed run.
ContainerMeasurement::Action ContainerMeasurement::Abandon()
{
    request_.reset();
    step_ = Step::Idle;
    display_.buttonLabel = u"Measure";
    display_.buttonEnabled = true;
    display_.valueVisible = true;
    display_.progressVisible = false;
    return Action::Release;
}

ContainerMeasurement::Action ContainerMeasurement::OnReply(std::unique_ptr<MeasureRequest> request)
{
    if (!request || request->measurements.empty() || step_ == Step::Idle)
        return Abandon();
    // Copied before the list is cleared for reuse; the check above guarantees that back() has an
    // element.
    const CMeasurement reading = request->measurements.back();
    // Both blanks carry the same command, so only step_ tells the first from the closing one.
    if (request->command == MeasureRequest::kBlank && step_ == Step::FirstBlank) {
        firstBlank_ = reading;
        request->measurements.clear();
        request->command = CmdSample;
        step_ = Step::Container;
        display_.buttonLabel = u"Measuring...";
        dialogs_.MessageBox(u"Please place the empty container within measurement range of the sensor.",
                            u"CONTAINER MEASUREMENT:", MB_ICONNONE, MB_OK);
        request_ = std::move(request);
        return Action::Measure;
    }
    if (request->command == CmdSample) {
        container_ = reading;
        container_.SetRawValue(CGreat(reading.rawValue).Subtract(firstBlank_.rawValue), 1, 2, 0);
        request->measurements.clear();
        request->command = MeasureRequest::kBlank;
        step_ = Step::ClosingBlank;
        display_.buttonLabel = u"Zeroing...";
        dialogs_.MessageBox(u"Please remove the empty container from the sensing range.",
                            u"BLANK MEASUREMENT:", MB_ICONNONE, MB_OK);
        request_ = std::move(request);
        return Action::Measure;
    }
    CMeasurement closing = reading;
    // From here the closing blank holds only the change since the first blank. With raw readings
    // 2, 12 and 4, the container is 10 and this is 2.
    closing.SetRawValue(CGreat(reading.rawValue).Subtract(firstBlank_.rawValue), 1, 2, 0);
    const DriftTimes times = DriftTimesOf(firstBlank_.timestamp, closing.timestamp, container_.timestamp);
    // The drift comes back negated, hence the Add below. A container read halfway between blanks
    // differing by 2 gets -1, so 10 becomes 9 before the unit division.
    CGreat drift = InterpolatedDrift(closing.rawValue, times);
    const int64_t ratio = CGreat(drift).Divide(container_.rawValue).Multiply(int64_t{100}).ToInteger();
    // Both limits must be exceeded, so a large percentage from a tiny blank change stays silent.
    // The warning does not stop the value from being stored.
    if (std::fabs(closing.rawValue.ToDouble()) > kDriftBlankLimit && std::llabs(ratio) > kDriftRatioLimit)
        dialogs_.MessageBox(u"The predefined drift limit has been exceeded.\nThe measurements "
                            u"might not be reliable.",
                            u"DRIFT WARNING!", MB_ICONWARNING, MB_OK);
    // The container's susceptibility is always a susceptibility (quantity 1).
    value_ = CGreat(container_.rawValue).Add(drift).Divide(ReadingUnitFor(meterFamily_, 1).factor);
    hasValue_ = true;
    display_.valueText = value_.FormatFull();
    return Abandon();
}
