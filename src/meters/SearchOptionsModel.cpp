/*
 * Keeps the dialog's ticks, port combo and resulting SearchOptions in step, so a caller can read
 * Options() after a change. Open comes first, because it fills the entries that SelectEntry later
 * indexes.
 */
#include "meters/SearchOptionsModel.h"

#include "core/MeterTexts.h"

const char16_t* const kSearchOptionsNotSetText =
    u"Device search options are not set!. Select 'Meters->Search Options...' from the main menu and make "
    u"sure "
    u"that at least one of 'Include RS232' or USB is selected.";
const char16_t* const kSearchOptionsNotSetCaption = u"WARNING!";

void SearchOptionsModel::Open(const SearchOptions& options, std::vector<std::u16string> portNames)
{
    options_ = options;
    pryneTicked_ = options.rs232Kind == 1;
    entries_.assign(1, u"All ports");
    selected_ = 0;
    for (std::u16string& name : portNames) {
        const size_t dot = name.find(u'.');
        if (dot != std::u16string::npos)
            name.erase(dot);
        entries_.push_back(std::move(name));
        // A limit of 0 is not looked up; if two entries match the limit, the later one stays
        // selected.
        if (options.portLimit != 0 && ParseComNumber(entries_.back()) == options.portLimit)
            selected_ = static_cast<int>(entries_.size()) - 1;
    }
    if (selected_ == 0)
        options_.portLimit = 0; // the remembered port is gone: the combo shows "All ports"
    // Going through the setter makes options with RS232 off also lose the Pryne tick and get
    // rs232Kind 0.
    SetIncludeRs232(options_.searchRs232);
}

void SearchOptionsModel::SetIncludeRs232(bool on)
{
    options_.searchRs232 = on;
    if (!on)
        pryneTicked_ = false;
    options_.rs232Kind = on && pryneTicked_ ? 1 : 0;
}

void SearchOptionsModel::SetPryne(bool pryne)
{
    pryneTicked_ = pryne;
    options_.rs232Kind = pryne ? 1 : 0;
}

void SearchOptionsModel::SelectEntry(int entry)
{
    // An index outside the list, such as -1, leaves the selection and the limit as they were.
    if (entry < 0 || entry >= static_cast<int>(entries_.size()))
        return;
    selected_ = entry;
    options_.portLimit = entry == 0 ? 0 : ParseComNumber(entries_[static_cast<size_t>(entry)]);
}
