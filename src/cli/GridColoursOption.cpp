/*
 * Splits the option text at its first comma and looks both halves up in kGraphColours, writing the
 * results only when both are known.
 */
#include "cli/GridColoursOption.h"

#include <cctype>
#include <optional>

#include "core/Vocabulary.h"

namespace
{

std::optional<uint32_t> ColourNamed(const std::string& name)
{
    for (const GraphColour& colour : kGraphColours) {
        const std::u16string known = colour.name;
        // Equal lengths are needed before the loop may index known by positions of name.
        if (known.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same =
                std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<int>(known[i]));
        if (same)
            return colour.rgb;
    }
    return std::nullopt;
}

} // namespace

bool ParseGridColours(const std::string& text, uint32_t& lowest, uint32_t& highest)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // Spaces are not trimmed: "Red, Blue" fails because " Blue" has five characters.
    const auto low = ColourNamed(text.substr(0, comma));
    const auto high = ColourNamed(text.substr(comma + 1));
    if (!low || !high)
        return false;
    lowest = *low;
    highest = *high;
    return true;
}
