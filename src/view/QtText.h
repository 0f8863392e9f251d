#pragma once
// Texts between the program's UTF-16 strings and Qt: the one pair of helpers every window uses.
#include <QString>

#include <string>
#include <string_view>

inline QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string U(const QString& text)
{
    return text.toStdU16String();
}
