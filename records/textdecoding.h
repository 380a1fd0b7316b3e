#pragma once

// A CSV file's bytes as text: the encoding it was saved in, found from its byte-order mark or
// from which encoding makes its header read as the four titles.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace records::textdecoding {

struct Decoded
{
    std::u16string text;
    std::optional<std::string> note; // how it was read, where a reader should know
};

// Throws SheetError at the first byte that is not valid in the encoding the file was saved in.
Decoded decode(std::string_view bytes,
               const std::function<bool(std::u16string_view text)> &readsAsSheet);

} // namespace records::textdecoding
