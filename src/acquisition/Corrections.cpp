#include "acquisition/Corrections.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "acquisition/EngineState.h"
#include "acquisition/RecordNames.h"
#include "core/FileTime.h"
#include "core/SystemTime.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"
#include "runtime/Dialogs.h"

namespace
{

// Upper bound of the sample-value question where the value has no natural limit.
constexpr double kNoUpperLimit = 18446744073709551616.0; // 2^64

// A blank that is not there: raw value 0, taken at the start of the day of `reading`.
CMeasurement MissingBlank(const CMeasurement& reading)
{
    CMeasurement blank;
    blank.rawValue = CGreat(0);
    blank.timestamp = reading.timestamp;
    blank.timestamp.hour = 0;
    blank.timestamp.minute = 0;
    blank.timestamp.second = 0;
    blank.timestamp.milliseconds = 0;
    return blank;
}

// Whether the search from a reading of `frequency` may pass over `reading`.
bool PassesOver(const CMeasurement& reading, uint32_t frequency)
{
    return reading.frequency == frequency;
}

// A value that is numerically 0 (a difference of equal values keeps an exponent and is then
// not the canonical zero, but dividing by it is still a division by zero).
bool IsNil(const CGreat& value)
{
    return value.mantissa == 0.0;
}

std::u16string DecimalText(int64_t n)
{
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

BlankPair FindBlanks(const std::vector<CMeasurement>& list, std::size_t index)
{
    BlankPair pair;
    const CMeasurement& start = list[index];
    for (std::size_t j = index; j-- > 0;) {
        if (IsBlankLike(list[j].protocolCode)) {
            pair.previous = list[j];
            pair.previousFound = true;
            break;
        }
        if (!PassesOver(list[j], start.frequency))
            break;
    }
    for (std::size_t j = index + 1; j < list.size(); ++j) {
        if (IsBlankLike(list[j].protocolCode)) {
            pair.next = list[j];
            pair.nextFound = true;
            break;
        }
        if (!PassesOver(list[j], start.frequency))
            break;
    }
    if (!pair.previousFound)
        pair.previous = MissingBlank(start);
    if (!pair.nextFound)
        pair.next = MissingBlank(start);
    return pair;
}

int64_t TimeOfDayMs(const SystemTime& t)
{
    return ((int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second) * 1000) + t.milliseconds;
}

DriftTimes DriftTimesOf(const SystemTime& previousBlank, const SystemTime& nextBlank,
                        const SystemTime& sample)
{
    // The full date keeps a cycle that spans midnight in order; within one day the
    // differences are those of the time of day.
    uint64_t b1 = 0;
    uint64_t b2 = 0;
    uint64_t s = 0;
    constexpr uint64_t kTicksPerMs = 10000;
    if (SystemTimeToFileTime(previousBlank, b1) && SystemTimeToFileTime(nextBlank, b2) &&
        SystemTimeToFileTime(sample, s))
        return DriftTimes{static_cast<int64_t>(b1 / kTicksPerMs), static_cast<int64_t>(b2 / kTicksPerMs),
                          static_cast<int64_t>(s / kTicksPerMs)};
    return DriftTimes{TimeOfDayMs(previousBlank), TimeOfDayMs(nextBlank), TimeOfDayMs(sample)};
}

CGreat InterpolatedDrift(const CGreat& nextBlankRaw, const DriftTimes& times)
{
    CGreat elapsed(static_cast<long long>(times.sample - times.previousBlank));
    const CGreat interval(static_cast<long long>(times.nextBlank - times.previousBlank));
    const CGreat share = elapsed.Divide(interval); // a zero interval gives 0
    return CGreat(nextBlankRaw).Multiply(share).Negate();
}

CGreat SpecificFactor(int64_t kind, const CGreat& reference, const CGreat& sampleValue,
                      const CGreat& constantSampleValue)
{
    CGreat factor(1);
    CGreat r = reference;
    CGreat v = sampleValue;
    switch (kind) {
    case SpecificMass: {
        CGreat netMass = CGreat(v).Subtract(r);
        if (!IsNil(netMass))
            factor = CGreat(constantSampleValue).Divide(netMass.Multiply(int64_t{1000}));
        break;
    }
    case SpecificVolume:
        if (!IsNil(v))
            factor = r.Divide(v);
        break;
    case SpecificDiameter:
        if (!IsNil(r)) {
            const double x = v.Divide(CGreat(r).Add(8)).ToDouble();
            // The cube is taken in single precision, as the sensor's calibration was.
            const float xf = static_cast<float>(x);
            const float cube = xf * xf * xf;
            factor = CGreat(1.0 / (static_cast<double>(cube) * 3.45));
        }
        break;
    case SpecificHeight: {
        const double a = r.Subtract(v).ToDouble();
        const double a2 = a * a;
        const double a3 = a2 * a;
        const double a4 = a3 * a;
        factor = CGreat(0.9999792224639 - 0.00424146009 * a + 0.00284261686 * a2 - 0.000346009212 * a3 +
                        0.000013608799 * a4);
        break;
    }
    default:
        break;
    }
    return factor;
}

SystemTime FdTimestamp(const SystemTime& lf, const SystemTime& hf)
{
    const auto earliest = [](const SystemTime& t) { return t.year < 1900; };
    bool hfLater = false;
    if (earliest(hf))
        hfLater = false;
    else if (earliest(lf))
        hfLater = true;
    else
        hfLater = CMeasurement::TimestampLess(lf, hf);
    SystemTime t = hfLater ? hf : lf;
    // 2 ms later. Past the end of a second the time is carried over, so that it stays a real
    // one (a milliseconds field of 1000 or more sorts and saves as no time at all).
    if (t.milliseconds + 2 < 1000) {
        t.milliseconds = static_cast<uint16_t>(t.milliseconds + 2);
        return t;
    }
    uint64_t fileTime = 0;
    SystemTime later;
    if (SystemTimeToFileTime(t, fileTime) && FileTimeToSystemTime(fileTime + 2 * 10000, later))
        return later;
    t.milliseconds = static_cast<uint16_t>(t.milliseconds + 2);
    return t;
}

CMeasurement FdRecord(const CMeasurement& lf, const CMeasurement& hf)
{
    std::u16string name = hf.sampleId;
    CGreat value(0);
    if (lf.measurementId == -1) {
        name = u"No matching LF measurement!";
    } else if (hf.measurementId == -1) {
        name = u"No matching HF measurement!";
    } else {
        const size_t hfMark = name.find(u"(HF)");
        if (hfMark != std::u16string::npos)
            name.erase(hfMark, 4);
        name = name + u" " + u"FD %";
        if (!IsNil(lf.value))
            value = CGreat(lf.value).Subtract(hf.value).Divide(lf.value).Multiply(int64_t{100});
        else
            name += u"LF:0";
    }
    CMeasurement fd;
    fd.SetRawValue(value, lf.quantity, lf.unit, 0);
    fd.protocolCode = lf.protocolCode;
    // The sensor that took the pair; without it the record would never be valid.
    fd.sensor = lf.measurementId != -1 ? lf.sensor : hf.sensor;
    fd.sampleId = name;
    fd.timestamp = FdTimestamp(lf.timestamp, hf.timestamp);
    fd.isValid = fd.CheckValid();
    return fd;
}

CMeasurement Corrections::ProcessCycle()
{
    return doc_.fdCalculation ? CorrectCycleFd() : CorrectCycle();
}

CGreat Corrections::DriftAt(const CMeasurement& previousBlank, const CMeasurement& nextBlank,
                            const CMeasurement& sample)
{
    const CGreat drift = InterpolatedDrift(
        nextBlank.rawValue, DriftTimesOf(previousBlank.timestamp, nextBlank.timestamp, sample.timestamp));
    if (state_.driftWarningsEnabled) {
        const int64_t ratio = CGreat(drift).Divide(sample.rawValue).Multiply(int64_t{100}).ToInteger();
        if (std::fabs(nextBlank.rawValue.ToDouble()) > kDriftBlankLimit &&
            std::llabs(ratio) > kDriftRatioLimit) {
            const std::u16string text =
                u"The calculated drift for sample '" + FinalName(sample.sampleId) + u"' is over " +
                DecimalText(kDriftRatioLimit) +
                u"% of the value of sample and exceeds the predefined drift limit of: " +
                CGreat(kDriftBlankLimit).FormatScientific(0) + u" \nThe measurements might not be reliable.";
            dialogs_.MessageBox(text, u"DRIFT WARNING!", MB_ICONWARNING, MB_OK);
            state_.driftWarningsEnabled = 0;
        }
    }
    return drift;
}

void Corrections::ApplySpecific(CMeasurement& record)
{
    const int64_t kind = doc_.specificKind;
    if (kind == SpecificNone)
        return;
    const CGreat reference = doc_.specificReference;
    CGreat sampleValue;
    if (doc_.sameSampleValue) {
        sampleValue = doc_.constantSampleValue;
    } else {
        NumberQuestion question;
        question.question = u"The following information is needed for correcting the last measurement. \r\n "
                            u"\r\n Sample name: " +
                            FinalName(record.sampleId) + u" ";
        question.label = SampleValuePrompt(kind);
        question.limitsApply = true;
        const double r = reference.ToDouble();
        if (kind == SpecificMass) {
            question.lowerLimit = r;
            question.upperLimit = kNoUpperLimit;
        } else if (kind >= SpecificVolume && kind <= SpecificHeight) {
            question.lowerLimit = 0.0;
            question.upperLimit = r + r * 1e-4;
        } else {
            question.lowerLimit = 0.0;
            question.upperLimit = kNoUpperLimit;
        }
        // The dialog has no Cancel: dismissing it answers 0, which is used all the same.
        sampleValue = CGreat(dialogs_.AskNumber(question));
    }
    record.SetCorrectionFactor(SpecificFactor(kind, reference, sampleValue, doc_.constantSampleValue));
    record.SetSampleInfo(reference, sampleValue, kind);
}

void Corrections::ShowMissingBlankError()
{
    dialogs_.MessageBox(u"The drift could not be calculated as information required are "
                        u"missing.\n Make sure that your measuring routine is finishing by a "
                        u"blank measurement.",
                        u"DRIFT CORRECTION ERROR!", MB_ICONERROR, MB_OK);
    state_.driftWarningsEnabled = 0;
}

bool Corrections::LiveSample(std::size_t index, CMeasurement& stored) const
{
    const std::vector<CMeasurement>& list = state_.pendingList;
    const int64_t id = list[index].measurementId;
    if (id <= 0 || !doc_.store.Lookup(id, stored))
        return false; // deleted while the cycle ran
    // A later reading that reuses the id of a deleted one is the record the store holds now.
    for (std::size_t j = index + 1; j < list.size(); ++j)
        if (list[j].measurementId == id && IsSampleLike(list[j].protocolCode))
            return false;
    return true;
}

void Corrections::ApplyFinalName(CMeasurement& record)
{
    // A name the user typed into the table while the cycle ran is theirs to keep.
    if (!IsTemporaryName(record.sampleId))
        return;
    if (doc_.reportFamily == ReportDriftCheck) {
        ++state_.driftCounter;
        record.sampleId = state_.baseName + u"_" + FourDigits(state_.driftCounter);
    } else {
        record.sampleId = FinalName(record.sampleId);
    }
}

CMeasurement Corrections::CorrectCycle()
{
    // The cycle's list holds the blanks and, for samples, the id and the engine's marks; the
    // samples themselves are read from the store, which the user may edit during the cycle.
    const std::vector<CMeasurement>& list = state_.pendingList;
    CMeasurement closingBlank = EmptyRecord();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CMeasurement& mark = list[i];
        if (!IsSampleLike(mark.protocolCode))
            continue;
        if (mark.entryState == -1)
            break; // the reading of an aborted request and everything after it stay as taken
        const BlankPair blanks = FindBlanks(list, i);
        closingBlank = blanks.next;
        CMeasurement sample;
        if (!LiveSample(i, sample))
            continue;
        if (doc_.driftCorrection && state_.driftWarningsEnabled && !blanks.BothFound())
            ShowMissingBlankError();
        CGreat drift(0);
        if (doc_.driftCorrection)
            drift = DriftAt(blanks.previous, blanks.next, sample);
        sample.SetCorrectionOffset(drift.Add(doc_.containerSusceptibility));
        ApplySpecific(sample);
        ApplyFinalName(sample);
        doc_.store.UpdateRecord(sample, sample.measurementId);
        doc_.SetModified(true);
    }
    return closingBlank;
}
