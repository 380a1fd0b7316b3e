#include "records/scoresheet.h"

#include "records/sheetcells.h"
#include "records/workbook.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace records {

SheetError::SheetError(int line, int column, const std::string &message)
    : SheetError(std::vector<SheetFault>{{line, column, message}})
{}

SheetError::SheetError(std::vector<SheetFault> faults)
    : std::runtime_error(faults.at(0).message), m_faults(std::move(faults))
{}

namespace sheetcells {

namespace {

struct Converted
{
    std::string bytes;     // the output up to the first fault
    std::size_t stoppedAt; // offset of the first input byte not converted
};

Converted convert(std::string_view in, const char *from, const char *to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw SheetError(1, 0, std::string("this system's iconv cannot convert from ") + from);
    Converted out;
    char *inPtr = const_cast<char *>(in.data());
    std::size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.bytes.append(buffer, std::size_t(outPtr - buffer));
        if (result == std::size_t(-1) && errno != E2BIG)
            break;
    }
    iconv_close(cd);
    out.stoppedAt = in.size() - inLeft;
    return out;
}

std::u16string fromLittleEndian(std::string_view bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return text;
}

std::string toLittleEndian(std::u16string_view text)
{
    std::string bytes;
    bytes.reserve(2 * text.size());
    for (const char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

} // namespace

std::string toUtf8(std::u16string_view text)
{
    return convert(toLittleEndian(text), "UTF-16LE", "UTF-8").bytes;
}

std::u16string fromUtf8(std::string_view text)
{
    return fromLittleEndian(convert(text, "UTF-8", "UTF-16LE").bytes);
}

} // namespace sheetcells

namespace {

using sheetcells::Cell;
using sheetcells::Record;
using sheetcells::toUtf8;

constexpr std::size_t kColumnCount = 4;

// Order of the fields in SheetRow; the header may name them in any order.
const std::array<std::u16string_view, kColumnCount> kTitles = {u"身份证号", u"准考证号", u"姓名",
                                                               u"成绩"};
constexpr std::size_t kId = 0;
constexpr std::size_t kTicket = 1;
constexpr std::size_t kName = 2;
constexpr std::size_t kScore = 3;

// The longest name and score, in UTF-16 units; the numbers have fixed forms of their own.
constexpr std::array<std::size_t, kColumnCount> kMaxLength = {SIZE_MAX, SIZE_MAX, 64, 16};

// The README's sections that explain each kind of refusal.
const std::string kSeeNumbers =
    "; see \"IDs and tickets that Excel turned into numbers\" in the README";
const std::string kSeeTyping = "; see \"Values a candidate cannot type\" in the README";
const std::string kSeeErrors = "; see \"Excel error values\" in the README";
const std::string kSeeLength = "; see \"Cells that are too long\" in the README";
const std::string kSeeLayout = "; see \"The layout of the sheet\" in the README";
const std::string kSeeSaving = "; see \"Saving the sheet\" in the README";

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool allDigits(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), isAsciiDigit);
}

std::string hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
    return out;
}

// A cell's text for a message: control characters spelt out, and a long text cut short.
std::string quoted(std::u16string_view text)
{
    constexpr std::size_t kShown = 40;
    std::u16string shown;
    std::size_t i = 0;
    for (; i < text.size() && i < kShown; ++i) {
        if (isControl(text[i]))
            shown += sheetcells::fromUtf8("\\u" + hex(text[i], 4));
        else
            shown += text[i];
    }
    if (i < text.size() && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)
        shown.pop_back();
    std::string out = "\"" + toUtf8(shown) + "\"";
    if (i < text.size())
        out.insert(out.size() - 1, "…");
    return out;
}

std::u16string_view trimmed(std::u16string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

struct Position
{
    int line = 1;
    int column = 1;
};

// Where the character after text stands, counting lines as the parser does (a lone CR ends
// one too) and columns in characters.
Position positionAfter(std::u16string_view text)
{
    Position at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
            ++at.line;
            at.column = 1;
        } else if (!(c >= 0xDC00 && c <= 0xDFFF)) {
            ++at.column;
        }
    }
    return at;
}

// RFC 4180 records; a line end is CRLF, LF or a lone CR.
class CsvParser
{
public:
    CsvParser(std::u16string_view text, char16_t separator) : m_text(text), m_separator(separator)
    {}

    std::optional<Record> next()
    {
        if (m_i >= m_text.size())
            return std::nullopt;
        Record record;
        record.line = m_at.line;
        for (;;) {
            record.fields.push_back(field());
            record.fields.back().index = record.fields.size() - 1;
            if (m_i >= m_text.size())
                break;
            const char16_t c = m_text[m_i];
            advance();
            if (c == m_separator)
                continue;
            if (c == u'\r' && m_i < m_text.size() && m_text[m_i] == u'\n')
                advance();
            break;
        }
        return record;
    }

private:
    Cell field()
    {
        Cell f;
        f.line = m_at.line;
        f.column = m_at.column;
        if (m_i < m_text.size() && m_text[m_i] == u'"') {
            advance();
            for (;;) {
                if (m_i >= m_text.size())
                    throw SheetError(f.line, f.column,
                                     "a quoted field is never closed: the quote opened here has "
                                     "no closing quote before the end of the file");
                const char16_t c = m_text[m_i];
                advance();
                if (c != u'"') {
                    f.text += c;
                } else if (m_i < m_text.size() && m_text[m_i] == u'"') {
                    f.text += u'"';
                    advance();
                } else {
                    break;
                }
            }
            if (m_i < m_text.size() && !isDelimiter(m_text[m_i]))
                throw SheetError(m_at.line, m_at.column, "text after the closing quote of a field");
            return f;
        }
        while (m_i < m_text.size() && !isDelimiter(m_text[m_i])) {
            if (m_text[m_i] == u'"')
                throw SheetError(m_at.line, m_at.column,
                                 "a quote inside an unquoted field: quote the whole field and "
                                 "double the quote");
            f.text += m_text[m_i];
            advance();
        }
        return f;
    }

    bool isDelimiter(char16_t c) const { return c == m_separator || c == u'\r' || c == u'\n'; }

    void advance()
    {
        const char16_t c = m_text[m_i++];
        const bool crlf = c == u'\r' && m_i < m_text.size() && m_text[m_i] == u'\n';
        if ((c == u'\n' || c == u'\r') && !crlf) {
            ++m_at.line;
            m_at.column = 1;
        } else if (!(c >= 0xDC00 && c <= 0xDFFF && m_i >= 2 && m_text[m_i - 2] >= 0xD800 &&
                     m_text[m_i - 2] <= 0xDBFF)) {
            ++m_at.column;
        }
    }

    std::u16string_view m_text;
    char16_t m_separator;
    std::size_t m_i = 0;
    Position m_at;
};

bool isEmpty(const Record &record)
{
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const Cell &c) { return c.text.empty(); });
}

bool namesAllTitles(const Record &record)
{
    return std::all_of(kTitles.begin(), kTitles.end(), [&](std::u16string_view title) {
        return std::any_of(record.fields.begin(), record.fields.end(),
                           [&](const Cell &c) { return trimmed(c.text) == title; });
    });
}

// A header row with a banner above it is still easy to tell, so look a few rows down.
constexpr int kRowsSearchedForHeader = 10;

// The separator with which one of the first rows names the four titles.
std::optional<char16_t> separatorOf(std::u16string_view text)
{
    for (const char16_t separator : {u',', u'\t', u';'}) {
        CsvParser parser(text, separator);
        try {
            for (int n = 0; n < kRowsSearchedForHeader;) {
                const std::optional<Record> record = parser.next();
                if (!record)
                    break;
                if (namesAllTitles(*record))
                    return separator;
                n += isEmpty(*record) ? 0 : 1;
            }
        } catch (const SheetError &) {
        }
    }
    return std::nullopt;
}

const std::string kResave =
    "save the sheet again as \"CSV UTF-8 (逗号分隔)(*.csv)\", or build from "
    "the workbook (.xlsx) itself";

[[noreturn]] void undecodable(std::u16string_view decoded, std::string_view bytes,
                              std::size_t stoppedAt, const std::string &what)
{
    const Position at = positionAfter(decoded);
    throw SheetError(at.line, at.column,
                     what + " (byte 0x" + hex(std::uint8_t(bytes[stoppedAt]), 2) + ")" +
                         kSeeSaving);
}

struct Decoded
{
    std::u16string text;
    std::optional<std::string> note;
};

// The byte-order mark decides; without one, UTF-8, or GB18030 when the header reads as the four
// titles in it (what Excel's plain "CSV" writes on Chinese Windows).
Decoded decode(std::string_view bytes)
{
    using sheetcells::convert;
    using sheetcells::fromLittleEndian;
    for (const auto &[bom, encoding] :
         {std::pair{"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}}) {
        if (!bytes.starts_with(bom))
            continue;
        const std::string_view body = bytes.substr(2);
        const auto utf16 = convert(body, encoding, "UTF-16LE");
        const std::u16string text = fromLittleEndian(utf16.bytes);
        if (utf16.stoppedAt < body.size())
            undecodable(text, body, utf16.stoppedAt,
                        std::string("the file starts as ") + encoding +
                            " (Unicode text) but is not valid " + encoding + " here: " + kResave);
        return {text, std::nullopt};
    }
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const auto utf8 = convert(body, "UTF-8", "UTF-16LE");
    std::u16string text = fromLittleEndian(utf8.bytes);
    if (utf8.stoppedAt == body.size())
        return {text, std::nullopt};
    if (!bom) {
        const auto gb = convert(body, "GB18030", "UTF-16LE");
        std::u16string gbText = fromLittleEndian(gb.bytes);
        if (separatorOf(gbText)) {
            if (gb.stoppedAt < body.size())
                undecodable(gbText, body, gb.stoppedAt,
                            "the file is in GB18030 (GBK), the encoding of Excel's plain \"CSV\" "
                            "on Chinese Windows, but is not valid GB18030 here: " +
                                kResave);
            return {std::move(gbText),
                    "read as GB18030 (GBK), the encoding of Excel's plain \"CSV\" on Chinese "
                    "Windows"};
        }
    }
    undecodable(text, body, utf8.stoppedAt, "the file is not valid UTF-8: " + kResave);
}

std::vector<Record> csvRecords(std::string_view bytes, std::vector<SheetWarning> &notes)
{
    Decoded decoded = decode(bytes);
    if (decoded.note)
        notes.push_back({0, *decoded.note});
    CsvParser parser(decoded.text, separatorOf(decoded.text).value_or(u','));
    std::vector<Record> records;
    while (std::optional<Record> record = parser.next())
        records.push_back(std::move(*record));
    return records;
}

// "5, 9, 12 to 14": the lines of one kind of leftover, in one note.
std::string lineList(const std::vector<int> &lines)
{
    constexpr std::size_t kRangesShown = 8;
    std::string out;
    std::size_t ranges = 0;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
            ++j;
        if (ranges == kRangesShown) {
            out += " and " + std::to_string(lines.size() - i) + " more";
            break;
        }
        out += (ranges > 0 ? ", " : "") + std::to_string(lines[i]);
        if (j > i)
            out += (j == i + 1 ? ", " : " to ") + std::to_string(lines[j]);
        ++ranges;
        i = j + 1;
    }
    return out;
}

std::optional<char16_t> controlIn(std::u16string_view text)
{
    const auto c = std::find_if(text.begin(), text.end(), isControl);
    return c == text.end() ? std::nullopt : std::optional(*c);
}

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

bool wellFormedId(std::u16string_view id)
{
    return id.size() == 18 && allDigits(id.substr(0, 17)) &&
           (isAsciiDigit(id[17]) || id[17] == u'X');
}

bool isGoodScore(std::u16string_view s)
{
    if (s == u"缺考")
        return true;
    const std::size_t point = s.find(u'.');
    const std::u16string_view whole = s.substr(0, point);
    if (whole.empty() || whole.size() > 3 || !allDigits(whole) ||
        (whole.size() > 1 && whole[0] == u'0'))
        return false;
    int value = 0;
    for (const char16_t c : whole)
        value = 10 * value + (c - u'0');
    if (point == std::u16string_view::npos)
        return value <= 100;
    const std::u16string_view decimal = s.substr(point + 1);
    return decimal.size() == 1 && isAsciiDigit(decimal[0]) && (value < 100 || decimal == u"0");
}

struct Checked
{
    std::vector<SheetFault> faults;
    std::vector<SheetWarning> warnings;
};

// Each cell gets at most one message: the first of these that applies.
void checkCell(std::size_t k, const Cell &cell, Checked &out)
{
    const std::string title = toUtf8(kTitles[k]);
    const std::u16string &text = cell.text;
    auto fault = [&](const std::string &message) {
        out.faults.push_back({cell.line, cell.column, message});
    };
    auto warn = [&](const std::string &message) { out.warnings.push_back({cell.line, message}); };

    if (isExcelError(text))
        return fault("the " + title + " cell holds the error value " + toUtf8(text) +
                     " of a formula, not a value: correct the formula, or copy the column and "
                     "paste it back as values" +
                     kSeeErrors);
    if (const std::optional<char16_t> c = controlIn(text))
        return fault(title + " " + quoted(text) + " holds the control character U+" + hex(*c, 4) +
                     (c == u'\n' || c == u'\r' ? " (a line break within the cell)" : "") +
                     ", which nobody can see or type: delete it" + kSeeTyping);
    if (text.size() > kMaxLength[k])
        return fault("the " + title + " cell is " + std::to_string(text.size()) +
                     " characters long, more than the " + std::to_string(kMaxLength[k]) + " a " +
                     title + " may have: check that the right column was pasted" + kSeeLength);
    if (cell.number && (k == kId || k == kTicket))
        return fault("the " + title + " cell holds the number " + toUtf8(text) +
                     ", and a number cell keeps only 15 digits: format the " + title +
                     " column as text (文本) and enter the numbers again" + kSeeNumbers);

    const bool spaced = isSpace(text.front()) || isSpace(text.back());
    const bool scientific = text.find_first_of(u"Ee") != std::u16string::npos &&
                            text.find(u'+') != std::u16string::npos;
    if (scientific && (k == kId || k == kTicket))
        return fault(title + " " + quoted(text) +
                     " is a number in scientific notation, with its last digits lost: format the " +
                     title + " column as text (文本) and enter the numbers again" + kSeeNumbers);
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

// P(X >= k) for X binomial(n, p).
double binomialTail(std::size_t n, std::size_t k, double p)
{
    double tail = 0;
    for (std::size_t i = k; i <= n; ++i) {
        const double logTerm = std::lgamma(double(n) + 1) - std::lgamma(double(i) + 1) -
                               std::lgamma(double(n - i) + 1) + double(i) * std::log(p) +
                               double(n - i) * std::log1p(-p);
        const double term = std::exp(logTerm);
        tail += term;
        if (double(i) > double(n) * p && term < tail * 1e-17)
            break;
    }
    return tail;
}

// A number cell keeps 15 digits, so an 18-digit ID typed into one ends in 000. A real ID ends
// in 000 about once in 1,100 and then has the right check character; a column with one that
// has a wrong one, or with more of them than chance allows, has been through number cells,
// and every ID in it that ends in 000 has lost its last digits.
void refuseZeroedIds(const std::vector<SheetRow> &rows, std::vector<SheetFault> &faults)
{
    std::vector<int> zeroed;
    std::size_t wellFormed = 0;
    std::size_t wrongCheck = 0;
    for (const SheetRow &row : rows) {
        const std::u16string_view id = row.shenfenzheng;
        if (!wellFormedId(id))
            continue;
        ++wellFormed;
        if (!id.ends_with(u"000"))
            continue;
        zeroed.push_back(row.line);
        if (idCheckCharacter(id.substr(0, 17)) != '0')
            ++wrongCheck;
    }
    constexpr double kChance = 1e-3;
    constexpr double kImprobable = 1e-6;
    if (zeroed.empty() ||
        (wrongCheck == 0 && binomialTail(wellFormed, zeroed.size(), kChance) >= kImprobable))
        return;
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

const std::string kExactTitles = "身份证号, 准考证号, 姓名 and 成绩";

struct Header
{
    std::map<std::size_t, std::size_t> fieldFor; // a titled column's index: its SheetRow field
    std::size_t width = 0;                       // the header's fields, titled or not
    std::size_t titledWidth = 0;                 // up to the last titled column
};

Header readHeader(const Record &header, std::vector<SheetWarning> &warnings)
{
    Header out;
    out.width = header.fields.empty() ? 0 : header.fields.back().index + 1;
    std::array<bool, kColumnCount> seen{};
    for (const Cell &f : header.fields) {
        const std::u16string_view title = trimmed(f.text);
        if (title.empty())
            continue;
        std::size_t k = 0;
        while (k < kColumnCount && kTitles[k] != title)
            ++k;
        if (k == kColumnCount) {
            if (std::all_of(kTitles.begin(), kTitles.end(), [&](std::u16string_view t) {
                    return title.find(t) != std::u16string_view::npos;
                }))
                throw SheetError(f.line, f.column,
                                 "the header holds the four titles, but not separated by commas, "
                                 "tabs or semicolons: " +
                                     kResave + kSeeSaving);
            throw SheetError(f.line, f.column,
                             "unknown column title " + quoted(f.text) +
                                 "; the header names exactly " + kExactTitles + kSeeLayout);
        }
        if (seen[k])
            throw SheetError(f.line, f.column,
                             "the column title " + quoted(title) + " appears twice" + kSeeLayout);
        if (title.size() != f.text.size())
            warnings.push_back({f.line, "the column title " + quoted(f.text) +
                                            " has spaces around it; read as " + toUtf8(title)});
        seen[k] = true;
        out.fieldFor[f.index] = k;
        out.titledWidth = f.index + 1;
    }
    for (std::size_t k = 0; k < kColumnCount; ++k)
        if (!seen[k])
            throw SheetError(header.line, 0,
                             "the header has no column titled " + toUtf8(kTitles[k]) + kSeeLayout);
    return out;
}

// One record's row, or its faults. Untitled columns it has a cell in go to untitled.
std::optional<SheetRow> readRow(Record &record, const Header &header,
                                std::set<std::size_t> &untitled, Checked &checked)
{
    const std::string fieldCount = "the row has " + std::to_string(record.fields.size()) +
                                   " fields, the header has " + std::to_string(header.width) +
                                   kSeeLayout;
    if (!record.sparse && record.fields.size() < header.titledWidth) {
        checked.faults.push_back({record.line, 0, fieldCount});
        return std::nullopt;
    }
    std::array<Cell *, kColumnCount> cells{};
    for (Cell &f : record.fields) {
        if (const auto titled = header.fieldFor.find(f.index); titled != header.fieldFor.end()) {
            cells[titled->second] = &f;
            continue;
        }
        untitled.insert(f.index);
        if (f.text.empty())
            continue;
        if (!record.sparse && f.index >= header.width)
            checked.faults.push_back({record.line, 0, fieldCount});
        else
            checked.faults.push_back({f.line, f.column,
                                      "column " + std::to_string(f.index + 1) +
                                          " has no title, but holds " + quoted(f.text) +
                                          " here: give it no values, or delete the column" +
                                          kSeeLayout});
        return std::nullopt;
    }

    SheetRow row;
    row.line = record.line;
    const std::array<std::u16string *, kColumnCount> fields = {&row.shenfenzheng, &row.zhunkaozheng,
                                                               &row.xingming, &row.chengji};
    bool complete = true;
    for (const auto &[index, k] : header.fieldFor) {
        Cell *f = cells[k];
        if (!f || f->text.empty()) {
            checked.faults.push_back({f ? f->line : record.line, f ? f->column : int(index + 1),
                                      "the " + toUtf8(kTitles[k]) + " cell is empty" + kSeeLayout});
            complete = false;
            continue;
        }
        checkCell(k, *f, checked);
        *fields[k] = std::move(f->text);
    }
    if (!complete)
        return std::nullopt;
    return row;
}

ScoreSheet readRecords(std::vector<Record> records, std::size_t maxRows,
                       std::vector<SheetWarning> notes)
{
    std::size_t i = 0;
    std::vector<int> emptyLines;
    while (i < records.size() && isEmpty(records[i]))
        emptyLines.push_back(records[i++].line);
    if (i == records.size())
        throw SheetError(1, 0,
                         "the file is empty: it needs a header row 身份证号,准考证号,姓名,成绩");
    const Record &headerRecord = records[i];
    if (!namesAllTitles(headerRecord))
        for (std::size_t j = i + 1; j < records.size() && j < i + kRowsSearchedForHeader; ++j)
            if (namesAllTitles(records[j]))
                throw SheetError(headerRecord.line, 0,
                                 "the header row " + kExactTitles + " is on line " +
                                     std::to_string(records[j].line) +
                                     ", but it must be the first row: delete the rows above it" +
                                     kSeeLayout);

    ScoreSheet sheet;
    sheet.notes = std::move(notes);
    const Header header = readHeader(headerRecord, sheet.warnings);
    std::set<std::size_t> untitled;
    for (const Cell &f : headerRecord.fields)
        if (!header.fieldFor.contains(f.index))
            untitled.insert(f.index);

    Checked checked;
    for (++i; i < records.size(); ++i) {
        if (isEmpty(records[i]))
            emptyLines.push_back(records[i].line);
        else if (std::optional<SheetRow> row = readRow(records[i], header, untitled, checked))
            sheet.rows.push_back(std::move(*row));
    }

    refuseDuplicates(sheet.rows, checked.faults);
    refuseZeroedIds(sheet.rows, checked.faults);
    if (sheet.rows.size() > maxRows)
        checked.faults.push_back(
            {sheet.rows[maxRows].line, 0,
             "more than " + std::to_string(maxRows) + " candidates: the table holds no more rows"});
    if (!checked.faults.empty()) {
        std::stable_sort(checked.faults.begin(), checked.faults.end(),
                         [](const SheetFault &a, const SheetFault &b) { return a.line < b.line; });
        throw SheetError(std::move(checked.faults));
    }
    if (sheet.rows.empty())
        throw SheetError(headerRecord.line, 0, "the file has a header but no candidate rows");

    const int lastLine = sheet.rows.back().line;
    std::vector<int> between;
    std::vector<int> after;
    for (const int line : emptyLines)
        (line < lastLine ? between : after).push_back(line);
    const auto lines = [](const std::vector<int> &list) {
        return (list.size() == 1 ? "line " : "lines ") + lineList(list);
    };
    if (!between.empty())
        sheet.notes.push_back({between.front(), "skipped the empty rows on " + lines(between)});
    if (!after.empty())
        sheet.notes.push_back(
            {after.front(), "skipped the empty lines after the last row: " + lines(after)});
    if (!untitled.empty()) {
        std::vector<int> columns;
        for (const std::size_t index : untitled)
            columns.push_back(int(index + 1));
        sheet.notes.push_back(
            {headerRecord.line, "skipped the columns without a title, empty in every row: column" +
                                    std::string(columns.size() == 1 ? " " : "s ") +
                                    lineList(columns)});
    }
    sheet.warnings.insert(sheet.warnings.end(), checked.warnings.begin(), checked.warnings.end());
    return sheet;
}

} // namespace

char idCheckCharacter(std::u16string_view first17Digits)
{
    static constexpr int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char checks[] = "10X98765432";
    int sum = 0;
    for (std::size_t i = 0; i < 17 && i < first17Digits.size(); ++i)
        sum += (first17Digits[i] - u'0') * weights[i];
    return checks[((sum % 11) + 11) % 11];
}

ScoreSheet readScoreSheet(std::string_view bytes, std::size_t maxRows)
{
    if (bytes.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        throw SheetError(0, 0,
                         "this is an Excel 97-2003 workbook (.xls) or a WPS .et file, which the "
                         "build does not read: save it as \"Excel 工作簿(*.xlsx)\" or as \"CSV "
                         "UTF-8 (逗号分隔)(*.csv)\"" +
                             kSeeSaving);
    std::vector<SheetWarning> notes;
    std::vector<Record> records =
        isWorkbook(bytes) ? readWorkbook(bytes, notes) : csvRecords(bytes, notes);
    return readRecords(std::move(records), maxRows, std::move(notes));
}

} // namespace records
