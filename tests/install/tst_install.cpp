/*
 * Installs the build tree into a temporary prefix with CMake and checks what a desktop would find
 * there: the menu entry, its icons, the software centres' description and the program itself.
 * initTestCase does the install and records the entry's path and icon name; the other slots read
 * these and the prefix without changing them, so none depends on another having run. Some files
 * are parsed here, others are handed to external tools whose report or picture is judged. The
 * title and the icon pictures are compared with the live query window, reached through Form1.
 */
#include "common/childprocess.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace std::chrono_literals;

namespace {

// The keys of the [Desktop Entry] group, as written.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty map, so it looks to callers like an entry whose keys are
    // all missing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // A header line switches reading on or off, so the keys of a later group cannot replace
        // those of the entry. Other lines are cut at their first equals sign: "Exec=a b=c" gives
        // the key Exec and the value "a b=c". A line without the sign, or starting with it, is
        // passed over, and a repeated key keeps its last value.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); inEntry && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// A chunk without its length and checksum; the type is the four letters as bytes, such as IHDR.
struct PngChunk
{
    QByteArray type;
    QByteArray data;
};

// The chunks of a PNG file, or none when the signature or a chunk's length is wrong.
QList<PngChunk> pngChunks(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return {};
    QList<PngChunk> chunks;
    qsizetype at = signature.size();
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum: 12 bytes
    // besides the data. An IHDR of 13 bytes right after the signature moves "at" from 8 to 33. The
    // checksum is stepped over, not compared.
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        // The loop's condition keeps this subtraction from going below zero. The length has to be
        // tested before mid() is called, since mid() returns a shorter array without complaint
        // when the bytes run out.
        if (length > quint32(bytes.size() - at - 12))
            return {};
        chunks.append({bytes.mid(at + 4, 4), bytes.mid(at + 8, length)});
        at += 12 + length;
    }
    // One to eleven bytes left over are a chunk cut short, and then the chunks already read are
    // dropped too.
    return at == bytes.size() ? chunks : QList<PngChunk>{};
}

} // namespace

class tst_Install : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void desktopEntryValidates();
    void desktopEntryNamesTheInstalledProgram();
    void desktopIcons_data();
    void desktopIcons();
    void scalableIconIsTheSameDrawing();
    void metainfoValidates();
    void installedProgramStarts();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    // For "48x48" and "png" this is share/icons/hicolor/48x48/apps/, the entry's icon name, then
    // ".png". It needs m_iconName, so it gives no usable path before initTestCase has run.
    QString iconFile(const QString &size, const QString &suffix) const
    {
        return installed(
            QStringLiteral("share/icons/hicolor/%1/apps/%2.%3").arg(size, m_iconName, suffix));
    }

    // Removes the installed tree when the test object is destroyed at the end of main.
    QTemporaryDir m_prefix;
    QString m_desktopFile;
    QString m_iconName;
};

// When a check fails here, Qt Test runs none of the test slots, so they can count on a finished
// install and exactly one desktop entry.
void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const testsupport::Run install = testsupport::run(
        QStringLiteral(CMAKE_PROGRAM),
        {QStringLiteral("--install"), QStringLiteral(BUILD_TREE), QStringLiteral("--prefix"),
         m_prefix.path()},
        20s, testsupport::mergeChannels);
    VERIFY_RAN(install);
    QVERIFY2(install.exitCode == 0, install.standardOutput.constData());

    const QStringList entries = QDir(installed(QStringLiteral("share/applications")))
                                    .entryList({QStringLiteral("*.desktop")});
    // QCOMPARE returns on a mismatch, so first() below is not reached with an empty list.
    QCOMPARE(entries.size(), 1);
    m_desktopFile = installed(QStringLiteral("share/applications/") + entries.first());
    // A missing Icon key leaves this empty; desktopEntryNamesTheInstalledProgram is where that is
    // reported.
    m_iconName = desktopEntry(m_desktopFile).value(QStringLiteral("Icon"));
}

// The window has to go while the application object still exists, and this slot runs inside qExec,
// before main's locals are destroyed.
void tst_Install::cleanupTestCase()
{
    Form1.unload();
}

void tst_Install::desktopEntryValidates()
{
    const QString validator = QStringLiteral(DESKTOP_FILE_VALIDATE);
    QVERIFY2(QFileInfo(validator).isExecutable(),
             "desktop-file-validate was not found when the build was configured; install the "
             "package desktop-file-utils");
    const testsupport::Run validate = testsupport::run(
        validator, {m_desktopFile}, 10s,
        testsupport::mergeChannels);
    VERIFY_RAN(validate);
    const QByteArray &report = validate.standardOutput;
    QCOMPARE(validate.exitCode, 0);
    // Its hints too: a second main category, say, puts the program in two menus.
    QVERIFY2(report.isEmpty(), report.constData());
}

void tst_Install::desktopEntryNamesTheInstalledProgram()
{
    const QMap<QString, QString> entry = desktopEntry(m_desktopFile);
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));

    // The app grid shows about 12 characters of the name; the full title is the comment, as
    // the window's caption bar shows it.
    const QString name = entry.value(QStringLiteral("Name"));
    // size() counts UTF-16 units, so a Chinese character in common use counts as one, like a Latin
    // letter.
    QVERIFY2(!name.isEmpty() && name.size() <= 12, qPrintable(name));
    QCOMPARE(entry.value(QStringLiteral("Comment")), Form1->windowTitle());

    // Exec is looked up in PATH, so it has to be a bare name found in bin.
    const QString exec = entry.value(QStringLiteral("Exec"));
    QVERIFY2(!exec.contains(QLatin1Char('/')) && !exec.contains(QLatin1Char(' ')),
             qPrintable(exec));
    QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable(), qPrintable(exec));

    // A theme icon name, not a file.
    QVERIFY2(!m_iconName.isEmpty() && !m_iconName.contains(QLatin1Char('/')) &&
                 !m_iconName.contains(QLatin1Char('.')),
             qPrintable(m_iconName));
}

void tst_Install::desktopIcons_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

// Every size a desktop looks for, as an 8-bit palette PNG without transparency, each the
// window's own picture where the window has that size.
void tst_Install::desktopIcons()
{
    QFETCH(int, size);
    // arg() replaces both %1 markers at once: 48 gives "48x48".
    QFile file(iconFile(QStringLiteral("%1x%1").arg(size), QStringLiteral("png")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();

    const QList<PngChunk> chunks = pngChunks(bytes);
    QVERIFY2(!chunks.isEmpty(), "not a well-formed PNG file");
    QCOMPARE(chunks.first().type, QByteArray("IHDR"));
    const QByteArray &header = chunks.first().data;
    // Makes the fixed offsets below valid: width in bytes 0 to 3, height in 4 to 7, both
    // big-endian, then bit depth and colour type.
    QCOMPARE(header.size(), 13);
    QCOMPARE(qFromBigEndian<quint32>(header.constData()), quint32(size));
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 4), quint32(size));
    QCOMPARE(int(quint8(header[8])), 8); // bits per pixel
    QCOMPARE(int(quint8(header[9])), 3); // colour type: palette
    QByteArrayList types;
    for (const PngChunk &chunk : chunks)
        types << chunk.type;
    QVERIFY(types.contains("PLTE"));
    // A palette image has no alpha channel; a tRNS chunk is the one place it can hold
    // transparency.
    QVERIFY2(!types.contains("tRNS"), "the icon has transparent pixels");

    QImage written;
    QVERIFY(written.loadFromData(bytes, "PNG"));
    // QImage's comparison also takes the pixel format into account, so the palette image and the
    // icon's pixmap are both brought to RGB32 first.
    written = written.convertToFormat(QImage::Format_RGB32);
    const QIcon windowIcon = Form1->windowIcon();
    if (windowIcon.availableSizes().contains(QSize(size, size))) {
        QCOMPARE(written,
                 windowIcon.pixmap(size, size).toImage().convertToFormat(QImage::Format_RGB32));
    } else {
        // With no window picture to compare, the set of colours must be exactly pure red and pure
        // yellow. One blended edge pixel adds a third colour and fails, and so does a blank icon,
        // which has only one.
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                colours << written.pixel(x, y);
        QCOMPARE(colours, (QSet<QRgb>{qRgb(255, 0, 0), qRgb(255, 255, 0)}));
    }
}

// The SVG, rendered by the library desktops draw icons with, shows what the largest PNG shows,
// but for the antialiased edges.
void tst_Install::scalableIconIsTheSameDrawing()
{
    const QString renderer = QStringLiteral(RSVG_CONVERT);
    QVERIFY2(QFileInfo(renderer).isExecutable(),
             "rsvg-convert was not found when the build was configured; install the package "
             "librsvg2-bin");
    const QString svg = iconFile(QStringLiteral("scalable"), QStringLiteral("svg"));
    QVERIFY2(QFile::exists(svg), qPrintable(svg));
    QImage bitmap(iconFile(QStringLiteral("256x256"), QStringLiteral("png")));
    QVERIFY(!bitmap.isNull());
    bitmap = bitmap.convertToFormat(QImage::Format_RGB32);

    // The channels stay apart here, unlike in the other runs: standard output is the PNG itself,
    // and a warning mixed into it would spoil the image. Standard error is kept for the failure
    // message.
    const testsupport::Run render = testsupport::run(
        renderer, {QStringLiteral("--width=256"), QStringLiteral("--height=256"), svg}, 10s);
    VERIFY_RAN(render);
    QCOMPARE(render.exitCode, 0);
    QImage rendered;
    QVERIFY2(rendered.loadFromData(render.standardOutput, "PNG"), render.standardError.constData());
    QCOMPARE(rendered.size(), bitmap.size());
    // ARGB32 keeps the alpha that the loop tests; RGB32 would make each pixel look opaque.
    rendered = rendered.convertToFormat(QImage::Format_ARGB32);

    int same = 0;
    int red = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb pixel = rendered.pixel(x, y);
            QVERIFY2(qAlpha(pixel) == 255, "the SVG has transparent pixels");
            // Red and yellow differ only in green: below half of it, a pixel is red ink.
            const bool ink = qGreen(pixel) < 128;
            red += ink;
            // Adds one when both pictures call the pixel red or both call it not red, so
            // background counts as agreement as well as ink.
            same += ink == (bitmap.pixel(x, y) == qRgb(255, 0, 0));
        }
    const int pixels = bitmap.width() * bitmap.height();
    // Agreement alone would also pass if both pictures were nearly empty. Of 65536 pixels, more
    // than 6553 must be red.
    QVERIFY2(red > pixels / 10, "the SVG shows almost no characters");
    // For 256 by 256 pixels the bound is 64880, which leaves room for 656 that differ along the
    // edges.
    QVERIFY2(same >= pixels * 99 / 100,
             qPrintable(QStringLiteral("%1 of %2 pixels agree").arg(same).arg(pixels)));
}

// The software centres' description, and that it names the installed desktop entry.
void tst_Install::metainfoValidates()
{
    const QString validator = QStringLiteral(APPSTREAMCLI);
    QVERIFY2(QFileInfo(validator).isExecutable(),
             "appstreamcli was not found when the build was configured; install the package "
             "appstream");
    // Asked separately, so that a missing description is reported as such and does not rest on how
    // the validator treats a tree without one.
    QVERIFY(!QDir(installed(QStringLiteral("share/metainfo")))
                 .entryList({QStringLiteral("*.metainfo.xml")})
                 .isEmpty());
    // The whole prefix is passed, not one file, because the description is checked together with
    // the desktop entry it refers to.
    const testsupport::Run validate = testsupport::run(
        validator,
        {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
         m_prefix.path()},
        20s, testsupport::mergeChannels);
    VERIFY_RAN(validate);
    const QByteArray &report = validate.standardOutput;
    QVERIFY2(validate.exitCode == 0, report.constData());
    // Its pedantic remarks too.
    QVERIFY2(!report.contains("I:") && !report.contains("P:") && !report.contains("W:"),
             report.constData());
}

void tst_Install::installedProgramStarts()
{
    testsupport::ChildProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program open its window on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(installed(QStringLiteral("bin/score-query")));
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // A program that cannot start (no platform plugin, a missing library) is gone by now.
    const bool ended = program.waitForFinished(1000);
    QVERIFY2(!ended, qPrintable(QStringLiteral("ended with status %1: %2")
                                    .arg(program.exitCode())
                                    .arg(QString::fromLocal8Bit(program.readAll()))));
}

// The locals are destroyed in reverse order, so the test object and its temporary directory go
// before the application.
int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    tst_Install test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
