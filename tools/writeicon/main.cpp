// Writes the program's icon as a PNG for the desktop entry, drawn by the same function that
// gives the query window its icon.
// Usage: writeicon OUTPUT.png  (needs a platform plugin; the build runs it offscreen)

#include "toolkit/fonts.h"
#include "toolkit/icon.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: writeicon OUTPUT.png\n", stderr);
        return 2;
    }

    // Without the window's fonts the characters would come out in some other face.
    toolkit::registerFontSubstitutes();
    const QStringList problems = toolkit::fontProblems();
    if (!problems.isEmpty()) {
        std::fprintf(stderr,
                     "writeicon: the fonts the icon is drawn in are missing (%s); install the "
                     "packages in tools/debian-packages.txt\n",
                     qPrintable(problems.join(QStringLiteral("; "))));
        return 1;
    }

    // A half-written file must not pass for the icon in a later build.
    QSaveFile file(arguments.at(1));
    QImageWriter writer(&file, "png");
    if (!file.open(QIODevice::WriteOnly) || !writer.write(toolkit::iconImage()) || !file.commit()) {
        std::fprintf(stderr, "writeicon: cannot write %s: %s\n", qPrintable(arguments.at(1)),
                     qPrintable(writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                             : file.errorString()));
        return 1;
    }
    return 0;
}
