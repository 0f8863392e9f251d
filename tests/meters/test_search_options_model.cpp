// The search options dialog's rules: what is ticked and enabled, and the port limit.
#include "meters/SearchOptionsModel.h"

#include <gtest/gtest.h>

namespace
{

// Drives the dialog's model directly: a test opens it with options and port names, changes a
// choice, then reads back the options and what is enabled. Selections are positions in the entry
// list, where "All ports" takes 0 and the given ports follow from 1, while portLimit holds a port
// number, with 0 for no limit.
const std::vector<std::u16string> kPorts = {u"COM1...", u"COM3...", u"COM12..."};

TEST(SearchOptionsModel, PortEntriesAreCutAtTheirFirstDotAndGiveTheirNumber)
{
    SearchOptionsModel model;
    model.Open(SearchOptions{}, kPorts);
    const std::vector<std::u16string> expected = {u"All ports", u"COM1", u"COM3", u"COM12"};
    EXPECT_EQ(model.Entries(), expected);
    EXPECT_EQ(model.SelectedEntry(), 0);
    EXPECT_FALSE(model.SettingsEnabled()) << "no single port selected";
    model.SelectEntry(3);
    // Entry 3 is COM12, so the limit comes from the number in the text, not from the position.
    EXPECT_EQ(model.Options().portLimit, 12);
    EXPECT_TRUE(model.SettingsEnabled());
    model.SelectEntry(0);
    EXPECT_EQ(model.Options().portLimit, 0);
}

TEST(SearchOptionsModel, OpeningSelectsTheRememberedPort)
{
    SearchOptions options;
    options.portLimit = 3;
    options.rs232Kind = 1;
    SearchOptionsModel model;
    model.Open(options, kPorts);
    // Port 3 is matched by number: COM3 stands at position 2, behind "All ports" and COM1.
    EXPECT_EQ(model.SelectedEntry(), 2);
    EXPECT_TRUE(model.PryneTicked());
    EXPECT_EQ(model.Options().rs232Kind, 1);

    options.portLimit = 7; // no longer there
    model.Open(options, kPorts);
    EXPECT_EQ(model.SelectedEntry(), 0);
    EXPECT_EQ(model.Options().portLimit, 0) << "what the combo shows is what OK keeps";
}

TEST(SearchOptionsModel, UntickingRs232ForcesOzzelAndDisablesThePortChoice)
{
    SearchOptions options;
    options.rs232Kind = 1;
    // Without a single port the settings would be disabled from the start, and the check after
    // unticking would prove nothing.
    options.portLimit = 1;
    SearchOptionsModel model;
    model.Open(options, kPorts);
    EXPECT_TRUE(model.Rs232ControlsEnabled());
    EXPECT_TRUE(model.SettingsEnabled());
    model.SetIncludeRs232(false);
    EXPECT_FALSE(model.Options().searchRs232);
    EXPECT_EQ(model.Options().rs232Kind, 0);
    EXPECT_FALSE(model.PryneTicked());
    EXPECT_FALSE(model.Rs232ControlsEnabled());
    EXPECT_FALSE(model.SettingsEnabled());
    model.SetIncludeRs232(true);
    EXPECT_EQ(model.Options().rs232Kind, 0) << "the Ozzel radio stays ticked";
    model.SetPryne(true);
    EXPECT_EQ(model.Options().rs232Kind, 1);
    model.SetIncludeUsb(false);
    EXPECT_FALSE(model.Options().searchUsb);
}

} // namespace
