/*
 * Judges the cells of a score sheet one at a time, then the ID and ticket columns as a whole.
 * checkCell sorts its findings into faults and warnings in the Checked it is given, while
 * refuseZeroedIds and refuseDuplicates append faults drawn from the rows already read. The small
 * predicates decide single texts and keep no state; two of them also help the CSV reader find the
 * header row. The tests in checkCell depend on their order, since later ones rely on what earlier
 * ones have ruled out.
 */
#include "records/cellrules.h"

#include "records/sheetreport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

namespace records {

namespace cellrules {

namespace {

using sheetcells::Cell;
using sheetcells::Record;
using sheetcells::Shown;
using sheetcells::toUtf8;
using namespace sheetreport;

// The longest name and score, in UTF-16 units; the numbers have fixed forms of their own.
constexpr std::array<std::size_t, kColumnCount> kMaxLength = {SIZE_MAX, SIZE_MAX, kMaxXingmingUnits,
                                                              kMaxChengjiUnits};

// ASCII digits only: a full-width digit such as ５ fails, so a number written with them is not well
// formed.
bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// True for the empty text as well, so callers test the length or emptiness themselves.
bool allDigits(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

std::optional<char16_t> controlIn(std::u16string_view text)
{
    const auto c = std::find_if(text.begin(), text.end(), isControl);
    return c == text.end() ? std::nullopt : std::optional(*c);
}

// Compares the whole text, so a note that merely contains #N/A is not taken for an error.
bool isExcelError(std::u16string_view text)
{
    static const std::array<std::u16string_view, 10> kErrors = {
        u"#N/A",   u"#VALUE!", u"#REF!",   u"#DIV/0!", u"#NUM!",
        u"#NAME?", u"#NULL!",  u"#SPILL!", u"#CALC!",  u"#GETTING_DATA"};
    if (std::find(kErrors.begin(), kErrors.end(), text) != kErrors.end())
        return true;
    // LibreOffice writes its errors as Err:502 and the like.
    return text.size() == 7 && text.starts_with(u"Err:") && allDigits(text.substr(4));
}

// The size is tested first because id[17] is read last. This is form only; whether the check
// character is the right one is left to idCheckCharacter.
bool wellFormedId(std::u16string_view id)
{
    return id.size() == 18 && allDigits(id.substr(0, 17)) &&
           (isAsciiDigit(id[17]) || id[17] == u'X');
}

bool isGoodScore(std::u16string_view s)
{
    if (s == u"缺考")
        return true;
    // Without a point, find gives npos and the whole text becomes the whole part.
    const std::size_t point = s.find(u'.');
    const std::u16string_view whole = s.substr(0, point);
    if (whole.empty() || whole.size() > 3 || !allDigits(whole) ||
        (whole.size() > 1 && whole[0] == u'0'))
        return false;
    // At most three digits get here, so the value stays within 999 and cannot overflow.
    int value = 0;
    for (const char16_t c : whole)
        value = 10 * value + (c - u'0');
    if (point == std::u16string_view::npos)
        return value <= 100;
    const std::u16string_view decimal = s.substr(point + 1);
    return decimal.size() == 1 && isAsciiDigit(decimal[0]) && (value < 100 || decimal == u"0");
}

// P(X >= k) for X binomial(n, p).
double binomialTail(std::size_t n, std::size_t k, double p)
{
    double tail = 0;
    // Each term goes through logarithms, with lgamma(n + 1) as the log of n!, because the
    // factorials themselves overflow a double from 171! on.
    for (std::size_t i = k; i <= n; ++i) {
        const double logTerm = std::lgamma(double(n) + 1) - std::lgamma(double(i) + 1) -
                               std::lgamma(double(n - i) + 1) + double(i) * std::log(p) +
                               double(n - i) * std::log1p(-p);
        const double term = std::exp(logTerm);
        tail += term;
        // Past the mean the terms only shrink, so once one is too small to change the sum the rest
        // can be dropped. Before the mean a tiny term may still be followed by larger ones, hence
        // the first condition.
        if (double(i) > double(n) * p && term < tail * 1e-17)
            break;
    }
    return tail;
}

} // namespace

// Each cell gets at most one message: the first of these that applies.
void checkCell(std::size_t k, const Cell &cell, Checked &out)
{
    const std::string title = toUtf8(kTitles[k]);
    const std::u16string &text = cell.text;
    // A fault carries line and column, a warning the line only.
    auto fault = [&](const std::string &message) {
        out.faults.push_back({cell.line, cell.column, message});
    };
    auto warn = [&](const std::string &message) { out.warnings.push_back({cell.line, message}); };

    // Comes before the tests of form, so that a failed formula is reported as such and not as a
    // malformed ID or score.
    if (isExcelError(text))
        return fault("the " + title + " cell holds the error value " + toUtf8(text) +
                     " of a formula, not a value: correct the formula, or copy the column and "
                     "paste it back as values" +
                     kSeeErrors);
    // A tab is both a control character and a space; it is reported here, before any test for
    // spaces.
    if (const std::optional<char16_t> c = controlIn(text))
        return fault(title + " " + quoted(text) + " holds the control character U+" + hex(*c, 4) +
                     (c == u'\n' || c == u'\r' ? " (a line break within the cell)" : "") +
                     ", which nobody can see or type: delete it" + kSeeTyping);
    // Goes by the cell's own count, which can differ from text.size(). For IDs and tickets the
    // limit is SIZE_MAX, which no length exceeds.
    if (cell.length > kMaxLength[k])
        return fault("the " + title + " cell is " + std::to_string(cell.length) +
                     " characters long, more than the " + std::to_string(kMaxLength[k]) + " a " +
                     title + " may have: check that the right column was pasted" + kSeeLength);
    // Applies even to an 11-digit ticket, which would fit in 15 digits. After this an ID or ticket
    // cell is known to be text.
    if (cell.shown != Shown::Text && (k == kId || k == kTicket))
        return fault("the " + title + " cell holds the number " + toUtf8(text) +
                     ", and a number cell keeps only 15 digits: format the " + title +
                     " column as text (文本) and enter the numbers again" + kSeeNumbers);
    if (cell.shown == Shown::OtherFormat)
        return fault("the " + title + " cell shows " + quoted(text) + " in the number format " +
                     quoted(cell.format) +
                     ", which the build does not show as the spreadsheet does: format the " +
                     title + " column as 数值 (Number) with the decimal places to show" +
                     kSeeShown);
    // OtherFormat has returned above, so what is neither a date, a time nor a percentage is worded
    // as a currency amount. Only names and scores can still be numbers here.
    if (cell.shown != Shown::Text && cell.shown != Shown::Number) {
        const auto [what, format] = cell.shown == Shown::Date   ? std::pair{"date", "a date"}
                                    : cell.shown == Shown::Time ? std::pair{"time", "a time"}
                                    : cell.shown == Shown::Percentage
                                        ? std::pair{"percentage", "a percentage"}
                                        : std::pair{"amount", "a currency"};
        return fault("the " + title + " cell shows the " + what + " " + quoted(text) +
                     ", a number in " + format + " format: format the " + title +
                     " column as 常规 (General) or 数值 (Number) and enter the values again" +
                     kSeeShown);
    }

    // front and back need at least one character, so an empty cell must not be passed in.
    const bool spaced = isSpace(text.front()) || isSpace(text.back());
    // Asks for both an E and a plus sign: 1.23E+10 matches, E123 does not.
    const bool scientific = text.find_first_of(u"Ee") != std::u16string::npos &&
                            text.find(u'+') != std::u16string::npos;
    if (scientific && (k == kId || k == kTicket))
        return fault(title + " " + quoted(text) +
                     " is a number in scientific notation, with its last digits lost: format the " +
                     title + " column as text (文本) and enter the numbers again" + kSeeNumbers);
    // The general form test would refuse a space or a lowercase x too; they are tested first so
    // that the message can say what to change.
    if (k == kId) {
        if (std::any_of(text.begin(), text.end(), isSpace))
            return fault("身份证号 " + quoted(text) +
                         " holds a space, which candidates do not type: delete it" + kSeeTyping);
        if (text.size() == 18 && allDigits(text.substr(0, 17)) && text[17] == u'x')
            return fault("身份证号 " + quoted(text) +
                         " ends in a lowercase x, but the usage notes tell candidates to type an "
                         "uppercase X: make it X" +
                         kSeeTyping);
        if (!wellFormedId(text))
            return fault("身份证号 " + quoted(text) +
                         " is not 17 digits and a check character (a digit or X)" + kSeeTyping);
        // The form test above guarantees 17 digits to sum and a last character that is a digit or
        // X, so casting it to char loses nothing.
        if (const char expected = idCheckCharacter(std::u16string_view(text).substr(0, 17));
            text[17] != expected)
            return warn("身份证号 " + quoted(text) + " has the check character " + char(text[17]) +
                        ", expected " + expected +
                        ": check it; a candidate finds the row only by typing it as it stands");
        return;
    }
    if (k == kTicket) {
        if (text.size() != 11 || !allDigits(text))
            return fault(
                "准考证号 " + quoted(text) + " is not 11 digits" +
                (std::any_of(text.begin(), text.end(), isSpace) ? " (it holds a space)" : "") +
                kSeeTyping);
        return;
    }
    // Only names and scores reach this. A score with spaces around it gets this warning and not
    // the one about its form.
    if (spaced)
        return warn(title + " " + quoted(text) +
                    " has leading or trailing spaces, which the window shows as they are");
    if (k == kName && text.find_first_of(u"?？\uFFFD") != std::u16string::npos)
        return warn("姓名 " + quoted(text) +
                    " holds a ?, which is what a character set lacking a character saves in its "
                    "place: save the sheet again as CSV UTF-8 or as a workbook" +
                    kSeeSaving);
    if (k == kScore && !isGoodScore(text))
        warn("成绩 " + quoted(text) +
             " is not 缺考 or a score from 0 to 100 with at most one decimal place");
}

// A number cell keeps 15 digits, so an 18-digit ID typed into one ends in 000. A real ID ends
// in 000 about once in 1,100 and then has the right check character; a column with one that
// has a wrong one, or with more of them than chance allows, has been through number cells,
// and every ID in it that ends in 000 has lost its last digits.
void refuseZeroedIds(const std::vector<SheetRow> &rows, std::vector<SheetFault> &faults)
{
    // Filled in row order. The binary search below needs it sorted, so the rows must come with
    // ascending line numbers.
    std::vector<int> zeroed;
    std::size_t wellFormed = 0;
    std::size_t wrongCheck = 0;
    for (const SheetRow &row : rows) {
        // Malformed IDs are left out of both counts, so they do not shift the odds.
        const std::u16string_view id = row.shenfenzheng;
        if (!wellFormedId(id))
            continue;
        ++wellFormed;
        if (!id.ends_with(u"000"))
            continue;
        zeroed.push_back(row.line);
        // The ID ends in 0 here, so its check character is right exactly when the expected one is
        // 0.
        if (idCheckCharacter(id.substr(0, 17)) != '0')
            ++wrongCheck;
    }
    constexpr double kChance = 1e-3;
    constexpr double kImprobable = 1e-6;
    // One wrong check character is enough to refuse. Otherwise the number must be improbable:
    // three such IDs out of three have a chance of 1e-9 and are refused, two out of ten have about
    // 4.5e-5 and are let through.
    if (zeroed.empty() ||
        (wrongCheck == 0 && binomialTail(wellFormed, zeroed.size(), kChance) >= kImprobable))
        return;
    // A single such ID with the right check character has returned above, as its chance is at
    // least 0.001. The singular wording can therefore state that the check character is wrong.
    const std::string count =
        zeroed.size() == 1
            ? "the only ID of this column that does, and its check character is wrong"
            : std::to_string(zeroed.size()) + " IDs of this column end in 000, " +
                  std::to_string(wrongCheck) + " of them with a wrong check character";
    const std::string why = " ends in 000 (" + count +
                            "): the sign of number cells, which keep 15 digits and make the rest "
                            "0. Format the 身份证号 column as text (文本) and enter the IDs again" +
                            kSeeNumbers;
    for (const SheetRow &row : rows)
        if (std::binary_search(zeroed.begin(), zeroed.end(), row.line))
            faults.push_back({row.line, 0, "身份证号 " + quoted(row.shenfenzheng) + why});
}

void refuseDuplicates(const std::vector<SheetRow> &rows, std::vector<SheetFault> &faults)
{
    std::map<std::pair<std::u16string, std::u16string>, int> pairs;
    std::unordered_map<std::u16string, int> ids;
    std::unordered_map<std::u16string, int> tickets;
    for (const SheetRow &row : rows) {
        auto fault = [&](const std::string &message) { faults.push_back({row.line, 0, message}); };
        if (const auto pair = pairs.try_emplace({row.shenfenzheng, row.zhunkaozheng}, row.line);
            !pair.second)
            fault("duplicate (身份证号, 准考证号) pair " + quoted(row.shenfenzheng) + ", " +
                  quoted(row.zhunkaozheng) + ": the same as on line " +
                  std::to_string(pair.first->second) + kSeeLayout);
        else if (const auto id = ids.try_emplace(row.shenfenzheng, row.line); !id.second)
            fault("duplicate 身份证号 " + quoted(row.shenfenzheng) + ": also on line " +
                  std::to_string(id.first->second) + kSeeLayout);
        else if (const auto t = tickets.try_emplace(row.zhunkaozheng, row.line); !t.second)
            fault("duplicate 准考证号 " + quoted(row.zhunkaozheng) + ": also on line " +
                  std::to_string(t.first->second) + kSeeLayout);
    }
}

// The C0 controls, DEL and the C1 controls, and the Unicode line and paragraph separators.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Besides space and tab, the ideographic space U+3000 and the no-break space U+00A0.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0;
}

// The result is a view into the caller's text and must not outlive it; a text of spaces alone
// gives an empty view.
std::u16string_view trimmed(std::u16string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A cell holding only spaces counts as filled, and a record without fields as empty.
bool isEmpty(const Record &record)
{
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const Cell &c) { return c.text.empty(); });
}

// Other columns may stand between the titles, but each title must be the whole of some cell once
// the spaces around it are gone.
bool namesAllTitles(const Record &record)
{
    return std::all_of(kTitles.begin(), kTitles.end(), [&](std::u16string_view title) {
        return std::any_of(record.fields.begin(), record.fields.end(),
                           [&](const Cell &c) { return trimmed(c.text) == title; });
    });
}

} // namespace cellrules

// The weighted sum of the digits, modulo 11, picks the character: seventeen 1s sum to 100, which
// leaves 1 and gives '0'. A shorter text is summed as far as it goes.
char idCheckCharacter(std::u16string_view first17Digits)
{
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char checks[] = "10X98765432";
    int sum = 0;
    for (std::size_t i = 0; i < 17 && i < first17Digits.size(); ++i)
        sum += (first17Digits[i] - u'0') * weights[i];
    // A character below '0' can make the sum negative; adding 11 and reducing again keeps the
    // index within 0 to 10.
    return checks[((sum % 11) + 11) % 11];
}

} // namespace records
