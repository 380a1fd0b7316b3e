/*
 * Checks the usage-notes window, Form2, against the query window, Form1, to whose right edge it is
 * docked. Using either reference loads its window, so the tests ask isLoaded() before touching
 * Form2 where its creation is the point. The query window drives the notes: Command4 shows or
 * hides them, and each tick of Timer1 makes them if needed and puts them back in place. Most tests
 * call the tick by hand to avoid waiting; two let the real timer run. init and cleanup make each
 * test start with neither window loaded.
 */
#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/wrappedwidgets.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

class tst_InstructionsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdHiddenAndDockedByFirstTick();
    void fractionalHalfWidthIsRoundedOnlyWhenApplied();
    void clickBeforeFirstTickShowsItDocked();
    void toggleKeepsItDockedWhileHidden();
    void followsTheQueryWindowInOneTick();
    void followsADragWithinAFewRealTicks();
    void sizeKeptInStep_data();
    void sizeKeptInStep();
    void recreatedAfterThePlatformClosesIt();
    void notes();
    void showingIsModeless();
    void hiddenWhereTheDesktopPutsThemOverTheQueryWindow();

private:
    static void verifyDocked();
};

// Fails a test at its start if the one before left a window loaded, since the tests depend on
// seeing the windows made.
void tst_InstructionsWindow::init()
{
    QVERIFY(!Form1.isLoaded());
    QVERIFY(!Form2.isLoaded());
}

// Both windows are unloaded before QTRY_VERIFY begins handling events; a tick of a query window
// still there would make the notes again. The wait allows for widgets that are deleted only once
// events are handled.
void tst_InstructionsWindow::cleanup()
{
    Form2.unload();
    Form1.unload();
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A failed comparison marks the running test as failed but returns only from this helper, so the
// caller goes on. Dereferencing Form2 loads it, so this cannot show that the notes already
// existed.
void tst_InstructionsWindow::verifyDocked()
{
    // Where the platform has the windows: it may refuse a place the widget was given.
    const auto placed = [](QWidget &window) {
        // A widget has no window handle until its native window is made, as with notes that were
        // never shown; then its own geometry is all there is.
        return window.windowHandle() ? window.windowHandle()->frameGeometry()
                                     : window.frameGeometry();
    };
    const QRect query = placed(*Form1);
    const QRect notes = placed(*Form2);
    // QRect's right() is left + width - 1, the last column inside. A query window at 100 and 607
    // wide ends at 706, so the notes start at 707, with no gap or overlap.
    QCOMPARE(notes.left(), query.right() + 1);
    QCOMPARE(notes.top(), query.top());
    QCOMPARE(notes.height(), query.height());
    // Half the width, rounded to the nearest pixel: 303.5 is 304.
    QCOMPARE(notes.width(), qRound(query.width() / 2.0));
}

void tst_InstructionsWindow::createdHiddenAndDockedByFirstTick()
{
    // Loaded, and no event handled yet: no tick can have come. Counted after that, the ticks say
    // whether the notes may exist yet, however long the window takes to appear.
    QueryWindow &form1 = *Form1;
    QVERIFY(!Form2.isLoaded());
    int ticks = 0;
    // Connected before any event is handled, so the count includes the first tick.
    connect(form1.Timer1, &QTimer::timeout, this, [&ticks] { ++ticks; });
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    QCOMPARE(Form2.isLoaded(), ticks > 0);

    // Waits for a real tick, as nothing here calls Timer1_Timer or touches Form2 before it.
    QTRY_VERIFY(Form2.isLoaded());
    QVERIFY(!Form2->isVisible());
    verifyDocked();
}

void tst_InstructionsWindow::fractionalHalfWidthIsRoundedOnlyWhenApplied()
{
    // 607 px is 9105 twips, and half of that is 303.5 px: kept until applied, then rounded.
    QueryWindow &form1 = *Form1;
    form1.setFixedSize(607, form1.height());
    // The query window has not been shown, so it has no frame yet and its outer width is the 607
    // just set. The expected 304 is written out rather than computed by the same rounding.
    form1.Timer1_Timer();
    QCOMPARE(Form2->frameGeometry().width(), 304);
    QCOMPARE(Form2->frameGeometry().left(), form1.frameGeometry().right() + 1);
}

void tst_InstructionsWindow::clickBeforeFirstTickShowsItDocked()
{
    QueryWindow &form1 = *Form1;
    form1.show();
    // No wait comes between show() and the click, so the click has to load the notes and dock them
    // itself.
    QTest::mouseClick(form1.Command4, Qt::LeftButton);
    QVERIFY(Form2.isLoaded());
    QVERIFY(Form2->isVisible());
    verifyDocked();
}

// The clicks show, hide and show again. The move and the tick fall in the hidden stretch, and the
// position is checked both before and after the last click, so a window docked only on showing
// would fail.
void tst_InstructionsWindow::toggleKeepsItDockedWhileHidden()
{
    QueryWindow &form1 = *Form1;
    form1.show();
    QTest::mouseClick(form1.Command4, Qt::LeftButton);
    QTest::mouseClick(form1.Command4, Qt::LeftButton);
    QVERIFY(!Form2->isVisible());

    form1.move(form1.pos() + QPoint(-40, 30));
    form1.Timer1_Timer();
    verifyDocked();
    QTest::mouseClick(form1.Command4, Qt::LeftButton);
    QVERIFY(Form2->isVisible());
    verifyDocked();
}

void tst_InstructionsWindow::followsTheQueryWindowInOneTick()
{
    QueryWindow &form1 = *Form1;
    form1.show();
    form1.Command4_Click();
    const QSize size = Form2->size();
    // The steps add up, ending 425 to the right and 190 above the start, and take in both
    // directions and a long jump.
    for (const QPoint step : {QPoint(25, 10), QPoint(-300, -200), QPoint(700, 0)}) {
        form1.move(form1.pos() + step);
        form1.Timer1_Timer();
        verifyDocked();
        // The size is applied once, when the window is made.
        QCOMPARE(Form2->size(), size);
    }
}

// The timer itself, not a tick called by hand: every 50 ms, and each move followed by the next
// tick. Ticks are counted rather than timed, so a busy machine cannot fail it.
void tst_InstructionsWindow::followsADragWithinAFewRealTicks()
{
    QueryWindow &form1 = *Form1;
    QCOMPARE(form1.Timer1->interval(), 50);
    QVERIFY(form1.Timer1->isActive());
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    QTRY_VERIFY(Form2.isLoaded());
    int ticks = 0;
    // Slots run in the order they were connected. The notes being loaded shows the window's own
    // tick handler is already connected, so when this count grows, that handler has run for the
    // same tick.
    connect(form1.Timer1, &QTimer::timeout, this, [&ticks] { ++ticks; });
    const auto docked = [&form1] {
        // The same rule as verifyDocked for the corner only, as a value that can be tested for
        // false as well.
        return Form2->frameGeometry().topLeft() == form1.frameGeometry().topRight() + QPoint(1, 0);
    };
    for (int i = 0; i < 10; ++i) {
        form1.move(form1.pos() + QPoint(9, 6));
        // Moving alone must not dock the notes; otherwise the check after the tick would prove
        // nothing about the tick.
        QVERIFY(!docked());
        const int before = ticks;
        // The ten seconds are only a limit for a stalled timer; the wait ends at the first new
        // tick.
        QVERIFY(QTest::qWaitFor([&] { return ticks > before; }, 10000));
        QVERIFY2(docked(), qPrintable(QStringLiteral("not docked by the tick after move %1").arg(i)));
    }
}

// A default QSize is -1 by -1 and not valid, which marks the change a row leaves out; QSize(0, 37)
// is valid and adds height only. Adding 7 turns an odd width even or an even one odd, so one of
// the first two rows has a half pixel to round.
void tst_InstructionsWindow::sizeKeptInStep_data()
{
    QTest::addColumn<QSize>("queryGrowsBy");
    QTest::addColumn<QSize>("notesBecome");
    QTest::newRow("the query window framed after the first tick") << QSize(0, 37) << QSize();
    QTest::newRow("framed an odd number of pixels wider") << QSize(7, 37) << QSize();
    QTest::newRow("a window manager undoes the notes window's size") << QSize() << QSize(100, 100);
}

void tst_InstructionsWindow::sizeKeptInStep()
{
    QFETCH(QSize, queryGrowsBy);
    QFETCH(QSize, notesBecome);
    QueryWindow &form1 = *Form1;
    form1.show();
    form1.Command4_Click();
    // Settles the notes at the old size first, so that the second tick has a real difference to
    // correct.
    form1.Timer1_Timer();
    if (queryGrowsBy.isValid())
        form1.setFixedSize(form1.size() + queryGrowsBy);
    if (notesBecome.isValid())
        Form2->resize(notesBecome);
    form1.Timer1_Timer();
    verifyDocked();
}

// The notes were visible when closed, yet the tick brings them back hidden: the new window does
// not take over the old one's state.
void tst_InstructionsWindow::recreatedAfterThePlatformClosesIt()
{
    QueryWindow &form1 = *Form1;
    form1.Command4_Click();
    Form2->close();
    QTRY_VERIFY(!Form2.isLoaded());

    form1.move(form1.pos() + QPoint(10, 10));
    form1.Timer1_Timer();
    QVERIFY(Form2.isLoaded());
    QVERIFY(!Form2->isVisible());
    verifyDocked();
}

void tst_InstructionsWindow::notes()
{
    // Loads the query window first; the notes are then made by dereferencing Form2, with no click
    // or tick, so they are checked as they were made.
    Form1.get();
    InstructionsWindow &form2 = *Form2;
    QVERIFY(form2.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form2.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QCOMPARE(form2.windowTitle(), QStringLiteral("软件使用说明"));

    const QString expected =
        QStringLiteral("软件使用说明：\r\n"
                       "1、本软件只能查询2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩。\r\n"
                       "2、查询时，必须输入准考证号和身份证号，二者缺一不可。\r\n"
                       "3、身份证号如有字母，请输入大写字母。\r\n"
                       "在查询过程中，如有疑问请致电");
    const QString text = form2.Label1->text();
    QVERIFY2(text.startsWith(expected), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("。")));
    // The expected opening already holds all four line breaks, so the rest of the text, which is
    // not compared, must stay on the last paragraph.
    QCOMPARE(text.count(QStringLiteral("\r\n")), 4);
    QCOMPARE(form2.Label1->geometry(), QRect(24, 32, 265, 305));
    QCOMPARE(form2.Label1->font().family(), QStringLiteral("AR PL UMing CN"));
    QCOMPARE(form2.Label1->font().pixelSize(), 19);

    // Every character is laid out, inside the label's width and height.
    const QStringList lines = form2.Label1->lines();
    // Joining the wrapped lines must give back the text without its breaks, so wrapping neither
    // drops nor repeats a character, not even a space at a line's end.
    QCOMPARE(lines.join(QString()), QString(text).remove(QStringLiteral("\r\n")));
    const QFontMetricsF metrics(form2.Label1->font());
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= form2.Label1->width(), qPrintable(line));
    // Height is the number of lines times the pitch: were the pitch 20, 15 lines would fill 300 of
    // the label's 305 pixels and a sixteenth would not fit.
    QVERIFY(lines.size() * toolkit::linePitch(form2.Label1->font()) <= form2.Label1->height());
}

void tst_InstructionsWindow::showingIsModeless()
{
    QueryWindow &form1 = *Form1;
    form1.show();
    form1.Command4_Click();
    QVERIFY(Form2->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!Form2->isModal());
    // Typing into the query window while the notes are open shows in use what the two modality
    // checks above state.
    QTest::keyClicks(form1.Text1[0], QStringLiteral("123"));
    QCOMPARE(form1.Text1[0]->text(), QStringLiteral("123"));
}

// Where the compositor places the notes, a place over the query window is refused by hiding
// them, said once.
void tst_InstructionsWindow::hiddenWhereTheDesktopPutsThemOverTheQueryWindow()
{
    QueryWindow &form1 = *Form1;
    form1.show();
    form1.Command4_Click();
    InstructionsWindow &form2 = *Form2;
    // The control case: docked beside the query window, the notes must stay visible.
    form2.keepOff(form1);
    QVERIFY(form2.isVisible());

    const QString said = QStringLiteral(
        "The desktop put the usage notes over the query window, so they are hidden.");
    for (int i = 0; i < 2; ++i) {
        // Puts the notes' top left corner at the query window's centre, so the two overlap.
        form2.move(form1.frameGeometry().center());
        if (i == 0)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(said));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*usage notes.*")));
        form2.keepOff(form1);
        QVERIFY(!form2.isVisible());
        // Hiding must not be final: one click brings the notes back, which also sets up the next
        // round.
        form1.Command4_Click();
        QVERIFY(form2.isVisible());
    }
}

// The application is declared before the test object and so outlives it, and the windows are
// already unloaded by cleanup when it goes.
int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    tst_InstructionsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instructionswindow.moc"
