#pragma once
// The search options dialog without a screen: which boxes and radios are ticked, which
// controls are enabled, the port list as the combo shows it and the port limit it gives.
#include "meters/SwitchBoard.h"

#include <string>
#include <vector>

class SearchOptionsModel
{
public:
    // Opening: the options as the switchboard has them and the names of the existing ports
    // ("COM3..."); the entry of the port limit is selected ("All ports" when it is not listed).
    void Open(const SearchOptions& options, std::vector<std::u16string> portNames);

    void SetIncludeUsb(bool on) { options_.searchUsb = on; }
    // Unticking RS232 forces the Ozzel value (and radio).
    void SetIncludeRs232(bool on);
    void SetPryne(bool pryne);
    // Selects a combo entry (0 = "All ports").
    void SelectEntry(int entry);

    // "All ports" and every port name cut at its first ".".
    const std::vector<std::u16string>& Entries() const { return entries_; }
    int SelectedEntry() const { return selected_; }
    const SearchOptions& Options() const { return options_; }
    bool PryneTicked() const { return pryneTicked_; }

    // The radios, the port combo and its label.
    bool Rs232ControlsEnabled() const { return options_.searchRs232; }
    // "Settings": RS232 included and one port selected.
    bool SettingsEnabled() const { return options_.searchRs232 && selected_ > 0; }

private:
    SearchOptions options_;
    bool pryneTicked_ = false;
    std::vector<std::u16string> entries_;
    int selected_ = 0;
};

// "Find Meters" with both searches off.
extern const char16_t* const kSearchOptionsNotSetText;
extern const char16_t* const kSearchOptionsNotSetCaption;
