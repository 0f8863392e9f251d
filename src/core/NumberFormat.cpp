// CNumberFormat: locale number conventions and the number formatter built on them.
#include "core/NumberFormat.h"

#include <climits>
#include <clocale>
#include <cwchar>
#include <locale.h>
#include <vector>

namespace {

// Copies a NUL-terminated multibyte text of the active locale into a UTF-16 buffer.
// False when it cannot be converted or does not fit (the last unit is the terminator).
bool CopyLocaleText(const char* source, char16_t (&target)[CNumberFormat::kTextCapacity])
{
    // Collected here first, so that a failure leaves the target as it was.
    std::u16string wide;
    std::mbstate_t state{};
    const char* p = source;
    const char* end = source + std::char_traits<char>::length(source);
    while (p < end) {
        wchar_t wc = 0;
        // Decodes by the calling thread's locale, so the caller must have the source's locale
        // active.
        const size_t n = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2))
            return false;
        p += n;
        const auto cp = static_cast<uint32_t>(wc);
        // A code point beyond 16 bits becomes a surrogate pair: U+1F600 is stored as D83D DE00.
        if (cp >= 0x10000) {
            wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<char16_t>(cp));
        }
    }
    if (wide.size() >= CNumberFormat::kTextCapacity)
        return false;
    size_t i = 0;
    for (; i < wide.size(); ++i)
        target[i] = wide[i];
    // Clears what a longer earlier text left behind and supplies the terminator at which
    // BufferText stops.
    for (; i < CNumberFormat::kTextCapacity; ++i)
        target[i] = u'\0';
    return true;
}

// The view points into the buffer, so it holds only while the buffer lives and is not rewritten.
std::u16string_view BufferText(const char16_t (&buffer)[CNumberFormat::kTextCapacity])
{
    size_t n = 0;
    while (n < CNumberFormat::kTextCapacity && buffer[n] != u'\0')
        ++n;
    return std::u16string_view(buffer, n);
}

// Group sizes from the decimal mark leftwards; `repeat` says whether the last one repeats.
struct Groups {
    std::vector<unsigned> sizes;
    bool repeat = false;
};

// Each decimal digit of the code, from the left, is one group size: 3 gives groups of 3 repeating,
// 32 gives one of 3 and then repeating 2s, 30 gives a single group of 3, and 0 gives no grouping.
Groups DecodeGrouping(uint32_t code)
{
    Groups g;
    const std::string digits = std::to_string(code);
    for (char c : digits) {
        if (c == '0')
            break; // a 0 ends grouping: no further groups
        g.sizes.push_back(static_cast<unsigned>(c - '0'));
    }
    g.repeat = !g.sizes.empty() && digits.back() != '0';
    return g;
}

// Takes whole-number digits only, without sign or mark. For "1234567" and a repeating 3 the cuts
// are 3 and 6, giving 1,234,567; with 3 then repeating 2s they are 3 and 5, giving 12,34,567.
std::u16string GroupDigits(const std::u16string& digits, const Groups& groups,
                           std::u16string_view separator)
{
    if (groups.sizes.empty() || separator.empty())
        return digits;
    // Cut points counted from the right.
    std::vector<size_t> cuts;
    size_t at = 0;
    size_t index = 0;
    while (true) {
        unsigned size = 0;
        if (index < groups.sizes.size())
            size = groups.sizes[index++];
        else if (groups.repeat)
            size = groups.sizes.back();
        else
            break;
        // Sizes are at least 1, so the position grows each round and the loop ends even when the
        // last group repeats.
        at += size;
        // Equality also stops, or "123" would get a separator before its first digit.
        if (at >= digits.size())
            break;
        cuts.push_back(at);
    }
    std::u16string out;
    out.reserve(digits.size() + cuts.size() * separator.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        const size_t fromRight = digits.size() - i;
        for (size_t cut : cuts)
            if (fromRight == cut) {
                out.append(separator);
                break;
            }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

// Fills the fields from the user's locale. If that cannot be opened, the "C" conventions are
// loaded and the result is still false; only when both fail do the fields stay unchanged.
bool CNumberFormat::LoadFromLocale()
{
    // A private locale object, so that neither the process locale nor other threads change.
    const locale_t user = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    const locale_t c = user ? user : newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c)
        return false;
    // localeconv reads the thread's current locale, so the new one is active until its texts are
    // copied; conv must not be used after the locale is switched back and freed.
    const locale_t previous = uselocale(c);
    const lconv* conv = std::localeconv();
    bool ok = user != nullptr;
    // The copy stands left of && so that it runs even when ok is already false.
    ok = CopyLocaleText(conv->decimal_point, decimalMark) && ok;
    ok = CopyLocaleText(conv->thousands_sep, thousandsSeparator) && ok;
    grouping = GroupingFromPosix(conv->grouping);
    uselocale(previous);
    freelocale(c);
    // POSIX numeric conventions have no source for these.
    fractionDigits = 2;
    leadingZero = 1;
    negativeOrder = 1;
    return ok;
}

// Digits 1 to 9 are strung together and other characters skipped. A closing 0 means that the last
// group repeats and adds nothing, while its absence adds a 0: "3;0" gives 3, "3;2;0" gives 32, "3"
// gives 30 and an empty text gives 0.
uint32_t CNumberFormat::GroupingFromText(std::u16string_view text)
{
    uint32_t code = 0;
    for (char16_t c : text)
        if (c >= u'1' && c <= u'9')
            code = code * 10 + static_cast<uint32_t>(c - u'0');
    if (text.empty() || text.back() != u'0')
        code *= 10;
    return code;
}

// Rewrites the byte sizes as a text for GroupingFromText: "\3" becomes "3;0" and then 3, "\3\2"
// becomes 32. Bytes that simply run out mean the same as a 0 byte, that the last group repeats.
uint32_t CNumberFormat::GroupingFromPosix(std::string_view bytes)
{
    std::vector<unsigned> sizes;
    bool repeat = true;
    for (char b : bytes) {
        const int v = static_cast<unsigned char>(b);
        if (v == 0)
            break; // the previous group repeats
        // After a size of 3 this leaves the text "3" without ";0", hence the code 30: one group
        // and no more.
        if (v >= CHAR_MAX) {
            repeat = false; // no further grouping
            break;
        }
        sizes.push_back(static_cast<unsigned>(v));
    }
    if (sizes.empty())
        return 0;
    // "\3\3" repeats the same group as "\3".
    while (repeat && sizes.size() >= 2 && sizes.back() == sizes[sizes.size() - 2])
        sizes.pop_back();
    std::u16string text;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0)
            text += u';';
        for (char ch : std::to_string(sizes[i]))
            text.push_back(static_cast<char16_t>(ch));
    }
    if (repeat)
        text += u";0";
    return GroupingFromText(text);
}

// Accepts an optional minus, digits and at most one point; ".5" passes, but "+5", "1e3" and "-"
// fail. On failure out is untouched.
bool CNumberFormat::FormatNumber(std::u16string_view plain, std::u16string& out) const
{
    constexpr uint32_t kMostFractionDigits = 64;
    if (negativeOrder > 4 || fractionDigits > kMostFractionDigits)
        return false;

    bool negative = false;
    size_t i = 0;
    if (i < plain.size() && plain[i] == u'-') {
        negative = true;
        ++i;
    }
    std::u16string whole;
    std::u16string fraction;
    bool point = false;
    for (; i < plain.size(); ++i) {
        const char16_t c = plain[i];
        if (c >= u'0' && c <= u'9')
            (point ? fraction : whole).push_back(c);
        else if (c == u'.' && !point)
            point = true;
        else
            return false;
    }
    if (whole.empty() && fraction.empty())
        return false;

    // Round half away from zero on the decimal digits, as the system formatter does.
    bool carry = false;
    if (fraction.size() > fractionDigits) {
        // The first dropped digit alone decides, and the sign is held apart, so with two places
        // 2.345 gives 2.35 and -2.345 gives -2.35.
        carry = fraction[fractionDigits] >= u'5';
        fraction.resize(fractionDigits);
    } else {
        fraction.append(fractionDigits - fraction.size(), u'0');
    }
    // A carry runs left through the nines and on into the whole part: 9.995 with two places
    // becomes "00" and "0", and the 1 inserted in front makes 10.00.
    for (size_t k = fraction.size(); carry && k-- > 0;) {
        if (fraction[k] == u'9') {
            fraction[k] = u'0';
        } else {
            ++fraction[k];
            carry = false;
        }
    }
    for (size_t k = whole.size(); carry && k-- > 0;) {
        if (whole[k] == u'9') {
            whole[k] = u'0';
        } else {
            ++whole[k];
            carry = false;
        }
    }
    if (carry)
        whole.insert(0, 1, u'1');

    // Leading zeros go after rounding and before grouping, so that they take no separators; "000"
    // becomes empty.
    const size_t firstNonZero = whole.find_first_not_of(u'0');
    whole.erase(0, firstNonZero == std::u16string::npos ? whole.size() : firstNonZero);
    // Judged on the rounded digits, so -0.004 with two places counts as zero.
    const bool isZero = whole.empty() && fraction.find_first_not_of(u'0') == std::u16string::npos;
    // Without a leading zero 0.5 is shown as ".50", but a number with no fraction keeps its "0",
    // as nothing else would be left.
    if (whole.empty() && (leadingZero != 0 || fraction.empty()))
        whole = u"0";

    std::u16string number =
        GroupDigits(whole, DecodeGrouping(grouping), BufferText(thousandsSeparator));
    if (!fraction.empty()) {
        number.append(BufferText(decimalMark));
        number.append(fraction);
    }
    // A value that rounds to zero carries no sign.
    if (negative && !isZero) {
        switch (negativeOrder) {
        case 0: number = u"(" + number + u")"; break;
        case 1: number = u"-" + number; break;
        case 2: number = u"- " + number; break;
        case 3: number = number + u"-"; break;
        // Stands for order 4 alone, since larger values were refused at the start.
        default: number = number + u" -"; break;
        }
    }
    out = std::move(number);
    return true;
}

// For display where a text that is no plain number, or a format out of range, should show the
// input unchanged.
std::u16string CNumberFormat::FormatOrPlain(std::u16string_view plain) const
{
    std::u16string out;
    if (FormatNumber(plain, out))
        return out;
    return std::u16string(plain);
}
