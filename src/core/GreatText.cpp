// CGreat text forms.
#include "core/Great.h"

std::u16string CGreat::FormatPlain() const { return {}; }
std::u16string CGreat::FormatFull() const { return {}; }
std::u16string CGreat::FormatScientific(unsigned) const { return {}; }
std::u16string CGreat::FormatEngineering(unsigned) const { return {}; }
std::u16string CGreat::FormatFixedExponent(int64_t, unsigned) const { return {}; }
std::u16string FormatNotation(const CGreat&, int, int64_t, unsigned) { return {}; }
