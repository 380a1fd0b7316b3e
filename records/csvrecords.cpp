/*
 * Splits the bytes of a CSV file into records and hands them to a sink one at a time. readCsv has
 * the bytes decoded, with separatorOf as the test of a reading, then finds the separator by trial
 * parses and parses the text once more from its start. CsvParser moves through the text by advance
 * alone, which keeps the position for error messages in step with the index. A quoting error in
 * the final parse reaches the caller as a SheetError; in a trial parse it only rules out a
 * separator.
 */
#include "records/csvrecords.h"

#include "records/cellrules.h"
#include "records/sheetreport.h"
#include "records/textdecoding.h"

#include <optional>

namespace records::csvrecords {

namespace {

using sheetcells::Cell;
using sheetcells::Record;

struct Position
{
    int line = 1;
    int column = 1;
};

// ="0330…": what office systems write so that Excel shows a number as text, a formula whose
// value is the text between the quotes, with any quote in it doubled.
bool unwrapTextFormula(Cell &cell)
{
    // This view looks into cell.text, so the result is built apart and stored only once the whole
    // body has passed; on false the cell is unchanged. Three units are the least, since in ="
    // alone one quote would serve as both opening and closing.
    const std::u16string_view t = cell.text;
    if (cell.length != t.size() || t.size() < 3 || !t.starts_with(u"=\"") || !t.ends_with(u'"'))
        return false;
    std::u16string inner;
    const std::u16string_view body = t.substr(2, t.size() - 3);
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A quote must be followed by a second one, and ++i steps onto it, so a""b yields a"b.
        if (body[i] == u'"' && (i + 1 == body.size() || body[++i] != u'"'))
            return false;
        inner += body[i];
    }
    cell.setText(inner);
    cell.textFormula = true;
    return true;
}

// Holds a view of the text, which must outlive the parser. Between calls of next, m_i stands at
// the start of a record or at the end of the text.
class CsvParser
{
public:
    CsvParser(std::u16string_view text, char16_t separator) : m_text(text), m_separator(separator)
    {}

    std::optional<Record> next()
    {
        // A line end that closes the file starts no further record, whereas an empty line before
        // the end gives a record of one empty field.
        if (m_i >= m_text.size())
            return std::nullopt;
        Record record;
        record.line = m_at.line;
        for (;;) {
            if (record.fields.size() == sheetcells::kMaxColumns)
                throw SheetError(record.line, 0,
                                 "the line has more than " +
                                     std::to_string(sheetcells::kMaxColumns) +
                                     " fields, more than a spreadsheet has columns: check that "
                                     "this is the score sheet" +
                                     sheetreport::kSeeSaving);
            // field stops only at a delimiter or the end of the text, so the character read after
            // it is a separator or a line end. A separator that ends the file leads to one more
            // field, an empty one.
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
    // The rest of a quoted text, after its opening quote; a doubled quote is one quote.
    void quotedText(Cell &f, bool withinField)
    {
        for (;;) {
            // In a field quoted as a whole, separators and line ends belong to the text. In the
            // ="…" form of an unquoted field they end the field, so meeting one here means the
            // quote was left open.
            if (m_i >= m_text.size() || (withinField && isDelimiter(m_text[m_i])))
                throw SheetError(f.line, f.column,
                                 "a quoted field is never closed: the quote opened here has "
                                 "no closing quote before the end of the " +
                                     std::string(withinField ? "field" : "file"));
            const char16_t c = m_text[m_i];
            advance();
            if (c != u'"') {
                f.append(c);
            } else if (m_i < m_text.size() && m_text[m_i] == u'"') {
                f.append(u'"');
                advance();
            } else {
                break;
            }
        }
        if (m_i < m_text.size() && !isDelimiter(m_text[m_i]))
            throw SheetError(m_at.line, m_at.column, "text after the closing quote of a field");
    }

    Cell field()
    {
        Cell f;
        f.line = m_at.line;
        f.column = m_at.column;
        // The CSV quotes come off first; what remains may itself be a text formula, as "=""0330"""
        // becomes ="0330" and then 0330.
        if (m_i < m_text.size() && m_text[m_i] == u'"') {
            advance();
            quotedText(f, false);
            unwrapTextFormula(f);
            return f;
        }
        while (m_i < m_text.size() && !isDelimiter(m_text[m_i])) {
            if (m_text[m_i] == u'"') {
                // The one quote accepted in an unquoted field follows a lone =. That = is then
                // dropped, and the text between the quotes becomes the cell.
                if (f.text != u"=")
                    throw SheetError(m_at.line, m_at.column,
                                     "a quote inside an unquoted field: quote the whole field "
                                     "and double the quote");
                advance();
                f.setText(u"");
                quotedText(f, true);
                f.textFormula = true;
                return f;
            }
            f.append(m_text[m_i]);
            advance();
        }
        return f;
    }

    bool isDelimiter(char16_t c) const { return c == m_separator || c == u'\r' || c == u'\n'; }

    // The CR of a CRLF counts as an ordinary character and the LF then starts the line, so the
    // pair makes one line and not two. The second half of a surrogate pair adds no column.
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

// The separator with which one of the first rows names the four titles.
std::optional<char16_t> separatorOf(std::u16string_view text)
{
    for (const char16_t separator : {u',', u'\t', u';'}) {
        CsvParser parser(text, separator);
        // A wrong separator can make sound quoting look broken: read with commas, a;"b" has a
        // quote inside a field. The error is dropped and the next separator tried.
        try {
            for (int n = 0; n < cellrules::kRowsSearchedForHeader;) {
                const std::optional<Record> record = parser.next();
                if (!record)
                    break;
                if (cellrules::namesAllTitles(*record))
                    return separator;
                // Blank rows do not use up the search limit.
                n += cellrules::isEmpty(*record) ? 0 : 1;
            }
        } catch (const SheetError &) {
        }
    }
    return std::nullopt;
}

} // namespace

void readCsv(std::string_view bytes, std::vector<SheetWarning> &notes,
             const sheetcells::RecordSink &sink)
{
    const textdecoding::Decoded decoded = textdecoding::decode(
        bytes, [](std::u16string_view text) { return separatorOf(text).has_value(); });
    if (decoded.note)
        notes.push_back({0, *decoded.note});
    // The parser views decoded.text, so decoded has to live as long as the loop below.
    CsvParser parser(decoded.text, separatorOf(decoded.text).value_or(u','));
    sheetreport::Ranges textFormulas;
    while (std::optional<Record> record = parser.next()) {
        // Looked at before the record is moved into the sink. One such cell is enough, so a record
        // adds its line once.
        for (const Cell &cell : record->fields)
            if (cell.textFormula) {
                sheetreport::addToRanges(textFormulas, record->line);
                break;
            }
        if (!sink(std::move(*record)))
            break;
    }
    if (!textFormulas.empty())
        notes.push_back(
            {textFormulas.front().first,
             "read the cells written =\"…\", the form that makes Excel show a number as text, as "
             "the text between the quotes, as Excel shows it: line" +
                 std::string(sheetreport::rangeCount(textFormulas) == 1 ? " " : "s ") +
                 sheetreport::lineList(textFormulas)});
}

} // namespace records::csvrecords
