/*
 * Refuses a report whose quantity differs from the current one during a run, and numbers report
 * titles.
 */
#include "setup/model/NewReportRules.h"

bool QuantityRefused(int64_t wanted, int64_t current, bool anyRunActive)
{
    return anyRunActive && wanted != current;
}

std::u16string NewReportTitle(int number)
{
    const std::string digits = std::to_string(number);
    return u"New Report " + std::u16string(digits.begin(), digits.end());
}
