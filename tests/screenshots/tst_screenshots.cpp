/*
 * Brings the query and instructions windows into four states and saves a picture of each as a PNG.
 * The tests share the global Form1 and Form2, so cleanup() unloads both after each test and the
 * next starts from fresh windows. Pictures pass through save(), which refuses an almost blank
 * image before writing to the folder initTestCase() made.
 */
#include "common/modalbox.h"
#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "records/candidatetable.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/wrappedwidgets.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

class tst_Screenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void inputState();
    void resultState();
    void failureMessage();
    void bothWindows();

private:
    static QString directory();
    static void save(const QImage &image, const QString &name);
};

void tst_Screenshots::initTestCase()
{
    QVERIFY(QDir().mkpath(directory()));
}

// One folder for each locale the suite runs in: C, zh_CN.
QString tst_Screenshots::directory()
{
    return QStringLiteral(SCREENSHOT_DIR "/") + QLocale::system().name();
}

void tst_Screenshots::cleanup()
{
    Form2.unload();
    Form1.unload();
    // Retries while events are processed, so windows that take a moment to go are still waited
    // for.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

// A failed check returns only from save(), not from the test that called it; code placed after a
// call would still run.
void tst_Screenshots::save(const QImage &image, const QString &name)
{
    // A picture of one flat colour means nothing was painted.
    QSet<QRgb> colours;
    // Reads every third pixel in both directions, about a ninth of the image.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours << image.pixel(x, y);
    QVERIFY2(colours.size() > 3, qPrintable(name));
    QVERIFY(image.save(directory() + QLatin1Char('/') + name));
}

void tst_Screenshots::inputState()
{
    QueryWindow &w = *Form1;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    save(w.grab().toImage(), QStringLiteral("input-state.png"));
}

void tst_Screenshots::resultState()
{
    records::CandidateTable table;
    records::chushi1(table);
    records::fillShenfenzheng(table);
    QueryWindow &w = *Form1;
    w.show();
    w.Text1[0]->setText(QStringView(table.shenfenzheng[1]).toString());
    w.Text1[1]->setText(QStringView(table.zhunkaozheng[1]).toString());
    // The empty list and the visible Text1[2] are checked before the picture, so a failed query is
    // not saved as a result.
    QCOMPARE(closingUnexpectedBoxes([&] { QTest::mouseClick(w.Command3, Qt::LeftButton); }),
             QStringList());
    QVERIFY(w.Text1[2]->isVisible());
    save(w.grab().toImage(), QStringLiteral("result-state.png"));
}

void tst_Screenshots::failureMessage()
{
    QueryWindow &w = *Form1;
    w.show();
    QImage box;
    // The box is grabbed inside the callback, while it is open, and the image is kept in a local
    // variable for save().
    QVERIFY(withModalBox([&] { QTest::mouseClick(w.Command3, Qt::LeftButton); },
                         [&](QWidget *widget) { box = widget->grab().toImage(); }));
    save(box, QStringLiteral("failure-message.png"));
}

void tst_Screenshots::bothWindows()
{
    QueryWindow &w = *Form1;
    w.show();
    w.Command4_Click();
    QVERIFY(QTest::qWaitForWindowExposed(&*Form2));
    const QImage left = w.grab().toImage();
    const QImage right = Form2->grab().toImage();
    // Wide enough for both and as high as the taller: 400 x 300 beside 500 x 350 gives 900 x 350.
    QImage both(left.width() + right.width(), std::max(left.height(), right.height()),
                QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the strip below the shorter window is never drawn
    // over.
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width(), 0, right);
    painter.end();
    save(both, QStringLiteral("both-windows.png"));
}

int main(int argc, char **argv)
{
    // Comes before the application exists, and so before any widget can choose a font.
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    tst_Screenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenshots.moc"
