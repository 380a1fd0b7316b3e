#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzchecks {

// A fuzzer needs a violated property to crash so that it keeps the input; the replay test would
// rather throw and go on to the next file, so it installs a handler that throws.
using ViolationHandler = void (*)(const std::string &what);
inline ViolationHandler violationHandler = nullptr;

[[noreturn]] inline void violated(const std::string &what)
{
    if (violationHandler)
        violationHandler(what);
    std::fprintf(stderr, "property violated: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzchecks
