/*
 * Turns a cell's number and its format code into the text to show and the kind of value it is.
 * show picks the section of the code that fits the value's sign, has parse take it apart into a
 * Section, and writes a date or time through dateTimeText or a number through digitsShown or
 * generalText. Placeholders are rounded on decimal digits, not on the double. A code outside these
 * forms is not imitated: the cell gets the plain number and the mark OtherFormat, with the code
 * kept beside it.
 */
#include "records/numberformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace records::numberformat {

namespace {

using sheetcells::Shown;

// Widens byte by byte, which is right only for ASCII; a multi-byte UTF-8 character would come out
// as several wrong units.
std::u16string ascii(std::string_view s)
{
    return {s.begin(), s.end()};
}

// The value's 15 significant digits, and where the decimal point goes among them: 87.4 is
// "874000000000000" with the point after 2.
struct Decimal
{
    std::string digits;
    int point = 0;
};

// Drops the sign and needs a finite value, since an infinity is written without the e searched for
// here. 87.4 is written as 8.74000000000000e+01, so the digits are the first one and the 14 after
// the point, and the exponent 1 puts the point after 2.
Decimal decimalOf(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific, 14)
                         .ptr;
    const std::string_view text(buffer, std::size_t(end - buffer));
    const std::size_t e = text.find('e');
    Decimal out;
    out.digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), end, exponent);
    out.point = exponent + 1;
    return out;
}

// Rounded half away from zero to the given decimals, as the digits before and after the point.
std::pair<std::string, std::string> rounded(Decimal d, int decimals)
{
    if (d.digits.find_first_not_of('0') == std::string::npos)
        return {"0", std::string(std::size_t(decimals), '0')};
    // A negative point stands for zeros between the point and the first digit: 0.05 has point -1
    // and becomes 05 followed by zeros, with point 0.
    if (d.point < 0) {
        d.digits.insert(0, std::size_t(-d.point), '0');
        d.point = 0;
    }
    // The number of digits that stay. The one after them decides the rounding, in decimal: 2.675
    // to two places gives 2.68, although the double nearest to it lies slightly below.
    const int keep = d.point + decimals;
    if (std::size_t(keep) < d.digits.size()) {
        const bool up = d.digits[std::size_t(keep)] >= '5';
        d.digits.resize(std::size_t(keep));
        // Carries leftward through nines. 99.95 to one place keeps 999, which turns to 000; at -1
        // a 1 goes in front and the point moves, giving 100.0. With no digit kept, as for 0.5 to
        // no places, the loop starts at -1 and gives 1.
        for (int i = keep - 1; up && i >= -1; --i) {
            if (i == -1) {
                d.digits.insert(d.digits.begin(), '1');
                ++d.point;
                break;
            }
            char &c = d.digits[std::size_t(i)];
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                break;
            }
        }
    }
    // Fills up with zeros where the 15 digits run out, as in a number of more than 15 whole
    // digits.
    d.digits.resize(std::size_t(d.point + decimals), '0');
    std::string whole = d.digits.substr(0, std::size_t(d.point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    return {whole.empty() ? "0" : whole, d.digits.substr(std::size_t(d.point))};
}

// One section of a format code, taken apart.
struct Section
{
    std::u16string prefix;   // text before the first digit placeholder
    std::u16string suffix;   // and after the last
    int integerZeros = 0;    // 0 placeholders before the point
    std::u16string decimals; // the placeholders after it: 0, # or ?
    bool point = false;
    bool grouping = false;
    bool percent = false;
    // Set for General and for @: the number is written by generalText and the placeholders are not
    // used.
    bool general = false;
    bool date = false;
    bool time = false;
    bool seconds = false;
    // A bracketed unit such as [h], whose hours run on past 24.
    bool elapsed = false;
    bool other = false; // scientific, fractions, scaling, text between the digits
};

// The prefix must be given in lowercase; only ASCII letters of the text are folded.
bool startsWithNoCase(std::u16string_view text, std::u16string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c) != lowerPrefix[i])
            return false;
    }
    return true;
}

// Reads one section from left to right. Nothing is refused: what digitsShown cannot follow sets
// other, and show decides what to do with it.
Section parse(std::u16string_view code)
{
    Section s;
    bool digitsSeen = false;
    bool digitsEnded = false;
    bool months = false; // or minutes, in a format with hours or seconds
    // Text before the first placeholder is prefix, text after it suffix. A placeholder that comes
    // after suffix text, as in 000-0000, then sets other, because the text would have to stand
    // between the digits.
    const auto literal = [&](std::u16string_view text) {
        if (!digitsSeen)
            s.prefix += text;
        else {
            s.suffix += text;
            digitsEnded = true;
        }
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (c == u'"') {
            // An unclosed quote takes the rest of the code as text and ends the loop.
            const std::size_t close = code.find(u'"', i + 1);
            literal(code.substr(i + 1, close - i - 1));
            i = close == std::u16string_view::npos ? code.size() : close;
        } else if (c == u'\\' && i + 1 < code.size()) {
            literal(code.substr(++i, 1));
        } else if ((c == u'_' || c == u'*') && i + 1 < code.size()) {
            ++i; // padding and fill, which take room but show nothing of their own
        } else if (c == u'[') {
            const std::size_t close = code.find(u']', i);
            const std::u16string_view inside =
                code.substr(i + 1, close == std::u16string_view::npos ? 0 : close - i - 1);
            // In [$¥-804] the sign is what stands between $ and the hyphen, here ¥; without a
            // hyphen it is all the rest. Brackets such as [Red] add nothing to the text.
            if (inside.starts_with(u'$')) {
                const std::u16string_view sign = inside.substr(1, inside.find(u'-') - 1);
                literal(sign);
            } else if (!inside.empty() &&
                       inside.find_first_not_of(u"hHmMsS") == std::u16string_view::npos) {
                s.time = s.elapsed = true;
                s.seconds = s.seconds || inside.find_first_of(u"sS") != std::u16string_view::npos;
            }
            i = close == std::u16string_view::npos ? code.size() : close;
        } else if (startsWithNoCase(code.substr(i), u"general")) {
            s.general = digitsSeen = true;
            // With the loop's own step this passes the seven letters of general.
            i += 6;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            if (digitsEnded)
                s.other = true;
            digitsSeen = true;
            if (s.point)
                s.decimals += c;
            else if (c == u'0')
                ++s.integerZeros;
        } else if (c == u'.' && !s.point && !s.date && !s.time) {
            s.point = digitsSeen = true;
        } else if (c == u',') {
            // A comma before another placeholder groups thousands, as in #,##0; one straight after
            // the last placeholder scales the number.
            const bool between =
                i + 1 < code.size() &&
                (code[i + 1] == u'0' || code[i + 1] == u'#' || code[i + 1] == u'?');
            if (digitsSeen && between && !s.point)
                s.grouping = true;
            else if (digitsSeen && !digitsEnded)
                s.other = true; // scales by a thousand
            else
                literal(code.substr(i, 1));
        } else if (c == u'%') {
            s.percent = true;
            // The sign stays in its place as text, while the flag makes digitsShown multiply by
            // 100.
            literal(u"%");
        } else if (lower == u'e' && i + 1 < code.size() &&
                   (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            s.other = true;
            ++i;
        } else if (c == u'/' && digitsSeen && !s.date) {
            s.other = true;
        } else if (lower == u'y' || lower == u'd') {
            s.date = true;
        } else if (lower == u'm') {
            // An m alone cannot tell months from minutes; the decision waits until the whole
            // section has been read.
            months = true;
        } else if (lower == u'h' || lower == u's') {
            s.time = true;
            s.seconds = s.seconds || lower == u's';
        } else if (code.substr(i).starts_with(u"AM/PM") ||
                   code.substr(i).starts_with(u"上午/下午")) {
            s.time = true;
            // Both marks are five units long: four here and one by the loop.
            i += 4;
        } else if (c == u'@') {
            s.general = digitsSeen = true;
        } else {
            literal(code.substr(i, 1));
        }
    }
    // With hours or seconds in the section, m means minutes: mm:ss is only a time, mmm alone a
    // date. In yyyy/m/d h:mm the y has already made it a date.
    s.date = s.date || (months && !s.time);
    return s;
}

// The sections of a code, split at semicolons outside quotes and brackets.
std::vector<std::u16string_view> sections(std::u16string_view code)
{
    // The last part is added after the loop, so there is at least one, even for an empty code. The
    // parts are views into code.
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    bool inQuote = false;
    bool inBracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (c == u'\\' && !inQuote)
            ++i;
        else if (c == u'"')
            inQuote = !inQuote;
        else if (!inQuote && c == u'[')
            inBracket = true;
        else if (!inQuote && c == u']')
            inBracket = false;
        else if (!inQuote && !inBracket && c == u';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(code.substr(start));
    return out;
}

// Expects the value without its sign, which show writes itself.
std::u16string digitsShown(const Section &s, double value)
{
    Decimal d = decimalOf(value);
    // Moving the point multiplies by 100 without floating-point error: 0.874 in 0.0% becomes
    // 87.4%.
    if (s.percent)
        d.point += 2;
    auto [whole, fraction] = rounded(d, int(s.decimals.size()));
    // Without a 0 before the point no lone zero is shown: 0.5 in #.00 is .50. With several, the
    // number is padded, so 7 in 000 is 007.
    if (whole == "0" && s.integerZeros == 0)
        whole.clear();
    if (whole.size() < std::size_t(s.integerZeros))
        whole.insert(0, std::size_t(s.integerZeros) - whole.size(), '0');
    // Works from the right, so an insertion leaves the positions still to come unchanged: 1234567
    // becomes 1234,567 and then 1,234,567.
    if (s.grouping)
        for (std::size_t i = whole.size(); i > 3; i -= 3)
            whole.insert(i - 3, ",");
    // Optional places show no trailing zero, and ? places a space in its stead.
    for (std::size_t i = fraction.size(); i-- > 0 && fraction[i] == '0' && s.decimals[i] != u'0';)
        fraction[i] = s.decimals[i] == u'?' ? ' ' : '\0';
    // The NUL marks a dropped place, and the text ends at the first one: 87.4 in 0.0# has the
    // fraction 40, of which 4 remains.
    fraction.erase(fraction.find('\0') == std::string::npos ? fraction.size()
                                                            : fraction.find('\0'));
    std::string text = whole;
    // The point stays even when no decimal does: 87 in 0.# is shown as "87.".
    if (s.point)
        text += "." + fraction;
    return ascii(text);
}

// Days since 1 March of year 0 to a date, after H. Hinnant's civil_from_days.
std::u16string dateText(long days)
{
    // The argument counts from 1 January 1970; this moves the start to 1 March of year 0, so that
    // a leap day is the last day of its year. Day 0 becomes 719468, falls in era 4 as year 369,
    // day 306, and comes out as 1970/1/1.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // Months are counted from March as 0, so 10 and 11 are January and February of the next
    // calendar year.
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[72];
    std::snprintf(buffer, sizeof buffer, "%ld/%ld/%ld", year, month, day);
    return ascii(buffer);
}

// Serial 0 of a workbook that counts from 1904 is serial 1462 of one that counts from 1900.
constexpr long kDays1900To1904 = 1462;
// The serial number of 1 January 10000, the first day a spreadsheet cannot show.
constexpr double kDaysTo10000From1900 = 2958466;
constexpr double kDaysTo10000From1904 = kDaysTo10000From1900 - kDays1900To1904;

// Dates and times in one form whatever the format's own: 2026/3/15, 9:36, 2026/3/15 9:36:00.
std::u16string dateTimeText(const Section &s, double serial, bool date1904)
{
    // The whole part of a serial is the day and the fraction the time: 0.4 is 34560 seconds, or
    // 9:36.
    const double whole = std::floor(serial);
    long seconds = std::lround((serial - whole) * 86400);
    long days = long(whole);
    // A fraction just below 1 can round to a full day, which would show as 24:00; it becomes 0:00
    // of the next day.
    if (seconds == 86400) {
        seconds = 0;
        ++days;
    }
    std::u16string out;
    if (s.date) {
        // 1900 counts a 29 February that never was, as Lotus 1-2-3 did.
        const long fromEpoch = date1904 ? days + kDays1900To1904 : days < 60 ? days + 1 : days;
        out = days == 60 && !date1904 ? u"1900/2/29" : dateText(fromEpoch - 25569);
        if (!s.time)
            return out;
        out += u' ';
    }
    // 1.5 in [h]:mm is 36:00, but in h:mm it is 12:00, the whole day being dropped.
    const long hours = seconds / 3600 + (s.elapsed && !s.date ? days * 24 : 0);
    char buffer[72];
    if (s.seconds)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", hours, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", hours, seconds / 60 % 60);
    return out + ascii(buffer);
}

} // namespace

std::u16string builtinCode(int id)
{
    static const std::map<int, std::u16string_view> kCodes = {
        {0, u"General"},
        {1, u"0"},
        {2, u"0.00"},
        {3, u"#,##0"},
        {4, u"#,##0.00"},
        {5, u"¥#,##0;¥-#,##0"},
        {6, u"¥#,##0;[Red]¥-#,##0"},
        {7, u"¥#,##0.00;¥-#,##0.00"},
        {8, u"¥#,##0.00;[Red]¥-#,##0.00"},
        {9, u"0%"},
        {10, u"0.00%"},
        {11, u"0.00E+00"},
        {12, u"# ?/?"},
        {13, u"# ?\?/??"},
        {14, u"yyyy/m/d"},
        {15, u"d-mmm-yy"},
        {16, u"d-mmm"},
        {17, u"mmm-yy"},
        {18, u"h:mm AM/PM"},
        {19, u"h:mm:ss AM/PM"},
        {20, u"h:mm"},
        {21, u"h:mm:ss"},
        {22, u"yyyy/m/d h:mm"},
        {37, u"#,##0 ;(#,##0)"},
        {38, u"#,##0 ;[Red](#,##0)"},
        {39, u"#,##0.00;(#,##0.00)"},
        {40, u"#,##0.00;[Red](#,##0.00)"},
        {41, u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
        {42, u"_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
        {43, u"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
        {44, u"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)"},
        {45, u"mm:ss"},
        {46, u"[h]:mm:ss"},
        {47, u"mm:ss.0"},
        {48, u"##0.0E+0"},
        {49, u"@"},
    };
    // The Chinese dates and times, 年月日 and 时分秒.
    if ((id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
        return u"yyyy\"年\"m\"月\"d\"日\"";
    if (id >= 32 && id <= 35)
        return u"h\"时\"mm\"分\"ss\"秒\"";
    const auto code = kCodes.find(id);
    return code == kCodes.end() ? std::u16string() : std::u16string(code->second);
}

// Holds both the half-width ¥ and the full-width ￥, which are different characters.
bool hasCurrencySign(std::u16string_view text)
{
    return text.find_first_of(u"$¥￥€£") != std::u16string_view::npos;
}

// At most 15 significant digits without trailing zeros, so the sum of 0.1 and 0.2 reads 0.3. From
// 1e15 on the form is scientific, such as 1e+20.
std::u16string generalText(double value)
{
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return ascii(std::string_view(buffer, std::size_t(written.ptr - buffer)));
}

// Sets the cell's text and shown, and its format only when the number is not shown as the code
// asks.
void show(double value, std::u16string_view code, bool date1904, sheetcells::Cell &cell)
{
    const std::vector<std::u16string_view> parts = sections(code);
    // The second section is for negative numbers, and shows them without a sign of its own;
    // the third for zero.
    std::size_t which = 0;
    // With a single section a negative number uses the first one and gets a minus sign. With #,##0
    // ;(#,##0) the second applies, and -1234 shows as (1,234).
    if (value < 0 && parts.size() > 1)
        which = 1;
    else if (value == 0 && parts.size() > 2)
        which = 2;
    const Section s = parse(parts[which]);
    const bool sign = value < 0 && which == 0;
    const auto notShownAsIs = [&] {
        cell.setText(generalText(value));
        cell.shown = Shown::OtherFormat;
        cell.format = code;
    };
    // No spreadsheet writes an infinity, and it shows a date or time before its first day or
    // past 9999 as ####.
    const double firstDayPast = date1904 ? kDaysTo10000From1904 : kDaysTo10000From1900;
    // Must come before dateTimeText, which converts the serial to a long. Written as a negation,
    // the range test would turn away a NaN too.
    if (!std::isfinite(value) || ((s.date || s.time) && !(value >= 0 && value < firstDayPast)))
        return notShownAsIs();

    // Comes before the test of other: dateTimeText has its own fixed form, so what the code holds
    // between its parts does not matter.
    if (s.date || s.time) {
        cell.setText(dateTimeText(s, value, date1904));
        cell.shown = s.date ? Shown::Date : Shown::Time;
        return;
    }
    if (s.other)
        return notShownAsIs();
    // Takes the absolute value in both cases, as the sign is put in front of the prefix below.
    const std::u16string digits =
        s.general ? generalText(std::fabs(value)) : digitsShown(s, std::fabs(value));
    cell.setText((sign ? u"-" : u"") + s.prefix + digits + s.suffix);
    // A currency sign wins over a percent sign when the section has both.
    cell.shown = hasCurrencySign(s.prefix + s.suffix) ? Shown::Currency
                 : s.percent                          ? Shown::Percentage
                                                      : Shown::Number;
}

} // namespace records::numberformat
