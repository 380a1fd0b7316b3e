#pragma once

// What both workbook formats are made of: a zip archive of XML parts.

#include <zip.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace records::archive {

// A refusal of a file that is a zip archive but no readable workbook.
[[noreturn]] void damaged(const std::string &what);

class Archive
{
public:
    explicit Archive(std::string_view bytes);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    // The part's bytes, or nothing when the archive has no such part; a part that would expand
    // past the bounds of a roster is refused unread.
    std::optional<std::string> part(const std::string &name);

private:
    zip_t *m_zip = nullptr;
};

// Names and attributes by their local names: writers differ in the prefixes they choose. A
// handler ends the parse early by setting stop.
struct XmlHandlers
{
    std::function<void(std::string_view name, const char **attributes)> start = [](auto, auto) {};
    std::function<void(std::string_view name)> end = [](auto) {};
    std::function<void(std::string_view text)> text = [](auto) {};
    bool stop = false;
};

std::string attribute(const char **attributes, std::string_view name);
bool isTrue(const std::string &value); // "1" or "true"

// A handler's exception is thrown once the parse has stopped.
void parseXml(const std::string &xml, const std::string &part, XmlHandlers &handlers);

} // namespace records::archive
