#pragma once
// UTF-8 on the command line and in files the tool writes; UTF-16 inside the program.
#include <string>

// Unpaired surrogates become U+FFFD.
std::string Utf8(const std::u16string& text);
// Malformed sequences become U+FFFD.
std::u16string FromUtf8(const std::string& text);
