// Runs two start-up programs alternately, each in a fresh process, and compares the wall time
// from fork to exit and the peak resident set of each.
//
//   startup_compare [--runs N] PROGRAM BASELINE
//
// The order alternates pair by pair (ABBA) so that a drift in the machine's load falls on both
// alike. One unmeasured run of each comes first, with its output shown, to fill the page and
// font caches. Figures are reported; nothing is judged.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Sample
{
    double wallMs = 0;
    double cpuMs = 0;
    // Linux gives ru_maxrss in KiB, hence the division by 1024 in runOnce.
    double peakMiB = 0;
};

double toMs(const timeval &t)
{
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// Forks, executes the program without arguments and waits for it. The clock starts before the
// fork, so process creation and loading count. Throws unless the program exits with status 0, so a
// failed start never becomes a sample.
Sample runOnce(const std::string &program, bool quiet)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child leaves this block through execv or _exit and never returns into the caller's loop.
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // Survives the exec: a program that never paints is killed instead of hanging the run.
        alarm(60);
        char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
        // Does not search PATH, and returns only on failure.
        execv(program.c_str(), argv);
        std::perror(program.c_str());
        // _exit skips the exit handlers and stdio buffers copied from the parent. The parent sees
        // status 127 and throws.
        _exit(127);
    }
    int status = 0;
    // wait4 fills this for the one child it reaps. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of the children so far, mixing the two programs.
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
    }
    const auto end = std::chrono::steady_clock::now();
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. A run
    // ended by the alarm is reported as killed by signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string how = WIFSIGNALED(status)
                                    ? "was killed by signal " + std::to_string(WTERMSIG(status))
                                    : "ended with status " + std::to_string(WEXITSTATUS(status));
        throw std::runtime_error(program + " " + how);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            toMs(usage.ru_utime) + toMs(usage.ru_stime),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Linear interpolation between the closest ranks.
double quantile(std::vector<double> values, double q)
{
    // Sorts a copy, so the caller's samples stay in run order. The list must not be empty, or
    // size() - 1 wraps around; main ensures this by requiring at least two runs.
    std::sort(values.begin(), values.end());
    // With 30 values and q = 0.25 the position is 7.25: the result is values[7] plus a quarter of
    // the step to values[8].
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    // At q = 1 below is already the last index; the limit keeps above inside the list.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
}

// Field is a pointer to a member of Sample, such as &Sample::wallMs, so one function serves the
// three figures.
template <class Field> std::vector<double> column(const std::vector<Sample> &samples, Field field)
{
    std::vector<double> values;
    for (const Sample &s : samples)
        values.push_back(s.*field);
    return values;
}

std::string range(double low, double high, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f..%.*f", decimals, low, decimals, high);
    return text;
}

void printHeader()
{
    // The column widths repeat those in printRow; change both together.
    std::printf("  %-16s %8s  %-13s %-13s %7s %9s  %-13s\n", "", "wall ms", "p25..p75", "min..max",
                "cpu ms", "peak MiB", "min..max");
}

void printRow(const std::string &name, const std::vector<Sample> &samples)
{
    const auto wall = column(samples, &Sample::wallMs);
    const auto cpu = column(samples, &Sample::cpuMs);
    const auto peak = column(samples, &Sample::peakMiB);
    // The strings made by range() live until the end of this statement, so their c_str() pointers
    // stay valid for printf.
    std::printf("  %-16s %8.1f  %-13s %-13s %7.1f %9.2f  %-13s\n", name.c_str(),
                quantile(wall, 0.5), range(quantile(wall, 0.25), quantile(wall, 0.75), 1).c_str(),
                range(quantile(wall, 0), quantile(wall, 1), 1).c_str(), quantile(cpu, 0.5),
                quantile(peak, 0.5), range(quantile(peak, 0), quantile(peak, 1), 2).c_str());
}

[[noreturn]] void usage()
{
    std::fputs("usage: startup_compare [--runs N] PROGRAM BASELINE\n", stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 30;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A trailing --runs without a number falls through to the next branch and ends in usage().
        // Text that is not a number becomes 0, which the check on runs below rejects.
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg.starts_with("--"))
            usage();
        else
            programs.push_back(arg);
    }
    if (programs.size() != 2 || runs < 2)
        usage();

    try {
        for (const std::string &program : programs)
            runOnce(program, false);

        std::vector<Sample> program, baseline;
        std::vector<double> pairRatios;
        for (int i = 0; i < runs; ++i) {
            Sample a, b;
            // Even rounds run the program first, odd rounds the baseline; a is the program's
            // sample either way, so the ratio keeps its direction.
            if (i % 2 == 0) {
                a = runOnce(programs[0], true);
                b = runOnce(programs[1], true);
            } else {
                b = runOnce(programs[1], true);
                a = runOnce(programs[0], true);
            }
            program.push_back(a);
            baseline.push_back(b);
            // Divides two neighbouring runs, so a slow change in load largely cancels out.
            pairRatios.push_back(a.wallMs / b.wallMs);
        }

        const std::string name0 = std::filesystem::path(programs[0]).filename().string();
        const std::string name1 = std::filesystem::path(programs[1]).filename().string();
        std::printf("  %d runs of each, interleaved; wall: fork to exit, cpu: user + system,"
                    " peak: maximum resident set\n",
                    runs);
        printHeader();
        printRow(name0, program);
        printRow(name1, baseline);

        // This can differ from the pairwise median printed beside it. Times of 100, 200, 300
        // against 100, 100, 300 give 200 / 100 = 2 here, but pair ratios 1, 2, 1 with median 1.
        const double wallRatio = quantile(column(program, &Sample::wallMs), 0.5) /
                                 quantile(column(baseline, &Sample::wallMs), 0.5);
        const double cpuRatio = quantile(column(program, &Sample::cpuMs), 0.5) /
                                quantile(column(baseline, &Sample::cpuMs), 0.5);
        const double peakDifference = quantile(column(program, &Sample::peakMiB), 0.5) -
                                      quantile(column(baseline, &Sample::peakMiB), 0.5);
        std::printf("  start-up %s / %s: %.3fx of the medians, pairwise %.3fx (p25..p75 %s),"
                    " cpu %.3fx; target 1.03x at most\n",
                    name0.c_str(), name1.c_str(), wallRatio, quantile(pairRatios, 0.5),
                    range(quantile(pairRatios, 0.25), quantile(pairRatios, 0.75), 3).c_str(),
                    cpuRatio);
        std::printf("  peak memory %s - %s: %+.2f MiB of the medians; target 0.3 MiB at most\n",
                    name0.c_str(), name1.c_str(), peakDifference);
    } catch (const std::exception &e) {
        // One failed run ends the comparison, and since the tables are printed after the last run,
        // no partial figures appear.
        std::fprintf(stderr, "startup_compare: %s\n", e.what());
        return 1;
    }
    return 0;
}
