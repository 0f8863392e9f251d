#pragma once
// --grid-colours LOW,HIGH of "report new": the grid map's lowest and highest colours by the
// names the graph settings offer (Black, White, Red, Yellow, Green, Blue; any letter case).
#include <cstdint>
#include <string>

// Answers false, leaving both unchanged, unless the text is two such names.
bool ParseGridColours(const std::string& text, uint32_t& lowest, uint32_t& highest);
