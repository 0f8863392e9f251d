/*
 * Checks the command-line parser against a small table of option specs. A parse fills a CliOptions
 * object, and its accessors are then compared with the expected values and positional arguments.
 * One object is parsed several times over to show that a new parse replaces the old result.
 * Failing parses and refused choices are checked by their exact error text.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fields are the long name, the short letter (0 for none), whether a value follows and whether
// the option may be repeated.
const std::vector<CliOptionSpec> kSpecs = {
    {"format", 0, true}, {"output", 'o', true}, {"descending", 0, false}, {"setting", 0, true, true}};

TEST(CliOptions, AcceptedForms)
{
    CliOptions o;
    std::string error;
    // A lone "-" is taken as the value of -o, and after "--" even "--x" is positional.
    ASSERT_TRUE(o.Parse({"a.rpx", "--format", "csv", "-o", "-", "--descending", "--", "--x"},
                        kSpecs, error))
        << error;
    EXPECT_EQ(o.ValueOr("format", ""), "csv");
    EXPECT_EQ(o.ValueOr("output", ""), "-");
    EXPECT_TRUE(o.Has("descending"));
    EXPECT_EQ(o.Positional(), (std::vector<std::string>{"a.rpx", "--x"}));

    // A repeatable option keeps every value in order; a flag given twice counts once.
    ASSERT_TRUE(o.Parse({"--setting=tsv", "--setting", "json", "b", "--format=x"}, kSpecs, error)) << error;
    // ValueOr gives the last of several values, Values gives them all.
    EXPECT_EQ(o.ValueOr("setting", ""), "json");
    EXPECT_EQ(o.Values("setting"), (std::vector<std::string>{"tsv", "json"}));
    EXPECT_EQ(o.ValueOr("format", ""), "x");
    EXPECT_TRUE(o.Values("output").empty());
    EXPECT_FALSE(o.Has("descending")); // nothing kept from the previous parse
    EXPECT_EQ(o.Positional(), std::vector<std::string>{"b"});

    ASSERT_TRUE(o.Parse({"--descending", "--descending"}, kSpecs, error)) << error;
    EXPECT_EQ(o.Values("descending").size(), 1u);
}

TEST(CliOptions, UsageErrors)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--colour"}, "unknown option '--colour'"},
        {{"--colour=red"}, "unknown option '--colour'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--format"}, "option '--format' needs a value"},
        {{"-o"}, "option '-o' needs a value"},
        {{"--descending=yes"}, "option '--descending' takes no value"},
        // A second value of a single option: neither silently wins.
        {{"--format=tsv", "--format=json"}, "option '--format' given twice ('tsv' and 'json')"},
        {{"-o", "a", "--output", "b"}, "option '--output' given twice ('a' and 'b')"},
    };
    // Errors use the long name for a repeat across spellings: "-o a --output b" reports
    // '--output'.
    for (const auto& c : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(o.Parse(c.args, kSpecs, error)) << c.args[0];
        EXPECT_EQ(error, c.error);
    }
}

TEST(CliOptions, Choices)
{
    CliOptions o;
    std::string error, result;
    // An empty argument list parses, so Choice falls back to its default.
    ASSERT_TRUE(o.Parse({}, kSpecs, error));
    EXPECT_TRUE(o.Choice("format", {"text", "csv"}, "text", result, error));
    EXPECT_EQ(result, "text");
    ASSERT_TRUE(o.Parse({"--format", "xml"}, kSpecs, error));
    EXPECT_FALSE(o.Choice("format", {"text", "csv"}, "text", result, error));
    EXPECT_EQ(error, "option '--format' must be one of text|csv, not 'xml'");
}

} // namespace
