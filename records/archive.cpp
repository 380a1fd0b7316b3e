/*
 * Opens a zip archive held in memory, hands out its parts as strings and runs XML text through
 * expat into a caller's handlers. A string from part() can go straight to parseXml, where
 * callHandler stands between expat and the handlers. Failures leave as exceptions, mostly through
 * damaged(), while an absent part is an empty optional.
 */
#include "records/archive.h"

#include "records/scoresheet.h"
#include "records/sheetcells.h"
#include "records/sheetreport.h"

#include <expat.h>

#include <exception>
#include <memory>

namespace records::archive {

// The text is set into the middle of a sentence, so callers pass a clause without a capital or
// full stop.
void damaged(const std::string &what)
{
    throw SheetError(0, 0,
                     "the workbook cannot be read: " + what +
                         ". Open it in Excel and save it again as \"Excel 工作簿(*.xlsx)\"");
}

// libzip neither copies nor frees the buffer (the 0 says so), so the bytes must stay alive and
// unchanged as long as the Archive does.
Archive::Archive(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        // Only a successful open takes over the source, so a failed one leaves it to be freed
        // here.
        if (source)
            zip_source_free(source);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        damaged("it is not a whole zip archive (" + message + ")");
    }
    zip_error_fini(&error);
}

Archive::~Archive()
{
    zip_discard(m_zip);
}

std::optional<std::string> Archive::part(const std::string &name)
{
    zip_stat_t stat;
    if (zip_stat(m_zip, name.c_str(), 0, &stat) != 0)
        return std::nullopt;
    // The size field means something only when its flag is set, and both the limit and the buffer
    // below depend on it.
    if (!(stat.valid & ZIP_STAT_SIZE))
        damaged("its part " + name + " does not say how large it is");
    if (stat.size > sheetcells::kMaxSheetBytes)
        throw SheetError(0, 0,
                         "the workbook's part " + name + " would expand to " +
                             sheetreport::mebibytes(std::size_t(stat.size)) +
                             ", and the build reads no more than " +
                             sheetreport::mebibytes(sheetcells::kMaxSheetBytes) +
                             " of any part, far more than a roster of " +
                             std::to_string(kMaxRows) +
                             " candidates takes: check that this is the score sheet, or copy the "
                             "roster alone into a new workbook and save that" +
                             sheetreport::kSeeSaving);
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(zip_fopen(m_zip, name.c_str(), 0),
                                                                  zip_fclose);
    if (!file)
        damaged("its part " + name + " cannot be opened (" + zip_strerror(m_zip) + ")");
    std::string bytes(stat.size, '\0');
    // A short read counts as damage too: a part declared as 5000 bytes that yields 4200 is
    // refused, not returned padded with zeros.
    const zip_int64_t read = zip_fread(file.get(), bytes.data(), stat.size);
    if (read < 0 || zip_uint64_t(read) != stat.size)
        damaged("its part " + name + " is damaged (" + zip_file_strerror(file.get()) + ")");
    return bytes;
}

namespace {

// expat joins namespace and name with the bar, so "urn:x|row" gives "row". The last bar is taken
// because a namespace may contain one and a name cannot.
std::string_view localName(const char *name)
{
    const std::string_view s(name);
    const std::size_t bar = s.rfind('|');
    return bar == std::string_view::npos ? s : s.substr(bar + 1);
}

// A handler's refusal must not unwind through expat: it is C, and an exception that skips its
// frames leaves memory of the parse unfreed (Debian 12's security update of expat does). The
// handler stops the parser instead, and the refusal is thrown once XML_Parse has returned.
struct XmlParse
{
    XML_Parser parser;
    XmlHandlers &handlers;
    const std::string &part;
    std::exception_ptr refusal;
    int depth = 0;
};

template <typename Call> void callHandler(void *data, const Call &call)
{
    auto *parse = static_cast<XmlParse *>(data);
    // expat may still deliver a few callbacks after being stopped, so later ones are dropped and
    // the first refusal is kept.
    if (parse->refusal || parse->handlers.stop)
        return;
    try {
        call(*parse);
    } catch (...) {
        parse->refusal = std::current_exception();
    }
    if (parse->refusal || parse->handlers.stop)
        XML_StopParser(parse->parser, XML_FALSE);
}

} // namespace

// An absent attribute and an empty one both give an empty string. Where two attributes differ only
// in prefix, the first listed wins.
std::string attribute(const char **attributes, std::string_view name)
{
    for (const char **a = attributes; *a; a += 2)
        if (localName(a[0]) == name)
            return a[1];
    return {};
}

bool isTrue(const std::string &value)
{
    return value == "1" || value == "true";
}

void parseXml(const std::string &xml, const std::string &part, XmlHandlers &handlers)
{
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    XmlParse parse{parser.get(), handlers, part, nullptr};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(
        parser.get(),
        [](void *p, const XML_Char *name, const XML_Char **attributes) {
            callHandler(p, [&](XmlParse &x) {
                // Counted before the test, so the root element is depth 1 and exactly kMaxXmlDepth
                // levels are accepted.
                if (++x.depth > sheetcells::kMaxXmlDepth)
                    damaged("its part " + x.part + " nests elements more than " +
                            std::to_string(sheetcells::kMaxXmlDepth) +
                            " deep, which no spreadsheet does");
                x.handlers.start(localName(name), attributes);
            });
        },
        [](void *p, const XML_Char *name) {
            callHandler(p, [&](XmlParse &x) {
                --x.depth;
                x.handlers.end(localName(name));
            });
        });
    // One run of text can arrive in pieces, "78.5" as "78" and ".5", so a handler must append.
    XML_SetCharacterDataHandler(parser.get(), [](void *p, const XML_Char *s, int length) {
        callHandler(
            p, [&](XmlParse &x) { x.handlers.text(std::string_view(s, std::size_t(length))); });
    });
    // Entities declared in the document could make a small part expand without bound; no
    // spreadsheet declares any.
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void *p, const XML_Char *, const XML_Char *,
                                                    const XML_Char *, int hasInternalSubset) {
        callHandler(p, [&](XmlParse &x) {
            if (hasInternalSubset)
                damaged("its part " + x.part +
                        " declares entities of its own, which no spreadsheet does");
        });
    });
    const XML_Status status = XML_Parse(parser.get(), xml.data(), int(xml.size()), XML_TRUE);
    // A stopped parse also reports an error status, so a refusal and a wanted stop are dealt with
    // before the status is judged. After a wanted stop, faults further on in the XML go unnoticed.
    if (parse.refusal)
        std::rethrow_exception(parse.refusal);
    if (handlers.stop)
        return;
    if (status != XML_STATUS_OK)
        damaged("its part " + part + " is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
}

} // namespace records::archive
