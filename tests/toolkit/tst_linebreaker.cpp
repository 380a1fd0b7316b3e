/*
 * Checks how text is broken into lines, first by LineBreaker alone and then in the label and
 * button that wrap with it. The pure breaking rules run against a made-up width function, so their
 * expected lines hold whatever fonts are present; later tests repeat the work with real font
 * metrics at fixed pixel sizes. firstPiece() states the rule for unbreakable pieces a second time,
 * and checkParagraph() uses it to judge output that has no literal expectation. The widget tests
 * compare lines() with the breaker's result or with literal lines, and look at grabbed pixels to
 * see that the text was really painted.
 */
#include "toolkit/fonts.h"
#include "toolkit/linebreaker.h"
#include "toolkit/wrappedwidgets.h"

#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using toolkit::LineBreaker;
using toolkit::WrappedButton;
using toolkit::WrappedLabel;

namespace {

// Deterministic stand-in for a CJK font: wide units (ideographs, full-width punctuation,
// each half of a surrogate pair) are 2, everything else 1.
qreal unitWidths(QStringView piece)
{
    // Counts UTF-16 units, not characters, so a surrogate pair is 4 wide, "中" is 2 and "é" is 1.
    // The widths in the breaksLines rows are in these units.
    qreal width = 0;
    for (QChar c : piece)
        width += c.unicode() >= 0x2e80 ? 2 : 1;
    return width;
}

// The piece rule, stated independently of the breaker so its output can be checked.
QStringView firstPiece(QStringView text)
{
    // The ASCII bound comes first because isLetterOrNumber() is also true of "中", "é" and "２",
    // which would otherwise join into runs. The text must not be empty, as front() is read
    // straight away.
    auto asciiAlnum = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    if (asciiAlnum(text.front())) {
        qsizetype n = 1;
        while (n < text.size() && asciiAlnum(text[n]))
            ++n;
        return text.first(n);
    }
    // Only a high half followed by a low one makes a pair. A lone half, or a pair in reverse
    // order, falls through to a piece of one unit.
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return text.first(2);
    return text.first(1);
}

// Adds up the pieces' widths instead of measuring the whole text at once, since a font may kern
// across a piece boundary and give another total. The loop ends because firstPiece() takes at
// least one unit each time.
qreal piecewiseWidth(const LineBreaker::Measure &measure, QStringView text)
{
    qreal width = 0;
    while (!text.isEmpty()) {
        const QStringView piece = firstPiece(text);
        width += measure(piece);
        text = text.sliced(piece.size());
    }
    return width;
}

// The lines of one paragraph give it back, fit the width unless they are a single piece, and
// are greedy: the next line's first piece would not have fitted on the line before.
void checkParagraph(const LineBreaker::Measure &measure, QStringView paragraph,
                    const QStringList &lines, qreal width)
{
    // A failed check returns from this helper only, and the calling test carries on. That is why
    // keepsEveryUnitGreedily() asks currentTestFailed() after each call.
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.join(QString()), paragraph.toString());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // An empty line is right only as the sole line of an empty paragraph; anywhere else the
        // breaker has produced a line without taking any text.
        QVERIFY2(!line.isEmpty() || lines.size() == 1, qPrintable(lines.join(u'|')));
        // The emptiness test must stand first, because firstPiece() may not be given an empty
        // text.
        const bool onePiece = !line.isEmpty() && firstPiece(line).size() == line.size();
        const qreal lineWidth = piecewiseWidth(measure, line);
        QVERIFY2(onePiece || lineWidth <= width,
                 qPrintable(
                     QStringLiteral("line %1 \"%2\" is %3 wide").arg(i).arg(line).arg(lineWidth)));
        if (i + 1 < lines.size()) {
            const qreal withNext = lineWidth + measure(firstPiece(lines[i + 1]));
            // Written as a negated <= and not as >, so that a NaN width would count as leaving no
            // room, which is what the NaN row of breaksLines expects.
            QVERIFY2(
                !(withNext <= width),
                qPrintable(QStringLiteral("line %1 \"%2\" had room for more").arg(i).arg(line)));
        }
    }
}

// Pixel sizes keep the widths independent of the screen's resolution. The family is not looked up
// here: Qt quietly substitutes another face for a missing one, which is what isInstalled() is
// there to catch.
QFont installedFont(const QString &family, int pixelSize, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// By any of its names: a Chinese session lists WenQuanYi Zen Hei Mono as 文泉驿等宽正黑.
bool isInstalled(const QFont &font)
{
    // family() gives the name that was asked for, not the face Qt settled on, so a substituted
    // font is still reported as missing.
    return QFontDatabase::hasFamily(font.family());
}

// Kept in two parts so that checkTitleLines() can rebuild both expected lines around the spaces
// between them.
const QString titleWords = QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师");
const QString titleQuery = QStringLiteral("笔试成绩查询");

QString titleText()
{
    // checkTitleLines() counts on the same 17 spaces; change both together.
    return titleWords + QString(17, u' ') + titleQuery;
}

QFont titleFont()
{
    return installedFont(QStringLiteral("WenQuanYi Zen Hei Mono"), 24, true);
}

// The title's trailing spaces go partly to the end of line one, the rest lead line two.
void checkTitleLines(const QStringList &lines, const QFontMetricsF &metrics)
{
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(titleWords));
    const QString tail = lines[0].sliced(titleWords.size());
    QVERIFY2(tail.size() <= 2 && tail == QString(tail.size(), u' '), qPrintable(lines[0]));
    // Nothing is trimmed at the break: if two spaces end line one, exactly 15 must lead line two.
    QCOMPARE(lines[1], QString(17 - tail.size(), u' ') + titleQuery);
    QVERIFY(metrics.horizontalAdvance(lines[0]) <= 553);
    // One more space would have passed the limit, so line one took as many as it could. The 553
    // here is the width both callers lay the title out for.
    QVERIFY(metrics.horizontalAdvance(lines[0] + u' ') > 553);
}

// Pixels of the grab that differ from the widget's background.
QRect inkBounds(const QImage &image, QRgb background)
{
    // A null rectangle united with another gives the other, so the bounds start at the first
    // differing pixel and stay empty when there is none.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table of rows for
// the slot it is named after.
class tst_LineBreaker : public QObject
{
    Q_OBJECT

private slots:
    void breaksLines_data();
    void breaksLines();
    void measuresWholePieces_data();
    void measuresWholePieces();
    void keepsEveryUnitGreedily();
    void measuresFractionalWidths();
    void breaksTitleWithRealFont();
    void breaksButtonCaptionOneCharacterPerLine_data();
    void breaksButtonCaptionOneCharacterPerLine();
    void wrapsUsageNotes();

    void labelPaintsTitle();
    void labelBreaksAgainOnChange();
    void labelMeasuresAsTheFont_data();
    void labelMeasuresAsTheFont();
    void buttonCentresCaption_data();
    void buttonCentresCaption();
    void enterPressesOnlyTheFocusedButton();
};

void tst_LineBreaker::breaksLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QStringList>("lines");

    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal infinity = std::numeric_limits<qreal>::infinity();
    const QString smile = QStringLiteral("😀");
    // The two halves of the same 😀, so that high + low would be a valid pair and the rows below
    // can tell a lone or reversed half from one.
    const QString high(QChar(0xd83d));
    const QString low(QChar(0xde00));

    QTest::newRow("empty text is one empty line") << QString() << 10.0 << QStringList{u""_s};
    QTest::newRow("fits") << u"中文字"_s << 6.0 << QStringList{u"中文字"_s};
    QTest::newRow("between ideographs") << u"中文字"_s << 5.0 << QStringList{u"中文"_s, u"字"_s};
    // Four ideographs fill the 8 units and the fifth is left over; a balanced layout would give
    // three and two.
    QTest::newRow("greedy, not balanced")
        << u"中中中中中"_s << 8.0 << QStringList{u"中中中中"_s, u"中"_s};
    QTest::newRow("space kept at line end") << u"中 文"_s << 3.0 << QStringList{u"中 "_s, u"文"_s};
    QTest::newRow("inside a run of spaces")
        << u"中   文"_s << 3.0 << QStringList{u"中 "_s, u"  "_s, u"文"_s};
    QTest::newRow("spaces kept at line start")
        << u"中中  ab"_s << 4.0 << QStringList{u"中中"_s, u"  ab"_s};
    QTest::newRow("no room for the first piece")
        << u"a中b"_s << 2.0 << QStringList{u"a"_s, u"中"_s, u"b"_s};
    // 2 + 4 is over 5 on either side of the number, so it gets a line of its own instead of being
    // cut to fill the first one.
    QTest::newRow("letters and digits kept together")
        << u"年2022年"_s << 5.0 << QStringList{u"年"_s, u"2022"_s, u"年"_s};
    QTest::newRow("run wider than the width") << u"ab2022cd"_s << 3.0 << QStringList{u"ab2022cd"_s};
    // The hyphen closes its line at exactly 5 units. The eight digits after it are wider than 5
    // but form one piece, so they overflow whole.
    QTest::newRow("hyphen splits a number")
        << u"0000-00000000"_s << 5.0 << QStringList{u"0000-"_s, u"00000000"_s};
    QTest::newRow("punctuation is a piece") << u"a,b"_s << 2.0 << QStringList{u"a,"_s, u"b"_s};
    QTest::newRow("non-ASCII letters are single pieces")
        << u"aé２０"_s << 1.0 << QStringList{u"a"_s, u"é"_s, u"２"_s, u"０"_s};
    QTest::newRow("surrogate pair never split")
        << (smile + smile) << 2.0 << QStringList{smile, smile};
    QTest::newRow("surrogate pairs side by side")
        << (smile + smile) << 8.0 << QStringList{smile + smile};
    QTest::newRow("lone surrogates are single pieces")
        << (high + u'a' + low + high) << 2.0 << QStringList{high, u"a"_s, low, high};
    // Width 3 is less than the two halves together, 4. Taken for a pair, they would have stayed on
    // one line.
    QTest::newRow("reversed pair is two pieces") << (low + high) << 3.0 << QStringList{low, high};

    QTest::newRow("CR LF") << u"a\r\nb"_s << 10.0 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone LF") << u"a\nb"_s << 10.0 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("lone CR") << u"a\rb"_s << 10.0 << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("trailing CR LF") << u"a\r\n"_s << 10.0 << QStringList{u"a"_s, u""_s};
    QTest::newRow("only CR LF") << u"\r\n"_s << 10.0 << QStringList{u""_s, u""_s};
    QTest::newRow("LF CR is two breaks")
        << u"a\n\rb"_s << 10.0 << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("CR CR") << u"a\r\rb"_s << 10.0 << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("empty paragraph")
        << u"a\r\n\r\nb"_s << 10.0 << QStringList{u"a"_s, u""_s, u"b"_s};
    // Both lines fill the 4 units exactly, so a break that was given any width would push a
    // character down.
    QTest::newRow("break takes no width")
        << u"中文\r\n字字"_s << 4.0 << QStringList{u"中文"_s, u"字字"_s};
    QTest::newRow("each paragraph wraps")
        << u"中文字\n中文"_s << 4.0 << QStringList{u"中文"_s, u"字"_s, u"中文"_s};

    // With no usable width each piece still gets a line, so breaking always moves forward.
    // Comparisons with NaN are false, so a test of "sum <= width" refuses each piece just as zero
    // does.
    const QStringList onePerPiece{u"ab"_s, u" "_s, u"中"_s, u"。"_s};
    QTest::newRow("zero width") << u"ab 中。"_s << 0.0 << onePerPiece;
    QTest::newRow("negative width") << u"ab 中。"_s << -5.0 << onePerPiece;
    QTest::newRow("NaN width") << u"ab 中。"_s << nan << onePerPiece;
    QTest::newRow("infinite width") << u"ab 中。"_s << infinity << QStringList{u"ab 中。"_s};
}

void tst_LineBreaker::breaksLines()
{
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(QStringList, lines);
    QCOMPARE(LineBreaker(unitWidths).breakLines(text, width), lines);
}

void tst_LineBreaker::measuresWholePieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("run of letters and digits")
        << u"ab12 Cd"_s << QStringList{u"ab12"_s, u" "_s, u"Cd"_s};
    QTest::newRow("ideographs one by one")
        << u"2022年下"_s << QStringList{u"2022"_s, u"年"_s, u"下"_s};
    QTest::newRow("underscore ends a run") << u"a_b"_s << QStringList{u"a"_s, u"_"_s, u"b"_s};
    QTest::newRow("surrogate pair whole") << u"x😀"_s << QStringList{u"x"_s, u"😀"_s};
    QTest::newRow("breaks are never measured")
        << u"a\r\nb\rc\n"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
}

void tst_LineBreaker::measuresWholePieces()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QSet<QString> measured;
    // Records what the breaker asks to have measured, then answers as unitWidths does. The set is
    // captured by reference and is declared first, so it outlives the breaker.
    const LineBreaker breaker([&](QStringView piece) {
        measured.insert(piece.toString());
        return unitWidths(piece);
    });
    breaker.breakLines(text, 3);
    // The lines themselves are ignored here. Comparing sets shows that these strings and no others
    // were measured, and leaves order and repetition open, so the breaker may measure a piece once
    // or many times.
    QCOMPARE(measured, QSet<QString>(pieces.cbegin(), pieces.cend()));
}

void tst_LineBreaker::keepsEveryUnitGreedily()
{
    // Random texts over every kind of piece and break, at widths from none to generous.
    const QStringList alphabet{u"a"_s,
                               u"Z"_s,
                               u"9"_s,
                               u" "_s,
                               u"中"_s,
                               u"，"_s,
                               u"é"_s,
                               u"\r"_s,
                               u"\n"_s,
                               u"\r\n"_s,
                               u"😀"_s,
                               QString(QChar(0xd83d)),
                               QString(QChar(0xde00))};
    // The fixed seed gives the same texts each run, so a failure can be repeated.
    QRandomGenerator random(20221105);
    const LineBreaker breaker(unitWidths);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int pieces = random.bounded(40);
        // Neighbouring picks can merge: "\r" then "\n" becomes one break, and the two lone halves,
        // high then low, become a pair. Zero picks give the empty text.
        for (int i = 0; i < pieces; ++i)
            text += alphabet[random.bounded(int(alphabet.size()))];
        const qreal width = random.bounded(12);

        // Gathers the lines of the paragraphs in order. CR LF is folded to LF before the lone CRs
        // are, or it would turn into two breaks and an extra empty paragraph.
        QStringList wholeText;
        // Not split with a regular expression: it gives up on the lone surrogates.
        const QStringList paragraphs =
            QString(text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
        for (const QString &paragraph : paragraphs) {
            const QStringList lines = breaker.breakLines(paragraph, width);
            checkParagraph(unitWidths, paragraph, lines, width);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("text \"%1\" at width %2").arg(text).arg(width)));
            wholeText += lines;
        }
        // Breaking the whole text must equal breaking its paragraphs one at a time: nothing
        // carries over a hard break.
        QCOMPARE(breaker.breakLines(text, width), wholeText);
    }
}

void tst_LineBreaker::measuresFractionalWidths()
{
    // A 19 px space is 9.5 px: rounding it either way puts a different number on a line.
    const QFont font = installedFont(QStringLiteral("AR PL UMing CN"), 19);
    QVERIFY(isInstalled(font));
    const QFontMetricsF metrics(font);
    // The premise of the two checks below. Ten spaces are exactly 95 wide and must fit in 95; in
    // 94.9 only nine do, 85.5 wide. Rounded up to 10, nine would fit in 95; rounded down to 9, ten
    // would fit in 94.9.
    QCOMPARE(metrics.horizontalAdvance(u' '), 9.5);
    const LineBreaker breaker(metrics);
    const QString spaces(10, u' ');
    QCOMPARE(breaker.breakLines(spaces, 95), QStringList{spaces});
    QCOMPARE(breaker.breakLines(spaces, 94.9), (QStringList{QString(9, u' '), u" "_s}));
}

void tst_LineBreaker::breaksTitleWithRealFont()
{
    const QFont font = titleFont();
    QVERIFY(isInstalled(font));
    const QFontMetricsF metrics(font);
    checkTitleLines(LineBreaker(metrics).breakLines(titleText(), 553), metrics);
}

void tst_LineBreaker::breaksButtonCaptionOneCharacterPerLine_data()
{
    QTest::addColumn<qreal>("width");
    // A 25 px button less the style's margins, counted once or on both sides.
    QTest::newRow("17 px") << 17.0;
    // Narrower than a 16 px ideograph, so no character fits and each still gets its line; at 17 px
    // one fits and two do not.
    QTest::newRow("13 px") << 13.0;
}

void tst_LineBreaker::breaksButtonCaptionOneCharacterPerLine()
{
    QFETCH(qreal, width);
    const QFont font = installedFont(QStringLiteral("AR PL UMing CN"), 16);
    QVERIFY(isInstalled(font));
    QCOMPARE(LineBreaker(QFontMetricsF(font)).breakLines(u"软件使用说明"_s, width),
             (QStringList{u"软"_s, u"件"_s, u"使"_s, u"用"_s, u"说"_s, u"明"_s}));
}

void tst_LineBreaker::wrapsUsageNotes()
{
    const QFont font = installedFont(QStringLiteral("AR PL UMing CN"), 19);
    QVERIFY(isInstalled(font));
    const QFontMetricsF metrics(font);
    const LineBreaker::Measure measure = [&](QStringView piece) {
        return metrics.horizontalAdvance(piece.toString());
    };
    const QStringList paragraphs{
        u"软件使用说明："_s,
        u"1、本软件只能查询2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩。"_s,
        u"2、查询时，必须输入准考证号和身份证号，二者缺一不可。"_s,
        u"3、身份证号如有字母，请输入大写字母。"_s,
        u"在查询过程中，如有疑问请致电0000-00000000。"_s,
    };
    // One count for each paragraph above, in the same order. The first is seven 19 px characters,
    // 133 px, and so fits in one line of 265.
    const QList<qsizetype> lineCounts{1, 3, 2, 2, 2};
    const LineBreaker breaker(metrics);
    QStringList expected;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QStringList lines = breaker.breakLines(paragraphs[i], 265);
        checkParagraph(measure, paragraphs[i], lines, 265);
        QCOMPARE(lines.size(), lineCounts[i]);
        expected += lines;
    }
    QCOMPARE(breaker.breakLines(paragraphs.join(u"\r\n"_s), 265), expected);
}

void tst_LineBreaker::labelPaintsTitle()
{
    WrappedLabel label(titleText());
    label.setFont(titleFont());
    QVERIFY(isInstalled(label.font()));
    // The label breaks at one pixel less than its width, here 552. The lines must still pass the
    // checks made for 553.
    label.setGeometry(0, 0, 553, 70);
    checkTitleLines(label.lines(), QFontMetricsF(label.font(), &label));

    const QImage image = label.grab().toImage();
    const QRect ink = inkBounds(image, label.palette().color(QPalette::Window).rgb());
    QVERIFY(!ink.isEmpty());
    // Two lines from the top-left corner: line two starts with spaces, so ink begins on line one.
    const QFontMetricsF metrics(label.font(), &label);
    // Ink this far left cannot come from line two alone, whose leading spaces push its text to the
    // right.
    QVERIFY(ink.left() < metrics.horizontalAdvance(u"2"_s));
    QVERIFY(ink.top() < metrics.ascent());
    // Ink below one line's spacing shows that the second line was painted too, not only computed.
    QVERIFY(ink.bottom() > metrics.lineSpacing());
}

void tst_LineBreaker::labelBreaksAgainOnChange()
{
    WrappedLabel label(u"中文字"_s);
    label.setFont(installedFont(QStringLiteral("AR PL UMing CN"), 16));
    label.resize(40, 60);
    // 39 px are left for text: two ideographs take 32 and a third would need 48. The label is
    // never shown, so lines() must be up to date without a paint.
    QCOMPARE(label.lines(), (QStringList{u"中文"_s, u"字"_s}));
    // Three 16 px ideographs and the pixel the label keeps free at its left.
    label.resize(49, 60);
    QCOMPARE(label.lines(), QStringList{u"中文字"_s});
    label.setFont(installedFont(QStringLiteral("AR PL UMing CN"), 19));
    // The same 48 px now hold two characters of 19 px, 38 in all, but not three, 57. A font change
    // alone must therefore cause a new break.
    QCOMPARE(label.lines(), (QStringList{u"中文"_s, u"字"_s}));
    label.setText(u"中\r\n文"_s);
    QCOMPARE(label.lines(), (QStringList{u"中"_s, u"文"_s}));
}

void tst_LineBreaker::labelMeasuresAsTheFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("width");

    const QFont song = installedFont(QStringLiteral("AR PL UMing CN"), 19);
    QTest::newRow("title") << titleText() << titleFont() << 553;
    QTest::newRow("usage notes") << u"软件使用说明：\r\n1、本软件只能查询2022年下半年澄岭教育系统部"
                                    u"分学校公开招聘教师笔试成绩。"
                                    u"\r\n在查询过程中，如有疑问请致电0000-00000000。"_s
                                 << song << 265;
    // Characters the face lacks are drawn, and so must be measured, in another face.
    QTest::newRow("outside the face") << u"姓名𠀀𠀁😀😀中文ÅÆ€‰☃☃☃字"_s << song << 60;
    // Letter pairs and groups that fonts often kern or join, where the width of a run can differ
    // from the sum of its letters.
    QTest::newRow("Latin runs") << u"AVAVA To Wavy WAVE 1111 fi ffl"_s << song << 90;
}

void tst_LineBreaker::labelMeasuresAsTheFont()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(int, width);
    WrappedLabel label(text);
    label.setFont(font);
    // One more than the breaker is given, for the pixel the label keeps free; without it the two
    // would break at different widths.
    label.resize(width + 1, 400);
    QCOMPARE(label.lines(),
             LineBreaker(QFontMetricsF(label.font(), &label)).breakLines(text, width));
}

void tst_LineBreaker::buttonCentresCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("narrow: one character per line")
        << u"软件使用说明"_s << QSize(25, 105)
        << QStringList{u"软"_s, u"件"_s, u"使"_s, u"用"_s, u"说"_s, u"明"_s};
    QTest::newRow("wide: one line") << u"确定"_s << QSize(80, 30) << QStringList{u"确定"_s};
}

void tst_LineBreaker::buttonCentresCaption()
{
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(QStringList, lines);
    const QFont font = installedFont(QStringLiteral("AR PL UMing CN"), 16);
    QVERIFY(isInstalled(font));
    WrappedButton button(caption);
    button.setFont(font);
    button.setGeometry(QRect(QPoint(0, 0), size));
    QCOMPARE(button.lines(), lines);
    // Wrapping must not leak into the caption: text() returns it without added line breaks.
    QCOMPARE(button.text(), caption);

    // What the caption adds to the bare bevel is the text block, centred both ways.
    WrappedButton bare;
    // Font and geometry must match the first button's, or the bevels would differ and be counted
    // as ink.
    bare.setFont(font);
    bare.setGeometry(button.geometry());
    const QImage withCaption = button.grab().toImage();
    const QImage bevel = bare.grab().toImage();
    QRect ink;
    for (int y = 0; y < withCaption.height(); ++y) {
        for (int x = 0; x < withCaption.width(); ++x) {
            if (withCaption.pixel(x, y) != bevel.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
        }
    }
    const QFontMetricsF metrics(font, &button);
    // Six lines must span more than five line pitches, so a missing first or last line shows up.
    // For a single line this only demands that there is some ink.
    QVERIFY2(ink.height() > (lines.size() - 1) * toolkit::linePitch(font), "lines are missing");
    QVERIFY(ink.top() > 0 && ink.bottom() < button.height() - 1);
    // The gaps above and below the ink are compared. Glyphs do not fill their line box evenly,
    // hence the allowance of a descent plus two pixels, where the sides are allowed only two.
    QVERIFY(std::abs(ink.top() - (button.height() - 1 - ink.bottom())) <= metrics.descent() + 2);
    QVERIFY(std::abs(ink.left() - (button.width() - 1 - ink.right())) <= 2);
}

void tst_LineBreaker::enterPressesOnlyTheFocusedButton()
{
    // Declared before its children so that it is destroyed after them; the other way round, its
    // destructor would delete objects that live on the stack.
    QWidget window;
    WrappedButton button(u"确定"_s, &window);
    QLineEdit box(&window);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    // Outside a dialog a QPushButton has autoDefault off and ignores Return, so WrappedButton has
    // to arrange for these presses itself. Return and the keypad's Enter are separate key codes,
    // hence two clicks.
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::keyClick(&button, Qt::Key_Enter);
    QCOMPARE(clicks.count(), 2);
    // A default button would also answer Return typed in other fields of a dialog, so the presses
    // must not be had by making it one.
    QVERIFY(!button.isDefault());
}

// Creates a QApplication, which the widgets and fonts need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(tst_LineBreaker)
#include "tst_linebreaker.moc"
