#include "records/scoresheet.h"

#include <array>
#include <map>
#include <optional>
#include <unordered_map>

namespace records {

SheetError::SheetError(int line, int column, const std::string &message)
    : std::runtime_error(message), m_line(line), m_column(column)
{}

namespace {

constexpr std::size_t kColumnCount = 4;

// Order of the fields in SheetRow; the header may name them in any order.
const std::array<std::u16string_view, kColumnCount> kTitles = {u"身份证号", u"准考证号", u"姓名",
                                                               u"成绩"};

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string quoted(std::u16string_view text)
{
    return "\"" + toUtf8(text) + "\"";
}

// Excel on Chinese Windows saves "CSV" in GBK; tell that apart from random damage.
bool looksLikeGbk(std::string_view bytes)
{
    bool sawPair = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        if (b < 0x81 || b > 0xFE || i + 1 >= bytes.size())
            return false;
        const auto t = static_cast<unsigned char>(bytes[i + 1]);
        if (t < 0x40 || t > 0xFE || t == 0x7F)
            return false;
        sawPair = true;
        ++i;
    }
    return sawPair;
}

struct Position
{
    int line = 1;
    int column = 1;
};

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF) into UTF-16.
std::u16string decodeUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    Position at;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        char32_t c = 0;
        std::size_t length = 0;
        char32_t minimum = 0;
        if (b < 0x80) {
            c = b;
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            c = b & 0x1F;
            length = 2;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            length = 3;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            valid = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        valid = valid && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            static const char hex[] = "0123456789ABCDEF";
            std::string message = "the file is not valid UTF-8 (byte 0x";
            message += hex[b >> 4];
            message += hex[b & 0xF];
            message += ")";
            if (looksLikeGbk(bytes))
                message += "; it looks like GBK, the encoding Excel uses on Chinese Windows for "
                           "plain \"CSV\". Open the sheet in Excel, choose 另存为 (Save As) and "
                           "the type \"CSV UTF-8 (逗号分隔)(*.csv)\", and build with that file";
            throw SheetError(at.line, at.column, message);
        }
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        // Lines as the parser counts them, so that a lone CR also ends one.
        if (c == u'\n' || (c == u'\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
        i += length;
    }
    return out;
}

struct Field
{
    std::u16string text;
    Position start;
};

struct Record
{
    std::vector<Field> fields;
    int line = 0;
};

// RFC 4180 records; a line end is CRLF, LF or a lone CR.
class CsvParser
{
public:
    explicit CsvParser(std::u16string_view text) : m_text(text) {}

    std::optional<Record> next()
    {
        if (m_i >= m_text.size())
            return std::nullopt;
        Record record;
        record.line = m_at.line;
        for (;;) {
            record.fields.push_back(field());
            if (m_i >= m_text.size())
                break;
            const char16_t c = m_text[m_i];
            advance();
            if (c == u',')
                continue;
            if (c == u'\r' && m_i < m_text.size() && m_text[m_i] == u'\n')
                advance();
            break;
        }
        return record;
    }

private:
    Field field()
    {
        Field f;
        f.start = m_at;
        if (m_i < m_text.size() && m_text[m_i] == u'"') {
            advance();
            for (;;) {
                if (m_i >= m_text.size())
                    throw SheetError(f.start.line, f.start.column,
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

    static bool isDelimiter(char16_t c) { return c == u',' || c == u'\r' || c == u'\n'; }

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
    std::size_t m_i = 0;
    Position m_at;
};

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool allDigits(std::u16string_view s)
{
    for (char16_t c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0;
}

void checkForms(const SheetRow &row, std::vector<SheetWarning> &warnings)
{
    auto warn = [&](std::string message) { warnings.push_back({row.line, std::move(message)}); };

    const std::array<std::pair<std::u16string_view, const std::u16string *>, kColumnCount> cells = {
        {{kTitles[0], &row.shenfenzheng},
         {kTitles[1], &row.zhunkaozheng},
         {kTitles[2], &row.xingming},
         {kTitles[3], &row.chengji}}};
    for (const auto &[title, text] : cells)
        if (isSpace(text->front()) || isSpace(text->back()))
            warn(toUtf8(title) + " " + quoted(*text) +
                 " has leading or trailing spaces, which a candidate would have to type");

    const std::u16string &id = row.shenfenzheng;
    if (id.size() != 18 || !allDigits(std::u16string_view(id).substr(0, 17)) ||
        !(isAsciiDigit(id[17]) || id[17] == u'X' || id[17] == u'x')) {
        warn("身份证号 " + quoted(id) + " is not 17 digits and a check character");
    } else if (id[17] == u'x') {
        warn("身份证号 " + quoted(id) +
             " ends in a lowercase x; candidates are told to type an uppercase X, so this record "
             "can only be found with a lowercase x");
    } else if (const char expected = idCheckCharacter(std::u16string_view(id).substr(0, 17));
               id[17] != expected) {
        warn("身份证号 " + quoted(id) + " has the check character " + static_cast<char>(id[17]) +
             ", expected " + expected);
    }

    if (row.zhunkaozheng.size() != 11 || !allDigits(row.zhunkaozheng))
        warn("准考证号 " + quoted(row.zhunkaozheng) + " is not 11 digits");

    const std::u16string &s = row.chengji;
    const bool zero = s == u"0";
    const bool whole = s.size() == 2 && s[0] != u'0' && allDigits(s);
    const bool decimal = s.size() == 4 && s[0] != u'0' && isAsciiDigit(s[0]) &&
                         isAsciiDigit(s[1]) && s[2] == u'.' && isAsciiDigit(s[3]);
    if (!(zero || whole || decimal || s == u"缺考"))
        warn("成绩 " + quoted(s) + " is not 0, a two-digit score or a score like 78.5");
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
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    const std::u16string text = decodeUtf8(bytes);
    CsvParser parser(text);

    const std::optional<Record> header = parser.next();
    if (!header)
        throw SheetError(1, 0,
                         "the file is empty: it needs a header row 身份证号,准考证号,姓名,成绩");

    // fieldFor[k] is the index in SheetRow order of the file's k-th column.
    std::vector<std::size_t> fieldFor;
    std::array<bool, kColumnCount> seen{};
    for (const Field &f : header->fields) {
        std::size_t k = 0;
        while (k < kColumnCount && kTitles[k] != f.text)
            ++k;
        if (k == kColumnCount)
            throw SheetError(header->line, f.start.column,
                             "unknown column title " + quoted(f.text) +
                                 "; the header names exactly 身份证号, 准考证号, 姓名 and 成绩");
        if (seen[k])
            throw SheetError(header->line, f.start.column,
                             "the column title " + quoted(f.text) + " appears twice");
        seen[k] = true;
        fieldFor.push_back(k);
    }
    for (std::size_t k = 0; k < kColumnCount; ++k)
        if (!seen[k])
            throw SheetError(header->line, 0,
                             "the header has no column titled " + toUtf8(kTitles[k]));

    ScoreSheet sheet;
    std::map<std::pair<std::u16string, std::u16string>, int> pairs;
    std::unordered_map<std::u16string, int> ids;
    std::unordered_map<std::u16string, int> tickets;
    while (std::optional<Record> record = parser.next()) {
        if (record->fields.size() != kColumnCount)
            throw SheetError(record->line, 0,
                             "the row has " + std::to_string(record->fields.size()) +
                                 " fields, the header has 4");
        if (sheet.rows.size() == maxRows)
            throw SheetError(record->line, 0,
                             "more than " + std::to_string(maxRows) +
                                 " candidates: the table holds no more rows");
        SheetRow row;
        row.line = record->line;
        std::u16string *cells[kColumnCount] = {&row.shenfenzheng, &row.zhunkaozheng, &row.xingming,
                                               &row.chengji};
        for (std::size_t k = 0; k < kColumnCount; ++k) {
            Field &f = record->fields[k];
            if (f.text.empty())
                throw SheetError(f.start.line, f.start.column,
                                 "the " + toUtf8(kTitles[fieldFor[k]]) + " cell is empty");
            *cells[fieldFor[k]] = std::move(f.text);
        }

        const auto pair = pairs.try_emplace({row.shenfenzheng, row.zhunkaozheng}, row.line);
        if (!pair.second)
            throw SheetError(row.line, 0,
                             "duplicate (身份证号, 准考证号) pair " + quoted(row.shenfenzheng) +
                                 ", " + quoted(row.zhunkaozheng) + ": the same as on line " +
                                 std::to_string(pair.first->second));
        if (const auto id = ids.try_emplace(row.shenfenzheng, row.line); !id.second)
            throw SheetError(row.line, 0,
                             "duplicate 身份证号 " + quoted(row.shenfenzheng) + ": also on line " +
                                 std::to_string(id.first->second));
        if (const auto t = tickets.try_emplace(row.zhunkaozheng, row.line); !t.second)
            throw SheetError(row.line, 0,
                             "duplicate 准考证号 " + quoted(row.zhunkaozheng) + ": also on line " +
                                 std::to_string(t.first->second));
        checkForms(row, sheet.warnings);
        sheet.rows.push_back(std::move(row));
    }
    if (sheet.rows.empty())
        throw SheetError(header->line, 0, "the file has a header but no candidate rows");
    return sheet;
}

} // namespace records
