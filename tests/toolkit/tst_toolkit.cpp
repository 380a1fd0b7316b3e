/*
 * Checks the toolkit's fonts, unit conversion, window placement, icon and message boxes through
 * its public functions, inside a real toolkit::Application. Qt Test runs the private slots in the
 * order they are declared, and a slot with a _data partner runs once for each row that partner
 * adds. The tests share no fields: each fetches its row and builds what it needs, so a failure in
 * one leaves nothing behind for the next. The main function sets up fonts and the application
 * before handing over to the test runner.
 */
#include "common/modalbox.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/icon.h"
#include "toolkit/messagebox.h"
#include "toolkit/twips.h"

#include <QFontInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <limits>

class tst_Toolkit : public QObject
{
    Q_OBJECT

private slots:
    void fontsResolveToTheIntendedFaces();
    void fontSizesAreInPixels_data();
    void fontSizesAreInPixels();
    void twipsToPixels_data();
    void twipsToPixels();
    void invalidCoordinatesAreRefused_data();
    void invalidCoordinatesAreRefused();
    void icon();
    void iconAnswersAsItsPixmapsWould_data();
    void iconAnswersAsItsPixmapsWould();
    void messageBox_data();
    void messageBox();
};

void tst_Toolkit::fontsResolveToTheIntendedFaces()
{
    // Comes first so that a font setup problem is reported in the toolkit's own words rather than
    // as a bare name mismatch below.
    const QStringList problems = toolkit::fontProblems();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Qt names a face in the session's language, so each is known by all its names.
    const QStringList song = {QStringLiteral("AR PL UMing CN")};
    const QStringList hei = {QStringLiteral("WenQuanYi Zen Hei Mono"),
                             QStringLiteral("文泉驿等宽正黑"), QStringLiteral("文泉驛等寬正黑")};
    // QFontInfo gives the face that was really matched, while QFont::family() only repeats the
    // name asked for. That is why the substitutes are checked through QFontInfo and the unknown
    // face further down through family().
    const QString songShown = QFontInfo(toolkit::layoutFont(QStringLiteral("宋体"), 18)).family();
    QVERIFY2(song.contains(songShown), qPrintable(songShown));
    const QString heiShown =
        QFontInfo(toolkit::layoutFont(QStringLiteral("黑体"), 18, toolkit::kBold)).family();
    QVERIFY2(hei.contains(heiShown), qPrintable(heiShown));
    // A face the platform lacks and has no substitute for is asked for as it stands.
    QCOMPARE(toolkit::layoutFont(QStringLiteral("NoSuchFace"), 12).family(),
             QStringLiteral("NoSuchFace"));

    // The four-space captions line up only if a space is half an ideograph.
    for (const QString &face : {QStringLiteral("宋体"), QStringLiteral("黑体")}) {
        // The floating-point metrics keep fractions of a pixel, so a small drift in the space
        // width is not rounded away before the comparison.
        const QFontMetricsF metrics(toolkit::layoutFont(face, 18));
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("    ")),
                 metrics.horizontalAdvance(QStringLiteral("名名")));
    }
}

void tst_Toolkit::fontSizesAreInPixels_data()
{
    // The expected sizes follow from 96 pixels and 72 points to the inch: 14.25 × 96 / 72 = 19.
    // The rows all come out whole, so they say nothing about rounding.
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("pixels");
    QTest::newRow("18 pt") << 18.0 << 24;
    QTest::newRow("14.25 pt") << 14.25 << 19;
    QTest::newRow("12 pt") << 12.0 << 16;
}

void tst_Toolkit::fontSizesAreInPixels()
{
    QFETCH(qreal, points);
    QFETCH(int, pixels);
    const QFont font = toolkit::layoutFont(QStringLiteral("宋体"), points, toolkit::kBold);
    QCOMPARE(font.pixelSize(), pixels);
    QCOMPARE(font.weight(), QFont::Bold);
    // Asking for bold must switch on bold alone, with no other style coming along.
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
}

void tst_Toolkit::twipsToPixels_data()
{
    // The rows take 15 twips to the pixel: 9090 / 15 = 606, and 4552.5 / 15 = 303.5, which becomes
    // 304. The negative half, -7.5 / 15 = -0.5, must give -1, which rounding by adding a half and
    // taking the floor would turn into 0.
    QTest::addColumn<float>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("whole") << 9090.0f << 606;
    QTest::newRow("half a pixel rounds away from zero") << 4552.5f << 304;
    QTest::newRow("just under half") << 7.4f << 0;
    QTest::newRow("negative") << -1500.0f << -100;
    QTest::newRow("negative half") << -7.5f << -1;
}

void tst_Toolkit::twipsToPixels()
{
    QFETCH(float, twips);
    QFETCH(int, pixels);
    QCOMPARE(toolkit::pixelsFromTwips(twips), pixels);
}

void tst_Toolkit::invalidCoordinatesAreRefused_data()
{
    // None of these has an int pixel value: 1e30 is finite, but even divided by 15 it is far
    // beyond the range of int.
    QTest::addColumn<float>("twips");
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("too large") << 1e30f;
}

void tst_Toolkit::invalidCoordinatesAreRefused()
{
    QFETCH(float, twips);
    QWidget window;
    // Taken before the calls, so the last comparison shows that a refused coordinate left the
    // window where it was.
    const QPoint before = window.pos();
    QVERIFY_THROWS_EXCEPTION(toolkit::ToolkitError, toolkit::setOuterLeft(window, twips));
    QVERIFY_THROWS_EXCEPTION(toolkit::ToolkitError, toolkit::setOuterHeight(window, twips));
    QCOMPARE(window.pos(), before);
}

// The window's icon comes in the sizes taskbars and switchers ask for, each the two-colour
// picture, none scaled from another.
void tst_Toolkit::icon()
{
    const QIcon icon = toolkit::applicationIcon();
    QList<QSize> sizes = icon.availableSizes();
    // The order of availableSizes() is not part of what is tested, so the list is sorted first;
    // width is enough of a key because the expected sizes are square.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
    QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
    for (const QSize &size : sizes) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        QVERIFY(!image.hasAlphaChannel());
        // Counts the pixels of each colour. A single blended pixel from smoothing or scaling would
        // add a third key and fail the comparison of keys, which QMap returns in ascending order,
        // red before yellow.
        QMap<QRgb, int> used;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++used[image.pixel(x, y)];
        QCOMPARE(used.keys(), (QList<QRgb>{qRgb(255, 0, 0), qRgb(255, 255, 0)}));
        // Four characters' worth of red, not a stray dot, and more ground than ink.
        const int pixels = size.width() * size.height();
        // At 16 × 16 there are 256 pixels and 256 / 10 is 25, so at least 26 must be red.
        QVERIFY2(used[qRgb(255, 0, 0)] > pixels / 10, qPrintable(QString::number(size.width())));
        QVERIFY(used[qRgb(255, 255, 0)] > used[qRgb(255, 0, 0)]);
    }
}

void tst_Toolkit::iconAnswersAsItsPixmapsWould_data()
{
    // The rows cover exact, in-between and out-of-range sizes as well as the modes and the on
    // state. QIcon never answers larger than asked and does not enlarge pixmaps, so 256 × 256
    // yields no more than the 128 × 128 picture.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QIcon::State>("state");
    QTest::newRow("drawn size, on") << QSize(32, 32) << QIcon::Normal << QIcon::On;
    QTest::newRow("between drawn sizes") << QSize(40, 40) << QIcon::Normal << QIcon::Off;
    QTest::newRow("below the smallest") << QSize(8, 8) << QIcon::Normal << QIcon::Off;
    QTest::newRow("above the largest") << QSize(256, 256) << QIcon::Normal << QIcon::Off;
    QTest::newRow("not square") << QSize(64, 24) << QIcon::Normal << QIcon::Off;
    QTest::newRow("disabled") << QSize(48, 48) << QIcon::Disabled << QIcon::Off;
    QTest::newRow("disabled, between sizes") << QSize(20, 20) << QIcon::Disabled << QIcon::Off;
    QTest::newRow("active") << QSize(48, 48) << QIcon::Active << QIcon::Off;
    QTest::newRow("selected, on") << QSize(24, 24) << QIcon::Selected << QIcon::On;
}

// The icon makes its drawn sizes only when asked for; whatever is asked of it, it answers as
// Qt's own icon holding those pixmaps does.
void tst_Toolkit::iconAnswersAsItsPixmapsWould()
{
    QFETCH(QSize, size);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QIcon::State, state);
    const QIcon icon = toolkit::applicationIcon();
    // The reference icon is given pixmaps for the normal, off state only, so for other modes and
    // states Qt works out the answer itself, and the toolkit's icon has to match that.
    QIcon pixmaps;
    for (const QSize &drawn : icon.availableSizes())
        pixmaps.addPixmap(icon.pixmap(drawn));

    QCOMPARE(icon.availableSizes(mode, state), pixmaps.availableSizes(mode, state));
    QCOMPARE(icon.actualSize(size, mode, state), pixmaps.actualSize(size, mode, state));
    const QImage shown = icon.pixmap(size, mode, state).toImage();
    // Without this, two null images would compare equal and the row would pass with nothing drawn.
    QVERIFY(!shown.isNull());
    QCOMPARE(shown, pixmaps.pixmap(size, mode, state).toImage());

    // Paints into a transparent image with a margin of 3 pixels on every side, so a wrong
    // alignment or drawing outside the rectangle shows up as a difference too.
    const auto painted = [&](const QIcon &from) {
        QImage image(size + QSize(6, 6), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        from.paint(&painter, QRect(QPoint(3, 3), size), Qt::AlignCenter, mode, state);
        return image;
    };
    QCOMPARE(painted(icon), painted(pixmaps));
}

void tst_Toolkit::messageBox_data()
{
    QTest::addColumn<bool>("error");
    QTest::newRow("message") << false;
    QTest::newRow("error that ends the program") << true;
}

void tst_Toolkit::messageBox()
{
    QFETCH(bool, error);
    QString title, text, button;
    QStringList spoken;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool buttonIconless = false, modal = false;
    const auto show = [error] {
        const QString prompt = QStringLiteral("提示 <b>不是</b> 富文本");
        error ? toolkit::showError(nullptr, prompt) : toolkit::showMessage(nullptr, prompt);
    };
    // The checks inside the callback return from the callback alone when they fail, not from the
    // test. What the box shows is therefore copied into locals, whose starting values would not
    // pass the comparisons below.
    QVERIFY(withModalBox(show, [&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        spoken = spokenTexts(box);
        icon = box->icon();
        // A box given a custom pixmap also reports NoIcon, so the pixmap must be null before the
        // box counts as having no icon.
        if (icon == QMessageBox::NoIcon)
            QVERIFY(box->iconPixmap().isNull());
        modal = box->isModal();
        QCOMPARE(box->buttons().size(), 1);
        button = box->buttons().first()->text();
        buttonIconless = box->buttons().first()->icon().isNull();
    }));
    QCOMPARE(title, QStringLiteral("工程1"));
    QCOMPARE(text, QStringLiteral("提示 <b>不是</b> 富文本"));
    // Shown as typed: as rich text the tags would vanish from the box and from a screen reader.
    QCOMPARE(spoken, QStringList{text});
    // Desktop themes would make the standard OK read 确定(O) and give it an icon.
    QCOMPARE(button, QStringLiteral("确定"));
    QVERIFY(buttonIconless);
    QCOMPARE(icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
    QVERIFY(modal);
}

// Written out because QTEST_MAIN would create a plain QApplication. The substitutes are registered
// before the application exists, so they are in place for any font looked up from its construction
// onwards. The exit status is the one qExec returns, nonzero when tests fail.
int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    tst_Toolkit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolkit.moc"
