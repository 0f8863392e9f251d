// The frequency-dependent variant of the cycle corrections: low- and high-frequency readings
// of one sample are corrected as a pair and followed by a record of their frequency dependence.
#include "acquisition/Corrections.h"

#include "acquisition/EngineState.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"

namespace
{

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The partner names this reading in return: a deleted partner's id reused by a new reading
// does not make that reading a partner.
std::size_t FindPartner(const std::vector<CMeasurement>& list, std::size_t self)
{
    for (std::size_t j = 0; j < list.size(); ++j)
        if (j != self && list[j].measurementId == list[self].partnerId &&
            list[j].partnerId == list[self].measurementId && IsSampleLike(list[j].protocolCode))
            return j;
    return kNotFound;
}

// Removes a corrected record and adds it again at the end of the store's id order, keeping
// its selection; answers the record as stored under its new id (id -1 when it could not be
// added).
CMeasurement ReAdd(CCorvaneDoc& doc, const CMeasurement& record)
{
    CMeasurementStore& store = doc.store;
    store.RemoveRecord(record.measurementId);
    doc.SetModified(true);
    const int64_t id = store.AddRecord(record);
    CMeasurement stored = EmptyRecord();
    if (!store.Lookup(id, stored))
        return stored;
    if (record.selected) {
        stored.selected = true;
        store.UpdateRecord(stored, id);
    }
    return stored;
}

} // namespace

CMeasurement Corrections::CorrectCycleFd()
{
    // Samples are read from the store by the ids the cycle's list keeps, with the engine's marks
    // (frequency and partner) from the list: a record deleted during the cycle stays deleted.
    std::vector<CMeasurement>& list = state_.pendingList;
    CMeasurement closingBlank = EmptyRecord();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!IsSampleLike(list[i].protocolCode)) {
            closingBlank = list[i];
            continue;
        }
        if (list[i].measurementId == -1 || list[i].partnerId == -1)
            continue;
        const CMeasurement mark = list[i];
        CMeasurement self;
        if (!LiveSample(i, self))
            continue;
        // A partner that is no longer in the cycle (taken in an earlier cycle, or deleted by
        // the user during this one) leaves its copy empty: no drift, and the FD record says
        // that the pair has no match.
        std::size_t p = FindPartner(list, i);
        CMeasurement partner = EmptyRecord();
        if (p != kNotFound && !LiveSample(p, partner)) {
            partner = EmptyRecord();
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
            if (p < i)
                --i;
            p = kNotFound;
        }
        CGreat selfDrift(0);
        CGreat partnerDrift(0);
        bool blanksFound = false;
        if (p != kNotFound) {
            if (doc_.driftCorrection) {
                const BlankPair partnerBlanks = FindBlanks(list, p);
                partnerDrift = DriftAt(partnerBlanks.previous, partnerBlanks.next, self);
                blanksFound = partnerBlanks.BothFound();
                const BlankPair selfBlanks = FindBlanks(list, i);
                selfDrift = DriftAt(selfBlanks.previous, selfBlanks.next, self);
            }
            // Each pair is handled once, with or without drift correction: handling the
            // partner again would write the pair twice and add a second FD record.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
            if (p < i)
                --i;
        }
        if (doc_.driftCorrection && state_.driftWarningsEnabled && !blanksFound)
            ShowMissingBlankError();

        const bool selfIsHf = mark.frequency == 2;
        CMeasurement lf = selfIsHf ? partner : self;
        CMeasurement hf = selfIsHf ? self : partner;
        const CGreat& lfDrift = selfIsHf ? partnerDrift : selfDrift;
        const CGreat& hfDrift = selfIsHf ? selfDrift : partnerDrift;
        lf.SetCorrectionOffset(CGreat(lfDrift).Add(doc_.containerSusceptibility));
        hf.SetCorrectionOffset(CGreat(hfDrift).Add(doc_.containerSusceptibility));
        // Only a record that exists is asked about: an empty copy is never written back.
        if (lf.measurementId != -1)
            ApplySpecific(lf);
        if (hf.measurementId != -1)
            ApplySpecific(hf);

        // High frequency first: both records get new ids at the end of the store.
        CMeasurementStore& store = doc_.store;
        if (hf.measurementId != -1)
            hf = ReAdd(doc_, hf);
        if (lf.measurementId != -1) {
            lf.partnerId = hf.measurementId;
            lf = ReAdd(doc_, lf);
            hf.partnerId = lf.measurementId;
            if (store.ReplaceRecord(1000, hf, hf.measurementId) == 0) {
                doc_.SetModified(true);
                store.Lookup(hf.measurementId, hf);
            }
        }
        store.AddRecord(FdRecord(lf, hf));
        doc_.SetModified(true);
        // The cycle's entry follows the record to its new id.
        list[i] = selfIsHf ? hf : lf;
        list[i].frequency = mark.frequency;
        list[i].protocolCode = mark.protocolCode;
    }
    return closingBlank;
}
