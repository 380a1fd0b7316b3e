#include "linebreakerchecks.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Font metrics need an application; libFuzzer's own arguments are not Qt's to parse.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_linebreaker";
    static char *argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    // Font fallback warns for every script it cannot shape, which would drown libFuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const fuzzchecks::BreakCase c = fuzzchecks::decodeBreakCase(data, size);
    if (c.realFont) {
        static const QFont fonts[2] = {fuzzchecks::breakCaseFont(0), fuzzchecks::breakCaseFont(1)};
        fuzzchecks::checkWithFont(c.text, c.width, fonts[c.font]);
    } else {
        fuzzchecks::checkWithUnitWidths(c.text, c.width);
    }
    return 0;
}
