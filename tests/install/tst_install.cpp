#include "query_window/querywindow.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/windowreferences.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The keys of the [Desktop Entry] group, as written.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); inEntry && equals > 0)
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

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
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        if (length > quint32(bytes.size() - at - 12))
            return {};
        chunks.append({bytes.mid(at + 4, 4), bytes.mid(at + 8, length)});
        at += 12 + length;
    }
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
    void iconIsTheWindowsIconAsPalettePng();
    void installedProgramStarts();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QTemporaryDir m_prefix;
    QString m_desktopFile;
};

void tst_Install::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {QStringLiteral("--install"), QStringLiteral(BUILD_TREE),
                   QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());

    const QStringList entries = QDir(installed(QStringLiteral("share/applications")))
                                    .entryList({QStringLiteral("*.desktop")});
    QCOMPARE(entries.size(), 1);
    m_desktopFile = installed(QStringLiteral("share/applications/") + entries.first());
}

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
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {m_desktopFile});
    QVERIFY(validate.waitForFinished(10000));
    const QByteArray report = validate.readAll();
    QCOMPARE(validate.exitCode(), 0);
    // Its hints too: a second main category, say, puts the program in two menus.
    QVERIFY2(report.isEmpty(), report.constData());
}

void tst_Install::desktopEntryNamesTheInstalledProgram()
{
    const QMap<QString, QString> entry = desktopEntry(m_desktopFile);
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));

    // The menu shows what the window's caption bar shows.
    const QString caption = Form1->windowTitle();
    QCOMPARE(entry.value(QStringLiteral("Name")), caption);
    QCOMPARE(entry.value(QStringLiteral("Name[zh_CN]")), caption);

    // Exec is looked up in PATH, so it has to be a bare name found in bin.
    const QString exec = entry.value(QStringLiteral("Exec"));
    QVERIFY2(!exec.contains(QLatin1Char('/')) && !exec.contains(QLatin1Char(' ')),
             qPrintable(exec));
    QVERIFY2(QFileInfo(installed(QStringLiteral("bin/") + exec)).isExecutable(), qPrintable(exec));

    const QString icon = entry.value(QStringLiteral("Icon"));
    QVERIFY2(!icon.contains(QLatin1Char('/')) && !icon.endsWith(QLatin1String(".png")),
             qPrintable(icon));
    QVERIFY2(QFile::exists(installed(QStringLiteral("share/icons/hicolor/48x48/apps/") + icon +
                                     QStringLiteral(".png"))),
             qPrintable(icon));
}

void tst_Install::iconIsTheWindowsIconAsPalettePng()
{
    const QString icon = desktopEntry(m_desktopFile).value(QStringLiteral("Icon"));
    QFile file(installed(QStringLiteral("share/icons/hicolor/48x48/apps/") + icon +
                         QStringLiteral(".png")));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();

    const QList<PngChunk> chunks = pngChunks(bytes);
    QVERIFY2(!chunks.isEmpty(), "not a well-formed PNG file");
    QCOMPARE(chunks.first().type, QByteArray("IHDR"));
    const QByteArray &header = chunks.first().data;
    QCOMPARE(header.size(), 13);
    QCOMPARE(qFromBigEndian<quint32>(header.constData()), 48u);
    QCOMPARE(qFromBigEndian<quint32>(header.constData() + 4), 48u);
    QCOMPARE(int(quint8(header[8])), 8); // bits per pixel
    QCOMPARE(int(quint8(header[9])), 3); // colour type: palette
    QByteArrayList types;
    for (const PngChunk &chunk : chunks)
        types << chunk.type;
    QVERIFY(types.contains("PLTE"));
    QVERIFY2(!types.contains("tRNS"), "the icon has transparent pixels");

    // The desktop shows the very picture the window carries.
    QImage written;
    QVERIFY(written.loadFromData(bytes, "PNG"));
    const QImage window = Form1->windowIcon().pixmap(48, 48).toImage();
    QCOMPARE(window.size(), QSize(48, 48));
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32),
             window.convertToFormat(QImage::Format_RGB32));
}

void tst_Install::installedProgramStarts()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    tst_Install test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_install.moc"
