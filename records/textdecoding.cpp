/*
 * Decodes the bytes of a sheet to UTF-16 through iconv, choosing the encoding from a byte-order
 * mark or, without one, by trial. Each trial converts as far as it can and reports where it
 * stopped, so the text before a fault serves both to recognise the sheet's header and to work out
 * the fault's line and column. A file that fits no encoding ends in a SheetError. The same
 * conversion also serves the short UTF-8 and UTF-16 helpers used for messages.
 */
#include "records/textdecoding.h"

#include "records/scoresheet.h"
#include "records/sheetcells.h"
#include "records/sheetreport.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace records {

namespace {

using sheetreport::hex;
using sheetreport::kResave;
using sheetreport::kSeeSaving;

struct Converted
{
    std::string bytes;     // the output up to the first fault
    std::size_t stoppedAt; // offset of the first input byte not converted
};

Converted convert(std::string_view in, const char *from, const char *to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (errno == EINVAL)
            throw SheetError(1, 0, std::string("this system's iconv cannot convert from ") + from);
        throw SheetError(0, 0,
                         std::string("iconv cannot start converting from ") + from + ": " +
                             std::strerror(errno));
    }
    Converted out;
    char *inPtr = const_cast<char *>(in.data());
    std::size_t inLeft = in.size();
    char buffer[4096];
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.bytes.append(buffer, std::size_t(outPtr - buffer));
        // E2BIG only says that the buffer is full, so the loop goes on with an emptied one. Any
        // other error is an invalid or cut-off sequence, and iconv leaves inPtr at its start. The
        // output made before it has already been appended.
        if (result == std::size_t(-1) && errno != E2BIG)
            break;
    }
    iconv_close(cd);
    // With 10 bytes in and 3 left, the fault is at offset 7. When everything was converted this
    // equals the input size, which is how callers recognise success; empty input skips the loop
    // and counts as success.
    out.stoppedAt = in.size() - inLeft;
    return out;
}

std::u16string fromLittleEndian(std::string_view bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    // char may be signed, so without the casts a byte of 0x80 or more would be sign-extended and
    // spoil the other half of the unit.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(std::uint8_t(bytes[2 * i]) | std::uint8_t(bytes[2 * i + 1]) << 8);
    return text;
}

// The order is spelt out to match the "UTF-16LE" given to iconv, whatever the machine's own byte
// order.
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

struct Position
{
    int line = 1;
    int column = 1;
};

// Where the character after text stands, counting lines as the CSV parser does (a lone CR
// ends one too) and columns in characters.
Position positionAfter(std::u16string_view text)
{
    Position at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
            ++at.line;
            // The second half of a surrogate pair is not counted, so a character outside the basic
            // plane takes one column.
            at.column = 1;
        } else if (!(c >= 0xDC00 && c <= 0xDFFF)) {
            ++at.column;
        }
    }
    return at;
}

// decoded must be the text converted from bytes up to stoppedAt, or the position would not belong
// to the byte shown. stoppedAt must lie inside bytes, so callers come here only when a conversion
// stopped early.
[[noreturn]] void undecodable(std::u16string_view decoded, std::string_view bytes,
                              std::size_t stoppedAt, const std::string &what)
{
    const Position at = positionAfter(decoded);
    throw SheetError(at.line, at.column,
                     what + " (byte 0x" + hex(std::uint8_t(bytes[stoppedAt]), 2) + ")" +
                         kSeeSaving);
}

} // namespace

namespace sheetcells {

// The stopping place is not passed on: text with a lone surrogate would come back cut off before
// it, so callers must pass valid UTF-16.
std::string toUtf8(std::u16string_view text)
{
    return convert(toLittleEndian(text), "UTF-16LE", "UTF-8").bytes;
}

std::u16string fromUtf8(std::string_view text)
{
    return fromLittleEndian(convert(text, "UTF-8", "UTF-16LE").bytes);
}

} // namespace sheetcells

namespace textdecoding {

// The byte-order mark decides; without one, UTF-8, or GB18030 when the header reads as the four
// titles in it (what Excel's plain "CSV" writes on Chinese Windows).
Decoded decode(std::string_view bytes,
               const std::function<bool(std::u16string_view text)> &readsAsSheet)
{
    for (const auto &[bom, encoding] :
         {std::pair{"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}}) {
        if (!bytes.starts_with(bom))
            continue;
        // The mark is taken off first because a converter with a named byte order would keep it as
        // a character before the first title. Offsets from here on count from the body.
        const std::string_view body = bytes.substr(2);
        const auto utf16 = convert(body, encoding, "UTF-16LE");
        std::u16string text = fromLittleEndian(utf16.bytes);
        if (utf16.stoppedAt < body.size())
            undecodable(text, body, utf16.stoppedAt,
                        std::string("the file starts as ") + encoding +
                            " (Unicode text) but is not valid " + encoding + " here: " + kResave);
        return {std::move(text), std::nullopt};
    }
    // A UTF-8 mark settles the encoding, so the GB18030 trial is skipped and a fault is reported
    // as one in UTF-8.
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");
    const std::string_view body = bom ? bytes.substr(3) : bytes;
    const auto utf8 = convert(body, "UTF-8", "UTF-16LE");
    std::u16string text = fromLittleEndian(utf8.bytes);
    // UTF-8 is tried first, so a file of plain ASCII, which is valid in both encodings, gets no
    // GB18030 note.
    if (utf8.stoppedAt == body.size())
        return {std::move(text), std::nullopt};
    if (!bom) {
        const auto gb = convert(body, "GB18030", "UTF-16LE");
        std::u16string gbText = fromLittleEndian(gb.bytes);
        // The header is tested before looking at whether the whole body converted. A file with
        // readable titles and a bad byte in row 50 is thus reported as faulty GB18030 at that row,
        // not as faulty UTF-8 at its first title.
        if (readsAsSheet(gbText)) {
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
    // Neither encoding fits, so the place given is where UTF-8 stopped.
    undecodable(text, body, utf8.stoppedAt, "the file is not valid UTF-8: " + kResave);
}

} // namespace textdecoding

} // namespace records
