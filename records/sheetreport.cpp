/*
 * Formats the pieces that score-sheet messages are built from: cell texts, runs of line or column
 * numbers, column names and sizes. Numbers are first gathered into ranges with addToRanges, in
 * increasing order, and then printed through listOf, which takes a function that names one number.
 * Column indexes count from 0 here and are shown as letters or counting from 1.
 */
#include "records/sheetreport.h"

#include "records/cellrules.h"
#include "records/sheetcells.h"

#include <cstdio>
#include <functional>

namespace records::sheetreport {

namespace {

// At most eight ranges are written out; the rest are summed as numbers, not as ranges, so a ninth
// range of 20 to 24 ends the list with "and 5 more". A run of two is written "3, 4" and a longer
// one "3 to 5".
std::string listOf(const Ranges &ranges, const std::function<std::string(int)> &name)
{
    constexpr std::size_t kRangesShown = 8;
    std::string out;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [first, last] = ranges[i];
        if (i == kRangesShown) {
            out += " and " +
                   std::to_string(
                       rangeCount(Ranges(ranges.begin() + std::ptrdiff_t(i), ranges.end()))) +
                   " more";
            break;
        }
        out += (i > 0 ? ", " : "") + name(first);
        if (last > first)
            out += (last == first + 1 ? ", " : " to ") + name(last);
    }
    return out;
}

} // namespace

// Highest digit first, padded with zeros: 0x41 with 4 digits gives "0041". Digits above the
// requested count are dropped.
std::string hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
    return out;
}

std::string quoted(std::u16string_view text)
{
    constexpr std::size_t kShown = 40;
    std::u16string shown;
    std::size_t i = 0;
    // The limit counts units of the input, so a control character counts once although it is shown
    // as six characters.
    for (; i < text.size() && i < kShown; ++i) {
        if (cellrules::isControl(text[i]))
            shown += sheetcells::fromUtf8("\\u" + hex(text[i], 4));
        else
            shown += text[i];
    }
    // The cut may fall between the halves of a surrogate pair; the lone first half is removed
    // because toUtf8 needs valid UTF-16.
    if (i < text.size() && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)
        shown.pop_back();
    std::string out = "\"" + sheetcells::toUtf8(shown) + "\"";
    if (i < text.size())
        out.insert(out.size() - 1, "…");
    return out;
}

// Only the last range is looked at: 5, 6, 9 gives 5 to 6 and 9. A repeated number would start a
// range of its own and be counted twice.
void addToRanges(Ranges &ranges, int number)
{
    if (!ranges.empty() && ranges.back().second + 1 == number)
        ranges.back().second = number;
    else
        ranges.emplace_back(number, number);
}

std::size_t rangeCount(const Ranges &ranges)
{
    std::size_t count = 0;
    for (const auto &[first, last] : ranges)
        count += std::size_t(last - first) + 1;
    return count;
}

std::string lineList(const Ranges &lines)
{
    return listOf(lines, [](int line) { return std::to_string(line); });
}

std::string columnLetters(std::size_t index)
{
    std::string letters;
    // The letters have no zero digit, hence the n - 1 in each step: index 27 starts at n = 28,
    // giving B, then n = 1, giving A, so "AB".
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

std::string columnName(std::size_t index)
{
    return "column " + columnLetters(index) + " (" + std::to_string(index + 1) + ")";
}

std::string columnList(const Ranges &indexes)
{
    // Both lists come from the same ranges, so they are shortened at the same place.
    return listOf(indexes, [](int i) { return columnLetters(std::size_t(i)); }) + " (" +
           listOf(indexes, [](int i) { return std::to_string(i + 1); }) + ")";
}

std::string mebibytes(std::size_t bytes)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f MiB", double(bytes) / (1u << 20));
    return buffer;
}

} // namespace records::sheetreport
