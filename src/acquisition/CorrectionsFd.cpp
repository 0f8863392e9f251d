// The frequency-dependent variant of the cycle corrections: low- and high-frequency readings
// of one sample are corrected as a pair and followed by a record of their frequency dependence.
#include "acquisition/Corrections.h"

#include "acquisition/EngineState.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"

namespace
{

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

std::size_t FindPartner(const std::vector<CMeasurement>& list, std::size_t self)
{
    for (std::size_t j = 0; j < list.size(); ++j)
        if (j != self && list[j].measurementId == list[self].partnerId && IsSampleLike(list[j].protocolCode))
            return j;
    return kNotFound;
}

} // namespace

CMeasurement Corrections::CorrectCycleFd()
{
    std::vector<CMeasurement>& list = state_.pendingList;
    CMeasurement closingBlank = EmptyRecord();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!IsSampleLike(list[i].protocolCode)) {
            closingBlank = list[i];
            continue;
        }
        if (list[i].measurementId == -1 || list[i].partnerId == -1)
            continue;
        const CMeasurement self = list[i];
        const std::size_t p = FindPartner(list, i);
        // A partner taken in an earlier cycle is no longer here: its copy stays empty.
        const CMeasurement partner = p == kNotFound ? EmptyRecord() : list[p];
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

        const bool selfIsHf = self.frequency == 2;
        CMeasurement lf = selfIsHf ? partner : self;
        CMeasurement hf = selfIsHf ? self : partner;
        const CGreat& lfDrift = selfIsHf ? partnerDrift : selfDrift;
        const CGreat& hfDrift = selfIsHf ? selfDrift : partnerDrift;
        lf.SetCorrectionOffset(CGreat(lfDrift).Add(doc_.containerSusceptibility));
        hf.SetCorrectionOffset(CGreat(hfDrift).Add(doc_.containerSusceptibility));
        ApplySpecific(lf);
        ApplySpecific(hf);

        // High frequency first: both records get new ids at the end of the store.
        CMeasurementStore& store = doc_.store;
        if (hf.measurementId != -1) {
            store.RemoveRecord(hf.measurementId);
            doc_.SetModified(true);
            const int64_t id = store.AddRecord(hf);
            doc_.SetModified(true);
            if (!store.Lookup(id, hf))
                hf.measurementId = -1;
        }
        if (lf.measurementId != -1) {
            lf.partnerId = hf.measurementId;
            store.RemoveRecord(lf.measurementId);
            doc_.SetModified(true);
            const int64_t id = store.AddRecord(lf);
            doc_.SetModified(true);
            if (!store.Lookup(id, lf))
                lf.measurementId = -1;
            hf.partnerId = lf.measurementId;
            if (store.ReplaceRecord(1000, hf, hf.measurementId) == 0) {
                doc_.SetModified(true);
                store.Lookup(hf.measurementId, hf);
            }
        }
        store.AddRecord(FdRecord(lf, hf));
        doc_.SetModified(true);
        // The cycle's copy follows the record to its new id.
        list[i] = selfIsHf ? hf : lf;
    }
    return closingBlank;
}
