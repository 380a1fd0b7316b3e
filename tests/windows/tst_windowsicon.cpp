// The .ico that the Windows program carries as its resource, read back as an icon reader does:
// every size the pixels of the window's own images, the largest those of the desktop's PNG.

#include "common/childprocess.h"
#include "toolkit/iconimages.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <iterator>

using namespace std::chrono_literals;

namespace {

// The channels are merged so that the program's error messages are part of the output printed when
// a check on its exit code fails.
testsupport::Run writeIcon(const QStringList &arguments)
{
    return testsupport::run(QStringLiteral(WRITEICON_PROGRAM), arguments, 20s,
                            testsupport::mergeChannels);
}

// Builds the expected picture from the compiled-in pixel arrays, or returns a null image when none
// has that size; callers must check for that.
QImage windowImage(int size)
{
    for (const toolkit::iconimages::Image &drawn : toolkit::iconimages::kImages) {
        if (drawn.size != size)
            continue;
        // This constructor wraps the array without copying it. The third size is the bytes per
        // line, one byte per pixel, stated because QImage otherwise assumes lines padded to 4
        // bytes. The conversion below gives the result its own pixels.
        QImage image(drawn.pixels, size, size, size, QImage::Format_Indexed8);
        image.setColorTable(QList<QRgb>(std::begin(toolkit::iconimages::kPalette),
                                        std::end(toolkit::iconimages::kPalette)));
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    return {};
}

} // namespace

class tst_WindowsIcon : public QObject
{
    Q_OBJECT

private slots:
    void everySizeAsDrawn();
    void sizesAreChecked_data();
    void sizesAreChecked();
};

void tst_WindowsIcon::everySizeAsDrawn()
{
    QTemporaryDir dir;
    const QString ico = dir.filePath(QStringLiteral("icon.ico"));
    const QString png = dir.filePath(QStringLiteral("256.png"));
    // One run writes both the PNG and the icon, so the 256-pixel entry is compared with a PNG
    // drawn from the same request.
    const testsupport::Run written =
        writeIcon({QStringLiteral("--svg"), dir.filePath(QStringLiteral("icon.svg")),
                   QStringLiteral("--png"), QStringLiteral("256"), png, QStringLiteral("--ico"),
                   ico, QStringLiteral("16,24,32,48,64,128,256")});
    VERIFY_RAN(written);
    QVERIFY2(written.exitCode == 0, written.standardOutput.constData());

    QImageReader reader(ico, "ico");
    const QList<int> sizes = {16, 24, 32, 48, 64, 128, 256};
    QCOMPARE(reader.imageCount(), sizes.size());
    // The index ties each entry to its size, so the file must hold them in the order they were
    // asked for.
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        // QImage equality also compares formats, so both sides are brought to ARGB32 first.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        const int size = sizes[i];
        QCOMPARE(image.size(), QSize(size, size));
        const QImage expected =
            size == 256 ? QImage(png).convertToFormat(QImage::Format_ARGB32) : windowImage(size);
        QVERIFY2(!expected.isNull(), qPrintable(QString::number(size)));
        QVERIFY2(image == expected, qPrintable(QStringLiteral("%1 × %1 differs").arg(size)));
    }
}

void tst_WindowsIcon::sizesAreChecked_data()
{
    // In the first row 16 is acceptable and 512 is not, so the whole list has to be checked; in
    // the second each size is acceptable alone and only the repeat is wrong.
    QTest::addColumn<QString>("sizes");
    QTest::newRow("larger than an icon holds") << QStringLiteral("16,512");
    QTest::newRow("twice") << QStringLiteral("32,32");
    QTest::newRow("none") << QString();
}

// A wrong list is refused before anything is written.
void tst_WindowsIcon::sizesAreChecked()
{
    QFETCH(QString, sizes);
    QTemporaryDir dir;
    const QString ico = dir.filePath(QStringLiteral("icon.ico"));
    const testsupport::Run refused = writeIcon(
        {QStringLiteral("--svg"), dir.filePath(QStringLiteral("icon.svg")), QStringLiteral("--ico"),
         ico, sizes});
    // Separates a program that did not run properly from one that ran and refused; only then does
    // the exit code mean anything.
    VERIFY_RAN(refused);
    QCOMPARE(refused.exitCode, 2);
    // The temporary directory is new for each row, so a file found here could only come from this
    // run.
    QVERIFY(!QFile::exists(ico));
}

// No GUI application is needed, since QImage and QImageReader work without a display; QPixmap
// would not.
QTEST_GUILESS_MAIN(tst_WindowsIcon)
#include "tst_windowsicon.moc"
