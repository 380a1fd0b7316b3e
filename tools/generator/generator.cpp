#include "tools/generator/generator.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace generator {

int run(const std::string &sheetPath, const fs::path &output,
        const std::function<void(const records::ScoreSheet &)> &generate)
{
    const auto fail = [&](int line, int column, const char *message) {
        std::error_code ignored;
        fs::remove(output, ignored);
        std::cerr << sheetPath;
        if (line > 0)
            std::cerr << ':' << line;
        if (column > 0)
            std::cerr << ':' << column;
        std::cerr << ": error: " << message << '\n';
        return 1;
    };
    try {
        std::ifstream in(sheetPath, std::ios::binary);
        if (!in)
            throw records::SheetError(0, 0, "cannot open the file");
        std::ostringstream bytes;
        bytes << in.rdbuf();

        const records::ScoreSheet sheet = records::readScoreSheet(bytes.str());
        for (const records::SheetWarning &w : sheet.warnings)
            std::cerr << sheetPath << ':' << w.line << ": warning: " << w.message << '\n';
        generate(sheet);
        return 0;
    } catch (const records::SheetError &e) {
        return fail(e.line(), e.column(), e.what());
    } catch (const std::exception &e) {
        return fail(0, 0, e.what());
    }
}

void writeAtomically(const fs::path &path, const std::string &text, bool keepIfSame)
{
    if (keepIfSame) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == text)
            return;
    }
    fs::create_directories(path.parent_path());
    const fs::path temporary = path.string() + ".tmp";
    try {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary.string());
        out.close();
        fs::rename(temporary, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

} // namespace generator
