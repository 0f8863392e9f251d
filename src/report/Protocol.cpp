// Protocol rules: the checks of "Add" and of a whole protocol, the final blank of drift
// correction and the default protocols.
#include "report/Protocol.h"

#include <cmath>
#include <limits>

#include "core/Vocabulary.h"
#include "report/CorvaneDocGlobals.h"

namespace {

constexpr char16_t kBlankFirstNote[] =
    u"The program will start by taking a Blank (air) Measurement first.";
constexpr char16_t kTwoBlanks[] = u"Two consecutive Measurements can not be Blank.";
constexpr char16_t kZeroedBeforeAndAfter[] =
    u"Device needs to be zeroed before and after the frequency of the device is changed. "
    u"Ensure that there are two blank measurements inserted between two different frequencies.";
constexpr char16_t kZeroedAfter[] =
    u"Device needs to be zeroed after the frequency of the device is changed. Ensure that there "
    u"is a blank measurement inserted before the frequency is switched.";
constexpr char16_t kNoSample[] = u"The Protocol must contain at least 1 Sample Measurement.";
constexpr char16_t kUnequalFrequencies[] =
    u"The program sequence is invalid! please make sure that the total number of 'LF' & 'HF' "
    u"measurements are equal and that there are two blank measurements, whenever frequency is "
    u"switched (e.g. from LF to HF)";
constexpr char16_t kFinalBlankWarning[] =
    u"To enable drift correction, a blank measurement will be added at the end of the cycle";

constexpr char16_t kCaptionNote[] = u"NOTE:";
constexpr char16_t kCaptionInvalidCommand[] = u"INVALID COMMAND:";
constexpr char16_t kCaptionInvalidProtocol[] = u"INVALID PROTOCOL:";
constexpr char16_t kCaptionInvalidSequence[] = u"INVALID PROGRAM SEQUENCE!";
constexpr char16_t kCaptionNoFinalBlank[] = u"WARNING: NO FINAL BLANK MEASUREMENT";

bool IsFrequencySample(int64_t code)
{
    return code == CmdSampleLF || code == CmdSampleHF;
}

// Any code but LF gives LF, so callers first make sure that the code is one of the two
// frequencies.
int64_t OtherFrequency(int64_t code)
{
    return code == CmdSampleLF ? CmdSampleHF : CmdSampleLF;
}

void ShowBlankFirstNote(Dialogs& owner)
{
    owner.MessageBox(kBlankFirstNote, kCaptionNote, MB_ICONWARNING, MB_OK);
    // AddCheck and Validate both test this flag, so a note shown by one is not repeated by the
    // other.
    blankNoteShown = true;
}

// Returns the refusal answer of AddCheck and Validate, so a broken rule can show its message and
// leave in one statement.
int Refuse(Dialogs& owner, const char16_t* text, const char16_t* caption)
{
    owner.MessageBox(text, caption, MB_ICONSTOP, MB_OK);
    return 0;
}

} // namespace

bool IsBlankLike(int64_t code)
{
    return code >= 100 && code <= 199;
}

bool IsSampleLike(int64_t code)
{
    // Codes 2 to 99, among them the delay (99), are neither sample-like nor blank-like.
    return (code >= 200 && code <= 299) || code <= 1;
}

// Judges the entry only by what it would follow at the end of the protocol. Rules about the whole
// sequence, such as equal LF and HF counts, are left to Validate.
int AddCheck(Dialogs& owner, const structCommand& entry, const Protocol& protocol, bool driftOn,
             bool fdOn)
{
    const int64_t n = static_cast<int64_t>(protocol.size());
    const int64_t last = protocol.empty() ? 0 : protocol.back().code;

    if (protocol.empty() && IsSampleLike(entry.code) && physicalQuantity == 1 && !blankNoteShown)
        ShowBlankFirstNote(owner);

    if (entry.code == CmdBlank) {
        // Two blanks in a row are allowed with frequency dependence on, because a change of
        // frequency under drift correction needs two between the samples.
        if (fdOn || last != CmdBlank)
            return 1;
        return Refuse(owner, kTwoBlanks, kCaptionInvalidCommand);
    }

    if (IsFrequencySample(entry.code)) {
        const int64_t k = PreviousSampleIndex(protocol, n);
        // Only the nearest sample counts. After LF and then a plain sample, an HF entry is
        // accepted here without any gap.
        if (k < 0 || protocol[static_cast<size_t>(k)].code != OtherFrequency(entry.code))
            return 1;
        // The new entry would get index n, so n - k - 1 entries lie between the two samples. With
        // LF at 0 and two blanks after it, n is 3 and 3 - 0 > 2 accepts; with one blank the
        // distance is 2 and the entry is refused.
        if (driftOn)
            return n - k > 2 ? 1 : Refuse(owner, kZeroedBeforeAndAfter, kCaptionInvalidCommand);
        return n - k > 1 ? 1 : Refuse(owner, kZeroedAfter, kCaptionInvalidCommand);
    }
    return 1;
}

// Walks the entries once and stops at the first broken rule of order; the totals are judged only
// after that. The protocol is changed only at the very end, when the other rules have passed.
int Validate(Dialogs& owner, Protocol& protocol, bool driftOn, bool fdOn)
{
    if (protocol.empty())
        return Refuse(owner, kNoSample, kCaptionInvalidProtocol);

    bool sawBlank = false;
    bool endsWithBlank = false;
    int64_t samples = 0;
    int64_t lfCount = 0;
    int64_t hfCount = 0;
    for (size_t j = 0; j < protocol.size(); ++j) {
        const int64_t c = protocol[j].code;
        if (IsBlankLike(c))
            sawBlank = true;
        if (physicalQuantity == 1 && !sawBlank && IsSampleLike(c) && !blankNoteShown)
            ShowBlankFirstNote(owner);

        // Other codes leave the flag as it was, so a blank followed by a delay still counts as a
        // final blank. Only plain, LF and HF samples are counted.
        if (c == CmdBlank || c == CmdSample || IsFrequencySample(c)) {
            endsWithBlank = c == CmdBlank;
            if (c != CmdBlank)
                ++samples;
        }

        if (c == CmdBlank) {
            if (!fdOn && j > 0 && protocol[j - 1].code == CmdBlank)
                return Refuse(owner, kTwoBlanks, kCaptionInvalidCommand);
        } else if (IsFrequencySample(c)) {
            (c == CmdSampleLF ? lfCount : hfCount)++;
            const int64_t f = PreviousSampleIndex(protocol, static_cast<int64_t>(j));
            // The same spacing rule as in AddCheck, with j in place of n. LF at 1 and HF at 3
            // passes without drift correction (3 < 3 is false) but is refused with it (3 < 4).
            if (f != -1 && protocol[static_cast<size_t>(f)].code == OtherFrequency(c)) {
                const int64_t jj = static_cast<int64_t>(j);
                if (driftOn && jj < f + 3)
                    return Refuse(owner, kZeroedBeforeAndAfter, kCaptionInvalidCommand);
                if (jj < f + 2)
                    return Refuse(owner, kZeroedAfter, kCaptionInvalidCommand);
            }
        }
    }

    // Holds whether or not fdOn is set. A protocol with neither frequency has 0 of both and
    // passes.
    if (lfCount != hfCount)
        return Refuse(owner, kUnequalFrequencies, kCaptionInvalidSequence);
    if (samples == 0)
        return Refuse(owner, kNoSample, kCaptionInvalidProtocol);
    // The two tests of the end complement each other: endsWithBlank looks past trailing delays,
    // while IsBlankLike also accepts codes 101 to 199, which the loop does not count as a final
    // blank.
    if (!driftOn || endsWithBlank || IsBlankLike(protocol.back().code))
        return 1;

    // Drift correction interpolates between blanks, so the cycle must end with one: complete
    // the protocol and refuse once, so the caller shows what was added.
    if (!finalBlankNoteShown) {
        // The flag limits only the message. The blank is appended and 0 returned either way, and
        // the next call finds the completed protocol ending in a blank.
        finalBlankNoteShown = true;
        owner.MessageBox(kFinalBlankWarning, kCaptionNoFinalBlank, MB_ICONWARNING, MB_OK);
    }
    AppendFinalBlank(protocol);
    return 0;
}

bool AppendFinalBlank(Protocol& protocol)
{
    if (protocol.empty())
        return false;
    if (IsBlankLike(protocol.back().code))
        return true;
    // The index is unsigned, so it is tested before it is decreased; the body sees size - 1 down
    // to 0.
    for (size_t i = protocol.size(); i-- > 0;) {
        if (IsBlankLike(protocol[i].code)) {
            // Copying the last blank keeps its code, iterations and measuring time, so the final
            // blank is measured like the one before it.
            const structCommand copy = protocol[i];
            protocol.push_back(copy);
            return true;
        }
    }
    protocol.push_back(structCommand{CmdBlank, 1, 1000.0f, 0});
    return true;
}

int64_t PreviousSampleIndex(const Protocol& protocol, int64_t n)
{
    const int64_t size = static_cast<int64_t>(protocol.size());
    // A position past the end is cut to the size. With n at 0 or below, or an empty protocol, the
    // loop is not entered and the answer is -1.
    for (int64_t i = (n > size ? size : n) - 1; i >= 0; --i) {
        if (IsSampleLike(protocol[static_cast<size_t>(i)].code))
            return i;
    }
    return -1;
}

int64_t PlannedCount(const Protocol& protocol, int64_t cycles)
{
    // Unsigned arithmetic: absurd counts from a file wrap instead of being undefined.
    uint64_t sum = 0;
    for (const structCommand& entry : protocol)
        sum += static_cast<uint64_t>(entry.iterations);
    return static_cast<int64_t>(sum * static_cast<uint64_t>(cycles));
}

int64_t ClampCycles(int64_t cycles)
{
    // A count of 0 is within range and is kept.
    if (cycles < 0)
        return 1;
    if (cycles > 2147483647)
        return 1000;
    return cycles;
}

int64_t DefaultSampleCount(const DefaultProtocolInput& input)
{
    if (!(input.autoDepth && input.depthInterruption))
        return 9999;
    const double steps = (input.maxDepth - input.depthStart) / input.depthIncrement;
    // A zero increment (or values that overflow) gives no count; the wizard refuses such depth
    // values, so fall back to the count used without interruption.
    if (!std::isfinite(steps) || std::fabs(steps) >= 2147483646.0)
        return 9999;
    // A start of 0, a maximum of 10 and an increment of 3 give 3.33 steps, so 3 + 1 = 4 samples,
    // at 0, 3, 6 and 9. The limit tested above keeps the count within 32 bits.
    return static_cast<int64_t>(std::trunc(steps)) + 1;
}

DefaultProtocol DefaultProtocolFor(const DefaultProtocolInput& input)
{
    DefaultProtocol result;
    result.cycles = 1;
    result.protocolMode = input.reportFamily != ReportDriftCheck;
    Protocol& p = result.entries;
    // Takes the period before the iterations, the reverse of their order in structCommand, so that
    // the iterations can default to 1.
    auto add = [&p](int64_t code, float period, int64_t iterations = 1) {
        p.push_back(structCommand{code, iterations, period, 0});
    };
    const bool drift = input.driftCorrection;
    switch (input.reportFamily) {
    case ReportSampleStudy:
        // With drift correction this gives 100, 201, 100, 100, 202, 100, without it 100, 201, 100,
        // 202. These are the gaps between LF and HF that Validate asks for, so a change there must
        // be matched here.
        if (input.fdCalculation) {
            add(CmdBlank, 5000.0f);
            add(CmdSampleLF, 5000.0f);
            add(CmdBlank, 5000.0f);
            if (drift)
                add(CmdBlank, 5000.0f);
            add(CmdSampleHF, 5000.0f);
            if (drift)
                add(CmdBlank, 5000.0f);
        } else {
            // This sequence ends in a blank even without drift correction.
            add(CmdBlank, 5000.0f);
            add(CmdSample, 5000.0f);
            add(CmdBlank, 5000.0f);
        }
        break;
    case ReportLinearStudy:
    case ReportSurfaceStudy:
        add(CmdBlank, 1000.0f);
        // The depths or grid points are iterations of one sample entry, not entries of their own.
        add(CmdSample, 1000.0f, DefaultSampleCount(input));
        if (drift)
            add(CmdBlank, 1000.0f);
        break;
    case ReportDriftCheck: {
        const float period = input.deviceFamily == DevicePryne ? 100.0f : 1000.0f;
        add(CmdBlank, period);
        add(CmdSample, period, 10000);
        if (drift)
            add(CmdBlank, period);
        break;
    }
    default:
        // An unknown family keeps an empty protocol, which Validate refuses for having no sample.
        break;
    }
    return result;
}
