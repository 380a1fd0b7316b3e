#include "tools/generator/generator.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace generator {

int run(const std::string &sheetPath, const fs::path &output,
        const std::function<void(const records::ScoreSheet &)> &generate)
{
    const auto report = [&](int line, int column, const char *kind, const std::string &message) {
        std::cerr << sheetPath;
        if (line > 0)
            std::cerr << ':' << line;
        if (column > 0)
            std::cerr << ':' << column;
        std::cerr << ": " << kind << ": " << message << '\n';
    };
    const auto fail = [&](const std::vector<records::SheetFault> &faults) {
        std::error_code ignored;
        fs::remove(output, ignored);
        // The rest are of the kinds already shown, and a longer list buries the advice.
        constexpr std::size_t kShown = 100;
        for (std::size_t i = 0; i < faults.size() && i < kShown; ++i)
            report(faults[i].line, faults[i].column, "error", faults[i].message);
        if (faults.size() > kShown)
            report(0, 0, "error", "and " + std::to_string(faults.size() - kShown) + " more");
        return 1;
    };
    try {
        std::ifstream in(sheetPath, std::ios::binary);
        if (!in)
            throw records::SheetError(0, 0, "cannot open the file");
        std::ostringstream bytes;
        bytes << in.rdbuf();

        const records::ScoreSheet sheet = records::readScoreSheet(bytes.str());
        for (const records::SheetWarning &n : sheet.notes)
            report(n.line, 0, "note", n.message);
        for (const records::SheetWarning &w : sheet.warnings)
            report(w.line, 0, "warning", w.message);
        generate(sheet);
        return 0;
    } catch (const records::SheetError &e) {
        return fail(e.faults());
    } catch (const std::exception &e) {
        return fail({{0, 0, e.what()}});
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
