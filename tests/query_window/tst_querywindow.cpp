/*
 * Drives the query window from within the process, by mouse, keyboard, clipboard and accessibility
 * interface, and runs the whole program as a child process for start-up, errors and exit. The
 * tests share Form1 and Form2, which load their window when dereferenced; init checks that a row
 * starts with Form1 unloaded and cleanup unloads both. A typical test shows the window, types
 * numbers taken from table(), presses the button through query or queryExpectingBox, and compares
 * what the window then shows with the same row of the table. Tests of layout and captions load the
 * window without showing it, while those of visibility or focus go through shownWindow first.
 */
#include "common/childprocess.h"
#include "common/columntexts.h"
#include "common/modalbox.h"
#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "records/candidatetable.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/twips.h"
#include "toolkit/wrappedwidgets.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using records::Column;

namespace {

QString text(std::u16string_view s)
{
    // toString copies the characters, so the result does not depend on how long the view's source
    // lives.
    return QStringView(s).toString();
}

// The compiled table, for numbers the tests type.
const records::CandidateTable &table()
{
    // Filled once, on the first call, and constant from then on, so the tests can index it freely.
    // absentScoreShowsAsZero changes the window's own table instead, which leaves these numbers
    // fit for typing.
    static const records::CandidateTable t = [] {
        records::CandidateTable filled;
        records::chushi(filled);
        records::chushi1(filled);
        records::fillShenfenzheng(filled);
        return filled;
    }();
    return t;
}

// The program in a scenario of querywindow_child, run to its end.
constexpr std::chrono::milliseconds kChildBound = 10s;
// The lambda holds the environment by reference, which is sound because run has finished with it
// before this returns, even for the default argument's temporary. A child still running after
// kChildBound counts as a failure to be caught by VERIFY_RAN in the caller.
testsupport::Run runChild(const QStringList &arguments,
                          const QProcessEnvironment &environment =
                              QProcessEnvironment::systemEnvironment())
{
    return testsupport::run(QStringLiteral(CHILD_PROGRAM), arguments, kChildBound,
                            [&environment](QProcess &p) { p.setProcessEnvironment(environment); });
}

// Gives the first row whose ID-card number ends in a capital X, or 0 if there is none. Rows count
// from 1, so 0 can mean "not found", and queryFindsCandidate fails on it.
records::Row rowWithXCheckCharacter()
{
    // The bound is inclusive: kRowCount is itself the last row.
    for (records::Row r = 1; r <= records::kRowCount; ++r)
        if (table().shenfenzheng[r].back() == u'X')
            return r;
    return 0;
}

// What queryExpectingBox saw of a message box, copied out while the box was open, since it may be
// gone once the click returns.
struct ShownBox
{
    bool opened = false;
    QString title;
    QString text;
    QStringList buttons;
    // Starts as true so that a test expecting no icon fails if no box was ever looked at.
    bool hasIcon = true;
    QStringList spoken; // its static texts, as a screen reader has them
    QString id, ticket; // what the input boxes held while the box was open
};

} // namespace

// Qt Test runs the private slots in the order declared, calling a slot once for each row of the
// _data slot of the same name, with init and cleanup around each row. As the class stands in a
// .cpp file, its Q_OBJECT needs the .moc include at the end.
class tst_QueryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowSettings();
    void controls_data();
    void controls();
    void captionsWrap();
    void labelInkStaysInside_data();
    void labelInkStaysInside();
    void colonsLineUp();
    void inputStateAfterLoad();
    void centredOffset_data();
    void centredOffset();
    void tabOrder_data();
    void tabOrder();
    void queryFindsCandidate_data();
    void queryFindsCandidate();
    void queryFails_data();
    void queryFails();
    void absentScoreShowsAsZero();
    void continueAfterEdits();
    void enterAndEscapePressNothing();
    void keyboardOnly_data();
    void keyboardOnly();
    void pasteKeepsTheFirstLine_data();
    void pasteKeepsTheFirstLine();
    void boxesAsAScreenReaderHasThem_data();
    void boxesAsAScreenReaderHasThem();
    void anyInputIsAnsweredAndLosesNothing_data();
    void anyInputIsAnsweredAndLosesNothing();
    void programEnds_data();
    void programEnds();
    void unhandledErrorIsReported_data();
    void unhandledErrorIsReported();
    void platformFailureIsSaidPlainly_data();
    void platformFailureIsSaidPlainly();
    void facesAreFoundInEveryLocale_data();
    void facesAreFoundInEveryLocale();

private:
    // Plain member functions rather than slots, so Qt Test does not run them as tests.
    QueryWindow &shownWindow();
    void query(const QString &id, const QString &ticket);
    ShownBox queryExpectingBox(const QString &id, const QString &ticket, const QString &closeBy);
    static QStringList visibleFocusOrder(QueryWindow &w);
};

void tst_QueryWindow::init()
{
    // Asks the reference instead of dereferencing it, which would load the window and defeat the
    // check. A window left from the row before would bring its text and its result state along.
    QVERIFY(!Form1.isLoaded());
}

void tst_QueryWindow::cleanup()
{
    // This runs after a failed row too, so a test may return at any point without unloading
    // anything. Form2 is unloaded even by rows that never used it, so unload has to accept a
    // window that is not loaded.
    Form2.unload();
    Form1.unload();
    QVERIFY(!QApplication::activeModalWidget());
    // Keeps events running while it waits, so a window that goes away only on a later event is not
    // taken for a leak. Anything still at top level, such as an open menu, fails the row.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

QueryWindow &tst_QueryWindow::shownWindow()
{
    // The first dereference in a row loads a fresh window; later ones in the same row give that
    // same window.
    QueryWindow &w = *Form1;
    w.show();
    w.activateWindow();
    // Only a warning, because QVERIFY expands to a plain return and cannot stand in a function
    // that returns a reference. A test that depends on the focus then fails at its own comparison.
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("query window did not become active");
    return w;
}

// A query that should find its row: a failure message would be closed and fail the test.
void tst_QueryWindow::query(const QString &id, const QString &ticket)
{
    // Sets the text directly instead of typing it, so it replaces whatever the boxes held, then
    // presses 确    定 with a real click. The caller must have shown the window, and Command3 must
    // be visible.
    QueryWindow &w = *Form1;
    w.Text1[0]->setText(id);
    w.Text1[1]->setText(ticket);
    // A modal box runs its own event loop inside the click, which would not return until somebody
    // closed it; the wrapper closes such boxes and returns what they said.
    const QStringList boxes =
        closingUnexpectedBoxes([&] { QTest::mouseClick(w.Command3, Qt::LeftButton); });
    // A failure here marks the row as failed but returns only from this helper, so the calling
    // test goes on. Callers therefore check the window's state again before relying on it.
    QVERIFY2(boxes.isEmpty(),
             qPrintable(QStringLiteral("unexpected message box: ") + boxes.join(u'|')));
}

// For a query that should be refused. closeBy picks how the box is dismissed: "button" clicks its
// first button, "escape" presses Escape, and any other text closes it as a window. The result
// tells whether a box opened and what it said.
ShownBox tst_QueryWindow::queryExpectingBox(const QString &id, const QString &ticket,
                                            const QString &closeBy)
{
    QueryWindow &w = *Form1;
    w.Text1[0]->setText(id);
    w.Text1[1]->setText(ticket);
    ShownBox seen;
    // Runs while the click on Command3 is still waiting in the box's event loop, so everything is
    // read before the box is dismissed at the end.
    const auto look = [&](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        // Another kind of modal widget leaves the fields at their defaults, and the caller's
        // comparison of the text then fails.
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        seen.hasIcon = box->icon() != QMessageBox::NoIcon;
        seen.spoken = spokenTexts(box);
        // Read while the box is open: queryFails expects the typed numbers to be still there at
        // this moment and to be cleared only after the box has closed.
        seen.id = Form1->Text1[0]->text();
        seen.ticket = Form1->Text1[1]->text();
        if (closeBy == QLatin1String("button"))
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        else if (closeBy == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    };
    // The look function receives the box from inside the click, and this call comes back only
    // after both have ended, so seen is complete when it is returned.
    seen.opened = withModalBox([&] { QTest::mouseClick(w.Command3, Qt::LeftButton); }, look);
    return seen;
}

void tst_QueryWindow::windowSettings()
{
    QueryWindow &w = *Form1;
    QCOMPARE(w.windowTitle(),
             QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询"));
    // In the layout's twips this is 9090 by 5025, at 15 to the pixel.
    QCOMPARE(w.size(), QSize(606, 335));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Checks what a screen reader is told: a role of Window rather than, say, a dialog, and the
    // title as the name.
    QAccessibleInterface *announced = QAccessible::queryAccessibleInterface(&w);
    QCOMPARE(announced->role(), QAccessible::Window);
    QCOMPARE(announced->text(QAccessible::Name), w.windowTitle());
    QCOMPARE(w.font().family(), QStringLiteral("AR PL UMing CN"));
    QCOMPARE(w.font().pixelSize(), 24);

    const QImage icon = w.windowIcon().pixmap(48, 48).toImage();
    // QIcon may return a pixmap smaller than the one asked for, so the size is checked before the
    // colours.
    QCOMPARE(icon.size(), QSize(48, 48));
    QSet<QRgb> colours;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            colours << icon.pixel(x, y);
    // Exactly two opaque colours, so a single pixel blended by smoothing or scaling, or one that
    // is partly transparent, adds a third value and fails.
    QCOMPARE(colours, (QSet<QRgb>{qRgb(255, 255, 0), qRgb(255, 0, 0)}));
}

// One row for each control. QFETCH in controls() needs the same column names and types as declared
// here. Hidden controls are listed as well, since geometry, font and caption are set whether or
// not a control is shown.
void tst_QueryWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("red");

    // The layout's twips as pixels, 15 to one, written out so that a fault in the conversion
    // cannot hide behind the same conversion here. The faces the layout's 宋体 and 黑体 are
    // shown in.
    const QString song = QStringLiteral("AR PL UMing CN"),
                  hei = QStringLiteral("WenQuanYi Zen Hei Mono");
    QTest::newRow("Text1(0)") << "Text1(0)" << QRect(232, 88, 241, 33) << "" << song << 24 << false
                              << false;
    QTest::newRow("Text1(1)") << "Text1(1)" << QRect(232, 128, 241, 33) << "" << song << 24 << false
                              << false;
    QTest::newRow("Text1(2)") << "Text1(2)" << QRect(232, 168, 241, 33) << "" << song << 24 << false
                              << false;
    QTest::newRow("Text1(3)") << "Text1(3)" << QRect(232, 208, 241, 33) << "" << song << 24 << false
                              << false;
    QTest::newRow("Label1") << "Label1" << QRect(104, 88, 121, 33) << "身份证号：" << song << 24
                            << false << false;
    QTest::newRow("Label2") << "Label2" << QRect(104, 128, 121, 33) << "准考证号：" << song << 24
                            << false << false;
    QTest::newRow("Label3") << "Label3" << QRect(104, 168, 121, 33) << "姓    名：" << song << 24
                            << false << false;
    QTest::newRow("Label4") << "Label4" << QRect(104, 208, 121, 33) << "成    绩：" << song << 24
                            << false << false;
    QTest::newRow("Command1") << "Command1" << QRect(112, 264, 153, 41) << "继续查询" << song << 24
                              << false << false;
    QTest::newRow("Command2") << "Command2" << QRect(336, 264, 153, 41) << "退    出" << song << 24
                              << false << false;
    // Lies over the third and fourth boxes: it covers y 192 to 232, they cover 168 to 200 and 208
    // to 240. That works only because the window never shows this button together with those
    // boxes.
    QTest::newRow("Command3") << "Command3" << QRect(184, 192, 217, 41) << "确    定" << song << 24
                              << false << false;
    // The run of spaces belongs to the caption: after wrapping, what is left of it indents the
    // second line. captionsWrap checks the result, so changing the number of spaces moves the
    // title.
    QTest::newRow("Label5")
        << "Label5" << QRect(40, 24, 553, 57)
        << "2022年下半年澄岭教育系统部分学校公开招聘教师                 笔试成绩查询" << hei << 24
        << true << true;
    QTest::newRow("Label6") << "Label6" << QRect(480, 88, 49, 25) << "*" << hei << 24 << true
                            << true;
    QTest::newRow("Label7") << "Label7" << QRect(480, 128, 49, 25) << "*" << hei << 24 << true
                            << true;
    QTest::newRow("Label8") << "Label8" << QRect(248, 312, 353, 25)
                            << "澄岭事业单位公开招聘领导小组办公室制" << song << 19 << false
                            << false;
    QTest::newRow("Command4") << "Command4" << QRect(584, 104, 25, 105) << "软件使用说明" << song
                              << 16 << false << false;
}

void tst_QueryWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QFETCH(QString, caption);
    QFETCH(QString, face);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, red);

    QueryWindow &w = *Form1;
    // Maps the names of the data rows to the widgets of the window just loaded; it cannot be
    // static, as each row has a new window.
    const QMap<QString, QWidget *> byName = {
        {"Text1(0)", w.Text1[0]}, {"Text1(1)", w.Text1[1]}, {"Text1(2)", w.Text1[2]},
        {"Text1(3)", w.Text1[3]}, {"Label1", w.Label1},     {"Label2", w.Label2},
        {"Label3", w.Label3},     {"Label4", w.Label4},     {"Label5", w.Label5},
        {"Label6", w.Label6},     {"Label7", w.Label7},     {"Label8", w.Label8},
        {"Command1", w.Command1}, {"Command2", w.Command2}, {"Command3", w.Command3},
        {"Command4", w.Command4}};
    QWidget *control = byName.value(name);
    // A name missing from the map gives a null pointer, which ends the row here before it is used.
    QVERIFY(control);
    QCOMPARE(control->geometry(), rect);
    QCOMPARE(control->font().family(), face);
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);
    QVERIFY(!control->font().italic() && !control->font().underline() &&
            !control->font().strikeOut());
    // Compared with the expected flag both ways, so a control that should not be red fails if it
    // is.
    QCOMPARE(control->palette().color(QPalette::WindowText) == QColor(255, 0, 0), red);
    QVERIFY(control->isEnabled());

    if (auto *box = qobject_cast<QLineEdit *>(control)) {
        QCOMPARE(box->text(), caption);
        // QLineEdit stops at 32767 characters unless told otherwise. The 10 MB row of
        // anyInputIsAnsweredAndLosesNothing depends on this higher limit.
        QCOMPARE(box->maxLength(), std::numeric_limits<int>::max());
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->echoMode(), QLineEdit::Normal);
    } else if (auto *button = qobject_cast<QPushButton *>(control)) {
        QCOMPARE(button->text(), caption);
        // A default button would be pressed by Enter from a text box, which
        // enterAndEscapePressNothing rules out.
        QVERIFY(!button->isDefault());
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        // The label paints its own background, so labelInkStaysInside can take every pixel of
        // another colour for ink.
        QVERIFY(label->autoFillBackground());
    }
}

// lines() gives the caption as it is broken for display, while text() stays in one piece.
void tst_QueryWindow::captionsWrap()
{
    QueryWindow &w = *Form1;
    const QStringList title = w.Label5->lines();
    QCOMPARE(title.size(), 2);
    QVERIFY(title[0].startsWith(QStringLiteral("2022年下半年")));
    const QString firstWords = QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师");
    // With digits and spaces half as wide as the characters, the first words take 4 × 12 + 20 × 24
    // = 528 of the label's 553 pixels. The 25 left have room for two spaces of 12, so up to two
    // may stay on the first line.
    QVERIFY2(title[0].startsWith(firstWords) && title[0].size() - firstWords.size() <= 2,
             qPrintable(title[0]));
    QCOMPARE(title[0].mid(firstWords.size()).trimmed(), QString());
    QCOMPARE(title[1].trimmed(), QStringLiteral("笔试成绩查询"));
    // The two lines together are as long as the caption, so wrapping has dropped no space at the
    // break and added nothing.
    QCOMPARE(title[0].size() + title[1].size(), w.Label5->text().size());

    // At 16 pixels a character, a second one would need 32 of the button's 25 pixels, so each
    // stands on a line of its own.
    QCOMPARE(w.Command4->lines(), (QStringList{"软", "件", "使", "用", "说", "明"}));
    // Eighteen characters of 19 pixels take 342 of the label's 353, so the credit fits on one
    // line.
    QCOMPARE(w.Label8->lines(), QStringList{w.Label8->text()});
    // The window cuts off the button's right edge and the credit line's bottom.
    QVERIFY(w.Command4->geometry().right() >= w.width());
    // QRect counts the last pixel inside: the button ends at 584 + 25 - 1 = 608 in a window 606
    // wide, and the label at 312 + 25 - 1 = 336 in one 335 high.
    QVERIFY(w.Label8->geometry().bottom() >= w.height());

    // The painted title: the second line stands indented, under the middle of the first.
    const QImage image = w.Label5->grab().toImage();
    // Both start at values that fail the checks below, so a title painted without red pixels
    // cannot pass.
    int firstRight = -1, secondLeft = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Accepts the lighter reds at the smoothed edges of the strokes, and skips a white
            // background, whose green is 255, as well as black.
            if (c.red() < 200 || c.green() > 120)
                continue;
            if (y < image.height() / 2)
                firstRight = std::max(firstRight, x);
            else
                secondLeft = std::min(secondLeft, x);
        }
    // For an image 553 pixels wide, the first line has to reach beyond 497, and the second has to
    // begin between 138 and 276.
    QVERIFY2(firstRight > image.width() * 9 / 10, qPrintable(QString::number(firstRight)));
    QVERIFY2(secondLeft > image.width() / 4 && secondLeft < image.width() / 2,
             qPrintable(QString::number(secondLeft)));
}

void tst_QueryWindow::labelInkStaysInside_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("label");
    // Label names repeat between the windows, so each row carries the window's name too, and the
    // test joins the two into one key.
    for (const char *name :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8"})
        QTest::addRow("Form1.%s", name) << "Form1" << name;
    QTest::newRow("Form2.Label1") << "Form2"
                                  << "Label1";
}

// Ink that reaches a label's edge is ink the label cuts off.
void tst_QueryWindow::labelInkStaysInside()
{
    QFETCH(QString, window);
    QFETCH(QString, label);
    QueryWindow &form1 = *Form1;
    // Building the map loads both windows for every row, including those about Form1 alone;
    // cleanup unloads them again.
    const QMap<QString, QWidget *> byName = {
        {"Form1.Label1", form1.Label1}, {"Form1.Label2", form1.Label2},
        {"Form1.Label3", form1.Label3}, {"Form1.Label4", form1.Label4},
        {"Form1.Label5", form1.Label5}, {"Form1.Label6", form1.Label6},
        {"Form1.Label7", form1.Label7}, {"Form1.Label8", form1.Label8},
        {"Form2.Label1", Form2->Label1}};
    QWidget *widget = byName.value(window + QLatin1Char('.') + label);
    QVERIFY(widget);
    // grab() paints the widget into a pixmap, so the window need not be on the screen.
    const QImage image = widget->grab().toImage();
    const QRgb background = widget->palette().color(QPalette::Window).rgb();
    // Starts empty and grows to the smallest rectangle around all ink; uniting with an empty
    // rectangle gives the other one.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    // A label that painted nothing is reported as such, before the check of its bounds.
    QVERIFY(!ink.isEmpty());
    // Asks for one clear pixel on each side: in a label of 121 by 33, ink may run from 1 to 119
    // across and from 1 to 31 down.
    QVERIFY2(image.rect().adjusted(1, 1, -1, -1).contains(ink),
             qPrintable(QStringLiteral("ink %1,%2 to %3,%4 in %5 x %6")
                            .arg(ink.left())
                            .arg(ink.top())
                            .arg(ink.right())
                            .arg(ink.bottom())
                            .arg(image.width())
                            .arg(image.height())));
}

void tst_QueryWindow::colonsLineUp()
{
    QueryWindow &w = *Form1;
    QList<qreal> colonLeft;
    for (const QLabel *label : {static_cast<QLabel *>(w.Label1), static_cast<QLabel *>(w.Label2),
                                static_cast<QLabel *>(w.Label3), static_cast<QLabel *>(w.Label4)}) {
        QVERIFY(label->text().endsWith(QChar(0xFF1A)));
        const QFontMetricsF metrics(label->font());
        // The colon starts where the text before it ends. Four full characters take 4 × 24 = 96
        // pixels, and two with four half-width spaces take 2 × 24 + 4 × 12 = 96 as well, so each
        // colon starts at 104 + 96 = 200.
        colonLeft << label->x() + metrics.horizontalAdvance(label->text().chopped(1));
    }
    for (qreal left : colonLeft)
        QCOMPARE(left, colonLeft.first());
}

void tst_QueryWindow::inputStateAfterLoad()
{
    // The window has to be shown, because isVisible() is false for every child of a hidden window.
    QueryWindow &w = shownWindow();
    for (QLineEdit *box : w.Text1)
        QCOMPARE(box->text(), QString());
    QVERIFY(w.Text1[0]->isVisible() && w.Text1[1]->isVisible());
    QVERIFY(!w.Text1[2]->isVisible() && !w.Text1[3]->isVisible());
    QVERIFY(!w.Label3->isVisible() && !w.Label4->isVisible());
    QVERIFY(!w.Command1->isVisible() && !w.Command2->isVisible());
    QVERIFY(w.Command3->isVisible() && w.Command4->isVisible());
    QVERIFY(w.Label1->isVisible() && w.Label2->isVisible() && w.Label5->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.Text1[0]);

    const QRect screen = w.screen()->geometry();
    const QRect frame = w.frameGeometry();
    // The window is centred by its frame, title bar and borders included, on the whole screen and
    // not on the area panels leave free. Dividing by 2.0 keeps the half for qRound: a difference
    // of 675 gives 337.5 and so 338.
    QCOMPARE(frame.x(), qRound((screen.width() - frame.width()) / 2.0 + 0.0));
    QCOMPARE(frame.y(), qRound((screen.height() - frame.height()) / 2.0 + 0.0));
}

void tst_QueryWindow::centredOffset_data()
{
    QTest::addColumn<float>("screen");
    QTest::addColumn<float>("window");
    QTest::addColumn<float>("offset");
    // Values are in twips, and the columns are float, so the literals carry the f suffix to match
    // what QFETCH asks for.
    QTest::newRow("even difference") << 19200.0f << 9180.0f << 5010.0f;
    // 19200 - 9105 = 10095, and half of that is 5047.5; division in whole numbers would lose the
    // half.
    QTest::newRow("odd difference keeps the half twip") << 19200.0f << 9105.0f << 5047.5f;
    // (9000 - 12000) / 2 = -1500: a negative offset is returned as it is and not raised to 0, so
    // the window hangs over both edges equally.
    QTest::newRow("window larger than the screen") << 9000.0f << 12000.0f << -1500.0f;
    QTest::newRow("same size") << 9090.0f << 9090.0f << 0.0f;
}

void tst_QueryWindow::centredOffset()
{
    QFETCH(float, screen);
    QFETCH(float, window);
    QFETCH(float, offset);
    // centredOffset is static, so this test loads no window.
    QCOMPARE(QueryWindow::centredOffset(screen, window), offset);
    // An infinite size must raise an error here instead of being passed on as a position.
    QVERIFY_THROWS_EXCEPTION(
        toolkit::ToolkitError,
        QueryWindow::centredOffset(std::numeric_limits<float>::infinity(), window));
}

// Presses Tab from the first box and notes the name of each widget that gets the focus, until the
// focus is back at the start. The window must be active, or there is no focus to follow.
QStringList tst_QueryWindow::visibleFocusOrder(QueryWindow &w)
{
    const QMap<QWidget *, QString> names = {{w.Text1[0], "Text1(0)"}, {w.Text1[1], "Text1(1)"},
                                            {w.Text1[2], "Text1(2)"}, {w.Text1[3], "Text1(3)"},
                                            {w.Command1, "Command1"}, {w.Command2, "Command2"},
                                            {w.Command3, "Command3"}, {w.Command4, "Command4"}};
    QStringList order;
    w.Text1[0]->setFocus();
    // Eight is the number of named widgets, so a focus that never returns to the first box cannot
    // loop forever; the longer list then fails the comparison.
    for (int i = 0; i < 8; ++i) {
        // Noted before Tab is pressed, so the first box appears once, at the head. A widget
        // outside the map shows up as "other" instead of being passed over.
        order << names.value(QApplication::focusWidget(), QStringLiteral("other"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == w.Text1[0])
            break;
    }
    return order;
}

void tst_QueryWindow::tabOrder_data()
{
    QTest::addColumn<bool>("resultState");
    QTest::addColumn<QStringList>("order");
    // Tab skips hidden controls, which is why the two states give different lists from one tab
    // order.
    QTest::newRow("input state") << false
                                 << QStringList{"Text1(0)", "Text1(1)", "Command3", "Command4"};
    QTest::newRow("result state") << true
                                  << QStringList{"Text1(0)", "Text1(1)", "Text1(2)", "Text1(3)",
                                                 "Command1", "Command2", "Command4"};
}

void tst_QueryWindow::tabOrder()
{
    QFETCH(bool, resultState);
    QFETCH(QStringList, order);
    QueryWindow &w = shownWindow();
    if (resultState) {
        // The result state is reached by a real query, and the check after it catches a query that
        // failed without ending this test.
        query(text(table().shenfenzheng[1]), text(table().zhunkaozheng[1]));
        QVERIFY(w.Command1->isVisible());
    }
    QCOMPARE(visibleFocusOrder(w), order);
}

// The first and last rows catch a search that starts or stops one row off.
void tst_QueryWindow::queryFindsCandidate_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("first row") << 1;
    QTest::newRow("last row") << int(records::kRowCount);
    QTest::newRow("ID-card number ending in X") << int(rowWithXCheckCharacter());
}

void tst_QueryWindow::queryFindsCandidate()
{
    QFETCH(int, row);
    // Row 0 stands for a table without a number ending in X, which should fail instead of testing
    // row 0.
    QVERIFY(row >= 1);
    const auto r = static_cast<records::Row>(row);
    const QString id = text(table().shenfenzheng[r]);
    const QString ticket = text(table().zhunkaozheng[r]);

    QueryWindow &w = shownWindow();
    query(id, ticket);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!w.Command3->isVisible());
    QVERIFY(w.Command1->isVisible() && w.Command2->isVisible());
    QVERIFY(w.Text1[2]->isVisible() && w.Text1[3]->isVisible());
    QVERIFY(w.Label3->isVisible() && w.Label4->isVisible());
    QCOMPARE(w.Text1[0]->text(), id);
    QCOMPARE(w.Text1[1]->text(), ticket);
    QCOMPARE(w.Text1[2]->text(), text(table().xingming[r]));
    // Holds for scores shown unchanged. A row whose score is exactly 缺考 would show 0 here, as
    // absentScoreShowsAsZero checks.
    QCOMPARE(w.Text1[3]->text(), text(table().chengji[r]));

    // A new query goes through the continue button and behaves like the first.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    // Entering the numbers again proves that Command1 brought Command3 back, since query clicks
    // it.
    query(id, ticket);
    QCOMPARE(w.Text1[2]->text(), text(table().xingming[r]));
}

// Each row is refused with the same message. The three ways of closing the box are spread over the
// rows, as each has to lead to the same cleared window.
void tst_QueryWindow::queryFails_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<QString>("closeBy");

    const QString id1 = text(table().shenfenzheng[1]), ticket1 = text(table().zhunkaozheng[1]);
    const QString ticket2 = text(table().zhunkaozheng[2]), id2 = text(table().shenfenzheng[2]);
    const records::Row x = rowWithXCheckCharacter();
    QString lowerX = text(table().shenfenzheng[x]);
    // The comparison is case-sensitive, so the number with its check character in lower case
    // counts as wrong.
    lowerX.back() = QLatin1Char('x');

    QTest::newRow("both empty") << ""
                                << ""
                                << "button";
    // Both numbers are in the table but in different rows; looking each up by itself would accept
    // them.
    QTest::newRow("right ID, another's ticket") << id1 << ticket2 << "button";
    QTest::newRow("another's ID, right ticket") << id2 << ticket1 << "escape";
    QTest::newRow("swapped boxes") << ticket1 << id1 << "close";
    QTest::newRow("lowercase x") << lowerX << text(table().zhunkaozheng[x]) << "button";
    // Spaces around a number are not trimmed before it is compared.
    QTest::newRow("leading space") << " " + id1 << ticket1 << "button";
    QTest::newRow("trailing space on the ticket") << id1 << ticket1 + " "
                                                  << "close";
}

void tst_QueryWindow::queryFails()
{
    QFETCH(QString, id);
    QFETCH(QString, ticket);
    QFETCH(QString, closeBy);

    QueryWindow &w = shownWindow();
    const ShownBox seen = queryExpectingBox(id, ticket, closeBy);
    QVERIFY(seen.opened);
    QCOMPARE(seen.text, QStringLiteral("身份证号或准考证号错误，请重新输入！"));
    QCOMPARE(seen.title, QStringLiteral("工程1"));
    QCOMPARE(seen.buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(!seen.hasIcon);
    // The message has to be among the texts a screen reader gets, not only painted.
    QVERIFY2(seen.spoken.contains(seen.text), qPrintable(seen.spoken.join(u'|')));
    // The first half of the rule on clearing: the input is kept while the message is on screen,
    // and the checks below find both boxes empty once it has closed.
    QCOMPARE(seen.id, id);
    QCOMPARE(seen.ticket, ticket);

    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w.Text1[0]->text(), QString());
    QCOMPARE(w.Text1[1]->text(), QString());
    QVERIFY(w.Command3->isVisible());
    QVERIFY(!w.Text1[2]->isVisible() && !w.Command1->isVisible() && !w.Command2->isVisible());
}

void tst_QueryWindow::absentScoreShowsAsZero()
{
#ifdef RECORDS_SEALED
    QSKIP("a sealed table cannot be given a row here");
#else
    std::vector<std::u16string> scores;
    // Starts at 0 so that an entry's position in the vector equals its row number in the table.
    for (std::size_t row = 0; row <= std::size_t(records::kRowCount); ++row)
        scores.emplace_back(table().chengji[row]);
    scores[1] = u"缺考";
    // Differs from the row before only by the trailing space, and so has to be shown unchanged.
    scores[2] = u"缺考 ";
    // Static, so the texts outlive the window and its table however the table holds on to them.
    static const TestTexts absent(scores);
    QueryWindow &w = shownWindow();
    w.table().chengji = records::Cells();
    // Replaces the scores in the window's own table only; the numbers typed below still come from
    // the unchanged table().
    w.table().chengji.fill(absent.texts());
    query(text(table().shenfenzheng[1]), text(table().zhunkaozheng[1]));
    QCOMPARE(w.Text1[3]->text(), QStringLiteral("0"));
    QVERIFY(w.Text1[3]->isVisible());

    // Only the exact text is replaced.
    QTest::mouseClick(w.Command1, Qt::LeftButton);
    query(text(table().shenfenzheng[2]), text(table().zhunkaozheng[2]));
    QCOMPARE(w.Text1[3]->text(), QStringLiteral("缺考 "));
#endif
}

// The boxes stay editable after a hit. Typing into them changes neither the result nor the state,
// and 继续查询 clears all four whatever they hold by then.
void tst_QueryWindow::continueAfterEdits()
{
    QueryWindow &w = shownWindow();
    query(text(table().shenfenzheng[1]), text(table().zhunkaozheng[1]));
    QTest::keyClicks(w.Text1[2], QStringLiteral("abc"));
    QTest::keyClicks(w.Text1[3], QStringLiteral("100"));
    QTest::keyClicks(w.Text1[0], QStringLiteral("9"));
    QVERIFY(w.Text1[2]->text().endsWith(QStringLiteral("abc")));
    // Changing the ID number after a hit does not bring 确    定 back; only Command1 does.
    QVERIFY(w.Command1->isVisible() && !w.Command3->isVisible());

    QTest::mouseClick(w.Command1, Qt::LeftButton);
    for (QLineEdit *box : w.Text1)
        QCOMPARE(box->text(), QString());
    QVERIFY(w.Command3->isVisible());
    QVERIFY(!w.Text1[2]->isVisible() && !w.Text1[3]->isVisible() && !w.Label3->isVisible() &&
            !w.Label4->isVisible() && !w.Command1->isVisible() && !w.Command2->isVisible());
}

// The boxes hold a matching pair, so an unwanted press of 确    定 would show a result and hide the
// button, which the checks notice, and would not leave the test waiting in a message box.
void tst_QueryWindow::enterAndEscapePressNothing()
{
    QueryWindow &w = shownWindow();
    w.Text1[0]->setText(text(table().shenfenzheng[1]));
    w.Text1[1]->setText(text(table().zhunkaozheng[1]));
    QTest::keyClick(w.Text1[1], Qt::Key_Return);
    QTest::keyClick(w.Text1[1], Qt::Key_Enter);
    QTest::keyClick(w.Text1[1], Qt::Key_Escape);
    // Escape is tried from the button as well as from a box, since the key goes to the focused
    // widget first.
    QTest::keyClick(w.Command3, Qt::Key_Escape);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(w.Command3->isVisible());
    QVERIFY(!w.Text1[2]->isVisible());
    QCOMPARE(w.Text1[1]->text(), text(table().zhunkaozheng[1]));
}

void tst_QueryWindow::keyboardOnly_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// A query by keyboard alone: the key presses the focused button. Where the focus lands is the
// toolkit's default, kept as it is: back on 确    定 after the failure message, and on
// 软件使用说明 after a hit and after 继续查询, since the button pressed hides and the focus
// moves on in tab order.
void tst_QueryWindow::keyboardOnly()
{
    QFETCH(int, key);
    // The comparison returns only from this lambda, so with the focus elsewhere no key is sent,
    // the failure is recorded and the test goes on.
    const auto press = [key](QWidget *button) {
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key(key));
    };
    QueryWindow &w = shownWindow();
    QCOMPARE(QApplication::focusWidget(), w.Text1[0]);
    QTest::keyClick(w.Text1[0], Qt::Key_Tab);
    QTest::keyClick(w.Text1[1], Qt::Key_Tab);

    bool closed = false;
    // The boxes are still empty, so this first query is refused. The box is dismissed with the
    // same key, sent to whatever has the focus inside it.
    QVERIFY(withModalBox([&] { press(w.Command3); },
                         [&](QWidget *box) {
                             QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
                             // Noted while the box still exists; whether it does after the call is
                             // not relied on.
                             closed = !box->isVisible();
                         }));
    QVERIFY(closed);
    // The window manager gives the window back its focus once the box has gone.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.Command3);

    w.Text1[0]->setText(text(table().shenfenzheng[1]));
    w.Text1[1]->setText(text(table().zhunkaozheng[1]));
    QStringList boxes = closingUnexpectedBoxes([&] { press(w.Command3); });
    QCOMPARE(boxes, QStringList());
    QVERIFY(w.Text1[2]->isVisible() && !w.Command3->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.Command4);

    // Shift+Tab walks back from Command4 over Command2 to Command1; Command3 would come next
    // before them but is hidden now.
    QTest::keyClick(w.Command4, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(w.Command2, Qt::Key_Tab, Qt::ShiftModifier);
    press(w.Command1);
    QVERIFY(w.Command3->isVisible() && !w.Text1[2]->isVisible());
    QCOMPARE(QApplication::focusWidget(), w.Command4);

    press(w.Command4);
    QVERIFY(Form2->isVisible());
}

// The rows give the text already in the box, what is pasted at the cursor and what should be there
// afterwards. Only the part up to the first line break is kept, whichever character makes the
// break.
void tst_QueryWindow::pasteKeepsTheFirstLine_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("before"); // the cursor after its first character
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");

    const QString id = text(table().shenfenzheng[1]);
    QTest::newRow("a spreadsheet cell, Ctrl+V") << "key"
                                                << "" << id + "\n"
                                                << id;
    QTest::newRow("a cell from Windows, context menu") << "menu"
                                                       << "" << id + "\r\n"
                                                       << id;
    // Keeps the first cell only; the other lines are not joined on.
    QTest::newRow("a column of cells") << "key"
                                       << ""
                                       << "1\n2\n3\n"
                                       << "1";
    // The escape takes exactly four hexadecimal digits, so this is 1, the paragraph separator
    // U+2029 and then 2.
    QTest::newRow("paragraph separator") << "key"
                                         << "" << u"1\u20292"_s << "1";
    // Nothing stands before the break, so nothing is inserted and the 12 stays as it was.
    QTest::newRow("line break first") << "menu"
                                      << "12"
                                      << "\n3"
                                      << "12";
    // The cursor stands between 1 and 2, and 3 is what precedes the carriage return: 1, 3, 2.
    QTest::newRow("into the middle") << "key"
                                     << "12"
                                     << "3\r4"
                                     << "132";
    // Spaces and tabs are not line breaks and stay in the text.
    QTest::newRow("no line break") << "key"
                                   << ""
                                   << "1 2\t3"
                                   << "1 2\t3";
}

void tst_QueryWindow::pasteKeepsTheFirstLine()
{
    QFETCH(QString, how);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);

    QueryWindow &w = shownWindow();
    QLineEdit *box = w.Text1[0];
    box->setText(before);
    // For an empty box the position is 0, otherwise 1, so that a paste into the middle can be told
    // from one at the end.
    box->setCursorPosition(std::min<int>(1, int(before.size())));
    QGuiApplication::clipboard()->setText(pasted);
    if (how == u"key") {
        QTest::keySequence(box, QKeySequence::Paste);
    } else {
        // A context menu event is sent straight to the box, with its centre in the box's own and
        // in screen coordinates, as a right click there would give.
        QContextMenuEvent click(QContextMenuEvent::Mouse, box->rect().center(),
                                box->mapToGlobal(box->rect().center()));
        QApplication::sendEvent(box, &click);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *paste = nullptr;
        // Only the start of the text is compared, as Qt may add a mnemonic and the shortcut after
        // the word. The menu has to be in Chinese for this to match.
        for (QAction *action : menu->actions())
            if (action->text().startsWith(QStringLiteral("粘贴")))
                paste = action;
        QVERIFY(paste);
        paste->trigger();
        // Triggering the action from code does not close the menu, and cleanup waits until no
        // top-level window is left.
        menu->close();
    }
    QCOMPARE(box->text(), after);
}

void tst_QueryWindow::boxesAsAScreenReaderHasThem_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("afterHit");

    // Expected as the description of the two boxes with a red * beside them, which tells a screen
    // reader what the star tells the eye.
    const QString required = QStringLiteral("必填");
    QTest::newRow("Text1(0)") << 0 << "身份证号：" << required << text(table().shenfenzheng[1]);
    QTest::newRow("Text1(1)") << 1 << "准考证号：" << required << text(table().zhunkaozheng[1]);
    QTest::newRow("Text1(2)") << 2 << "姓    名："
                              << "" << text(table().xingming[1]);
    QTest::newRow("Text1(3)") << 3 << "成    绩："
                              << "" << text(table().chengji[1]);
}

void tst_QueryWindow::boxesAsAScreenReaderHasThem()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, afterHit);

    QueryWindow &w = shownWindow();
    // Taken before the query and used again after it, so the same interface has to report the new
    // state and value.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(w.Text1[index]);
    QCOMPARE(box->role(), QAccessible::EditableText);
    QCOMPARE(box->text(QAccessible::Name), name);
    QCOMPARE(box->text(QAccessible::Description), description);

    query(text(table().shenfenzheng[1]), text(table().zhunkaozheng[1]));
    // Checked only after the hit, since the third and fourth boxes are hidden until then.
    QVERIFY(!box->state().invisible);
    QCOMPARE(box->text(QAccessible::Value), afterHit);
}

// Inputs a search or a text box might stumble over. Most are built around a real ID-card number,
// so dropping or converting the odd characters would change what is compared.
void tst_QueryWindow::anyInputIsAnsweredAndLosesNothing_data()
{
    QTest::addColumn<QString>("input");
    const QString id1 = text(table().shenfenzheng[1]);
    // 10,485,760 characters, far beyond the limit QLineEdit has by default.
    QTest::newRow("10 MB") << QString(10 * 1024 * 1024, QLatin1Char('1'));
    QTest::newRow("control characters") << id1 + QChar(0) + QChar(7) + QChar(0x1B);
    // Halves of surrogate pairs without their partner, which is not valid UTF-16.
    QTest::newRow("lone surrogates") << QString(QChar(0xD800)) + id1 + QChar(0xDC00);
    QTest::newRow("right-to-left marks") << QChar(0x200F) + id1 + QChar(0x202E);
    QString fullWidth;
    // Moves each digit to its full-width form: 1 is 0x31, less 0x30 plus 0xFF10 gives 0xFF11. A
    // final X stays as it is.
    for (QChar c : id1)
        fullWidth += c.isDigit() ? QChar(c.unicode() - u'0' + 0xFF10) : c;
    QTest::newRow("full-width digits") << fullWidth;
}

void tst_QueryWindow::anyInputIsAnsweredAndLosesNothing()
{
    QFETCH(QString, input);
    QueryWindow &w = shownWindow();
    const ShownBox seen = queryExpectingBox(input, input, QStringLiteral("button"));
    QCOMPARE(seen.text, QStringLiteral("身份证号或准考证号错误，请重新输入！"));
    QCOMPARE(w.Text1[0]->text(), QString());

    // After the refused input, the first and last rows must still be found, so neither the table
    // nor the window has suffered.
    for (const records::Row r : {records::Row(1), records::kRowCount}) {
        query(text(table().shenfenzheng[r]), text(table().zhunkaozheng[r]));
        QCOMPARE(w.Text1[2]->text(), text(table().xingming[r]));
        QTest::mouseClick(w.Command1, Qt::LeftButton);
    }
}

// The scenario names must match the strings querywindow_child compares; with an unknown name the
// child would do nothing and run into the time limit.
void tst_QueryWindow::programEnds_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    QTest::newRow("exit button") << "exit-button" << 0;
    QTest::newRow("closing the window") << "close" << 0;
    QTest::newRow("closing it with the notes shown") << "close-with-notes-shown" << 0;
}

void tst_QueryWindow::programEnds()
{
    QFETCH(QString, scenario);
    QFETCH(int, status);
    const testsupport::Run child = runChild({scenario});
    VERIFY_RAN(child);
    QCOMPARE(child.exitCode, status);
    // The child prints this line as its event loop ends, so finding it shows an orderly exit as
    // well as no window left on the screen.
    QVERIFY2(child.standardOutput.contains("visible windows: 0"),
             child.standardError.constData());
}

// Both scenarios pass an infinite coordinate to setOuterLeft: one from a timer while the event
// loop runs, the other while the window is still being loaded.
void tst_QueryWindow::unhandledErrorIsReported_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("eventLoopRan");
    QTest::newRow("in a handler") << "error" << true;
    QTest::newRow("while the window is placed at start-up") << "error-at-start" << false;
}

void tst_QueryWindow::unhandledErrorIsReported()
{
    QFETCH(QString, scenario);
    QFETCH(bool, eventLoopRan);
    const testsupport::Run child = runChild({scenario});
    VERIFY_RAN(child);
    QCOMPARE(child.exitCode, 1);
    const QByteArray &errors = child.standardError;
    // The technical reason goes to standard error in English, while the user sees only the general
    // message in the box.
    QVERIFY2(errors.contains("unhandled error: invalid window coordinate"), errors.constData());
    const QString output = QString::fromUtf8(child.standardOutput);
    // The child prints each line break in a box as |, so this is a message of two lines, and the
    // closing newline shows that nothing follows it.
    QVERIFY2(output.contains(QStringLiteral("box: 程序出错，即将退出：|窗口操作失败。\n")),
             qPrintable(output));
    // The count is taken as the event loop ends; at start-up none had been shown.
    if (eventLoopRan)
        QVERIFY(output.contains(QStringLiteral("visible windows: 0")));
}

void tst_QueryWindow::platformFailureIsSaidPlainly_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("said");
    QTest::newRow("no X server") << "xcb"
                                 << "No display could be opened";
    QTest::newRow("no Wayland compositor") << "wayland"
                                           << "No display could be opened";
    // As wayland is where qt6-wayland is not installed.
    QTest::newRow("a platform whose plugin is not installed")
        << "cocoa"
        << "Qt's platform plugin \"cocoa\" is not installed, so the window cannot be shown; the "
           "installed ones are ";
}

void tst_QueryWindow::platformFailureIsSaidPlainly()
{
    QFETCH(QString, platform);
    QFETCH(QString, said);
    // An empty directory, removed again at the end of the test, in which no compositor's socket
    // can be found.
    QTemporaryDir runtimeDir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY the xcb plugin has no server to try, even when the tests themselves run
    // under one.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("no-such-compositor"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Should the window open after all, this scenario closes it at once, so the failure shows as a
    // wrong exit status and not as a time-out.
    const testsupport::Run child = runChild({QStringLiteral("close")}, environment);
    VERIFY_RAN(child);
    QCOMPARE(child.exitCode, 1);
    const QStringList lines =
        QString::fromUtf8(child.standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line: messages of Qt's own about the platform must not reach the user beside the
    // program's.
    QCOMPARE(lines.size(), 1);
    // Only the start is compared, because the list of installed plugins differs between machines.
    QVERIFY2(lines.first().startsWith(said), qPrintable(lines.first()));
}

void tst_QueryWindow::facesAreFoundInEveryLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("withoutZenHei");
    // Each locale runs twice, with all fonts and with a Fontconfig setup that lacks Zen Hei.
    for (const char *locale : {"C", "en_US.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "zh_HK.UTF-8"}) {
        QTest::addRow("%s", locale) << locale << false;
        QTest::addRow("%s, without Zen Hei", locale) << locale << true;
    }
}

// Fontconfig and Qt name a face in the session's language; start-up must still find each face,
// warn of the missing ones only, and so must the build's icon step.
void tst_QueryWindow::facesAreFoundInEveryLocale()
{
    QFETCH(QString, locale);
    QFETCH(bool, withoutZenHei);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), locale);
    // LC_ALL overrides LANG and the other LC_ variables, so the session's own settings cannot leak
    // into the child.
    environment.insert(QStringLiteral("LC_ALL"), locale);
    if (withoutZenHei)
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), QStringLiteral(FONTS_WITHOUT_ZENHEI));
    // Two layout names are shown in the missing face, so two warnings are expected, in this order;
    // with all fonts installed the list is empty.
    const QStringList missing =
        withoutZenHei
            ? QStringList{QStringLiteral("黑体 should be shown in WenQuanYi Zen Hei Mono, "
                                         "which is not installed"),
                          QStringLiteral("SimHei should be shown in WenQuanYi Zen Hei "
                                         "Mono, which is not installed")}
            : QStringList();

    // Start-up reports the faces it misses before it says which platform it runs on; what the
    // program does after that, and how it ends, other cases check.
    testsupport::ChildProcess program;
    program.setProcessEnvironment(environment);
    // No scenario goes by this name, so the program stays open until it is stopped below.
    program.start(QStringLiteral(CHILD_PROGRAM), {QStringLiteral("wait")});
    // The first complete line on standard output names the platform. Once it is there, all font
    // warnings have been written, and the program can be stopped without losing one.
    TRY_VERIFY_WHILE_RUNNING(program, program.canReadLine(), kChildBound);
    program.stop();
    const QString warnings = QString::fromUtf8(program.readAllStandardError());
    QStringList said;
    // The prefix is 25 characters long with its final space, so mid(25) leaves just the message.
    // Other lines on standard error are ignored.
    for (const QString &line : warnings.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("font substitute missing: ")))
            said << line.mid(25);
    // Compares whole lists, so a warning too many, such as one for a face that is installed under
    // a translated name, fails as well.
    QCOMPARE(said, missing);

    QTemporaryDir dir;
    const QString icon = dir.filePath(QStringLiteral("icon.png"));
    // The icon writer runs in the same environment, so it meets the same locale and the same
    // missing fonts.
    const testsupport::Run writeIcon = testsupport::run(
        QStringLiteral(WRITEICON_PROGRAM),
        {QStringLiteral("--svg"), dir.filePath(QStringLiteral("icon.svg")), QStringLiteral("--png"),
         QStringLiteral("48"), icon},
        kChildBound, [&environment](QProcess &p) { p.setProcessEnvironment(environment); });
    VERIFY_RAN(writeIcon);
    const QString errors = QString::fromUtf8(writeIcon.standardError);
    // With a face missing, the step has to fail and leave no picture, so that a build cannot go on
    // with an icon drawn in another face.
    QCOMPARE(writeIcon.exitCode, withoutZenHei ? 1 : 0);
    QCOMPARE(QFileInfo::exists(icon), !withoutZenHei);
    // Does nothing when all fonts are there, as the list is then empty.
    for (const QString &face : missing)
        QVERIFY2(errors.contains(face), qPrintable(errors));
}

int main(int argc, char **argv)
{
    // Comes before the application object, so the substitutes are in place for whatever fonts are
    // set up from there on.
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    // Declared after the application, so it is destroyed first and never outlives it. qExec gives
    // 0 when all tests passed, which makes its result fit as the exit status.
    tst_QueryWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_querywindow.moc"
