/*
 * Takes a generator from the sheet's path to an exit status and gives it a way to write its table.
 * run() reads the sheet into memory once, parses those bytes, prints notes and warnings to
 * standard error, and calls generate with the parsed sheet and the digest line. A refused sheet
 * and other failures arrive as exceptions and become different statuses, after an attempt to
 * remove the output. writeAtomically() throws on failure, so a generate callback that uses it can
 * leave the reporting to run().
 */
#include "tools/generator/generator.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace generator {

namespace {

// Call this straight after the call that failed: a later one, even close(), may overwrite errno.
std::string systemReason()
{
    return std::strerror(errno);
}

std::string readWhole(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw records::SheetError(0, 0, "cannot open the file: " + systemReason());
    // Refused before it is read: a file past any score sheet's size takes no memory.
    struct stat status;
    // Only a regular file's size says how much there is to read; a pipe, or a file on which
    // fstat() fails, goes on to the loop without this check.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        try {
            records::refuseLargerThanASheet(std::uintmax_t(status.st_size));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const std::string reason = systemReason();
            ::close(fd);
            throw records::SheetError(0, 0, "cannot read the file: " + reason);
        }
        if (got == 0)
            break;
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    return bytes;
}

// The build's sheet check (cmake/SheetChanged.cmake) looks for this line in the table.
std::string digestLine(const std::string &bytes)
{
    // The raw bytes are hashed, so an edit that leaves the parsed sheet the same still changes the
    // line.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    return "// Score sheet SHA-256: " + digest.toStdString() + '\n';
}

} // namespace

int run(const std::string &sheetPath, const fs::path &output,
        const std::function<void(const records::ScoreSheet &, const std::string &)> &generate)
{
    const auto report = [&](int line, int column, const char *kind, const std::string &message) {
        std::cerr << sheetPath;
        if (line > 0)
            std::cerr << ':' << line;
        if (column > 0)
            std::cerr << ':' << column;
        std::cerr << ": " << kind << ": " << message << '\n';
    };
    const auto removeOutput = [&] {
        std::error_code ignored;
        fs::remove(output, ignored);
    };
    const auto refuse = [&](const std::vector<records::SheetFault> &faults) {
        removeOutput();
        // The rest are of the kinds already shown, and a longer list buries the advice.
        constexpr std::size_t kShown = 100;
        for (std::size_t i = 0; i < faults.size() && i < kShown; ++i)
            report(faults[i].line, faults[i].column, "error", faults[i].message);
        // With 130 faults, 100 are printed and then "and 30 more".
        if (faults.size() > kShown)
            report(0, 0, "error", "and " + std::to_string(faults.size() - kShown) + " more");
        return kSheetRefused;
    };
    try {
        const std::string bytes = readWhole(sheetPath);
        const records::ScoreSheet sheet = records::readScoreSheet(bytes);
        for (const records::SheetWarning &n : sheet.notes)
            report(n.line, 0, "note", n.message);
        for (const records::SheetWarning &w : sheet.warnings)
            report(w.line, 0, "warning", w.message);
        generate(sheet, digestLine(bytes));
        return 0;
    } catch (const records::SheetError &e) {
        // A sheet that cannot be opened or read lands here too, as does a SheetError thrown by
        // generate.
        return refuse(e.faults());
    } catch (const std::exception &e) {
        // Not the sheet's fault: a full disk, a folder it may not write, too little memory.
        removeOutput();
        std::cerr << output.string() << ": error: the table was not made: " << e.what() << '\n';
        return kNotMade;
    }
}

void writeAtomically(const fs::path &path, const std::string &text, bool keepIfSame)
{
    if (keepIfSame) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        // A file that is missing or cannot be opened leaves the stream failed, so the table is
        // written even when the text is empty.
        if (in && old.str() == text)
            return;
    }
    fs::create_directories(path.parent_path());
    // Beside the target, since rename() can replace a file in one step only within one file
    // system.
    const fs::path temporary = path.string() + ".tmp";
    // Ends in a throw, so nothing after a call to it runs. Pass -1 for fd when there is no open
    // descriptor left to close.
    const auto fail = [&](int fd, const fs::path &what) {
        const std::string reason = systemReason();
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + what.string() + ": " + reason);
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(fd, temporary);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            fail(fd, temporary);
        // write() may take only part of the text, say 4096 of 10000 bytes; the next round goes on
        // from there.
        done += std::size_t(put);
    }
    // On the disk before it replaces the old table, so that no crash leaves an empty one.
    if (::fsync(fd) != 0)
        fail(fd, temporary);
    // close() can still report a late write error, so the old table is replaced only after it
    // succeeds.
    if (::close(fd) != 0)
        fail(-1, temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        fail(-1, path);
}

} // namespace generator
