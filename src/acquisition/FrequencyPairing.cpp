// Pairing of low- and high-frequency readings of one sample while they are recorded.
#include "acquisition/AcquisitionEngine.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "runtime/Dialogs.h"

// Names a low- or high-frequency reading and links it with its counterpart in this cycle's
// pendingList; other commands pass through untouched with true. The result is false only when the
// partner choice gives no valid index. The record's measurementId must already be set, because the
// partner stores it as its link.
bool AcquisitionEngine::PairFrequency(CMeasurement& record)
{
    const int64_t command = state_.sequencer.currentCommand;
    if (command != CmdSampleLF && command != CmdSampleHF)
        return true;
    const bool low = command == CmdSampleLF;
    const uint32_t frequency = low ? 1 : 2;
    const uint32_t otherFrequency = low ? 2 : 1;
    const std::u16string suffix = low ? u"(LF)" : u"(HF)";
    const std::u16string otherSuffix = low ? u"(HF)" : u"(LF)";
    record.frequency = frequency;
    // A reading equal to its blank is a zero with an exponent: the value, not the form, counts.
    if (low && record.rawValue.mantissa == 0.0)
        dialogs_.MessageBox(u"Susceptibility at low frequency was zero. The program cannot compute "
                            u"the frequency dependence. Repeat this measurement",
                            u"Warning!", MB_ICONWARNING, MB_OK);

    std::vector<RecordChoice> partners;
    std::vector<std::u16string> sameNames;
    // A partnerId of -1 marks a reading as still unpaired. Open readings of the other frequency
    // become candidates; those of the same frequency give their bare names, so "A(LF)" is kept as
    // "A" for the duplicate test, and a name without the suffix is kept whole.
    for (const CMeasurement& m : state_.pendingList) {
        if (m.partnerId != -1)
            continue;
        if (m.frequency == otherFrequency)
            partners.push_back(RecordChoice{m.measurementId, m.sampleId});
        else if (m.frequency == frequency)
            sameNames.push_back(m.sampleId.substr(0, m.sampleId.find(suffix)));
    }

    if (partners.empty()) {
        std::u16string name;
        AskTextQuestion(low ? u"Please enter a name for the low frequency measurement."
                            : u"Please enter a name for the high frequency measurement.",
                        name);
        // The clash is raised once: the second answer is taken as typed, since the message lets
        // the user keep the name with OK. The name goes in as the preset text.
        for (const std::u16string& existing : sameNames) {
            if (existing == name) {
                AskTextQuestion(u"The name: \"" + name +
                                    u"\" exists! Enter a different name or click OK to use this name",
                                name);
                break;
            }
        }
        record.sampleId = name + suffix;
        return true;
    }

    RecordSelection selection;
    selection.message =
        low ? u"Please select the High Frequency sample name that is to be paired with the newly "
              u"taken Low Frequency Measurement"
            : u"Please select the Low Frequency sample name that is to be paired with the newly "
              u"taken High Frequency Measurement";
    selection.candidates = partners;
    selection.preselected = 0;
    const int64_t chosen = dialogs_.SelectRecord(selection);
    // A negative or too large index leaves before any name or link is written; only the frequency
    // has been set by then.
    if (chosen < 0 || chosen >= static_cast<int64_t>(partners.size()))
        return false;
    const RecordChoice& partner = partners[static_cast<size_t>(chosen)];
    std::u16string name = partner.name;
    // Searching from the end swaps the closing suffix, so pairing a new LF reading with "A(HF)"
    // names it "A(LF)". A partner name without the suffix is taken over unchanged.
    const size_t at = name.rfind(otherSuffix);
    if (at != std::u16string::npos)
        name.replace(at, otherSuffix.size(), suffix);
    record.sampleId = name;
    record.partnerId = partner.measurementId;
    // The link is written on both sides, which also keeps the partner out of the candidates for
    // later readings.
    for (CMeasurement& m : state_.pendingList)
        if (m.measurementId == partner.measurementId && m.frequency == otherFrequency)
            m.partnerId = record.measurementId;
    return true;
}
