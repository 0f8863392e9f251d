#pragma once
// Rules of making a new report that do not belong to a page.
#include <cstdint>
#include <string>

// The physical quantity is program-wide: while any run is active, a report of the other
// quantity is refused.
bool QuantityRefused(int64_t wanted, int64_t current, bool anyRunActive);
inline constexpr char16_t kQuantityRefusedCaption[] = u"PHYSICAL QUANTITY ERROR:";
inline constexpr char16_t kQuantityRefusedText[] =
    u"A measurement of the other physical quantity is running. Stop it before creating a report "
    u"of this quantity.";

// "New Report 1", "New Report 2", ...
std::u16string NewReportTitle(int number);
