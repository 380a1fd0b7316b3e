// The yardstick for the program's start-up: plain Qt showing the query window's sixteen
// widgets with the same captions, pixel geometry and faces, in the state the program opens
// in, and nothing else: no substitutes, translations, icon, table or own painting.

#include "firstpaintexit.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <initializer_list>

namespace {

// Sizes are in pixels, so the screen's DPI does not change them. They match what
// toolkit::layoutFont computes as points * 4 / 3: 18 gives 24, 14.25 gives 19 and 12 gives 16.
QFont face(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The parent owns the new label and deletes it; main uses the returned pointer just to hide some
// of the labels.
QLabel *label(QWidget *parent, const QString &text, QRect rect, const QFont &font, bool red = false)
{
    auto *widget = new QLabel(text, parent);
    widget->setGeometry(rect);
    widget->setFont(font);
    widget->setWordWrap(true);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (red) {
        // Changes one colour in a copy of the widget's palette and sets the copy back, so the
        // other roles keep their values.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        widget->setPalette(palette);
    }
    return widget;
}

QPushButton *button(QWidget *parent, const QString &text, QRect rect, const QFont &font)
{
    auto *widget = new QPushButton(text, parent);
    widget->setGeometry(rect);
    widget->setFont(font);
    widget->setAutoDefault(false);
    return widget;
}

} // namespace

int main(int argc, char **argv)
{
    // Must exist before a widget is made; window is declared after it and so is destroyed first.
    QApplication application(argc, argv);

    const QFont song = face(QStringLiteral("AR PL UMing CN"), 24);
    const QFont heiBold = face(QStringLiteral("WenQuanYi Zen Hei Mono"), 24, true);

    QWidget window;
    window.setWindowTitle(
        QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询"));
    window.setFixedSize(606, 335);
    // The line edits are given no font of their own and inherit this one.
    window.setFont(song);

    QLineEdit *boxes[4];
    const int tops[4] = {88, 128, 168, 208};
    for (int i = 0; i < 4; ++i) {
        boxes[i] = new QLineEdit(&window);
        boxes[i]->setGeometry(232, tops[i], 241, 33);
    }
    label(&window, QStringLiteral("身份证号："), {104, 88, 121, 33}, song);
    label(&window, QStringLiteral("准考证号："), {104, 128, 121, 33}, song);
    QLabel *nameLabel = label(&window, QStringLiteral("姓    名："), {104, 168, 121, 33}, song);
    QLabel *scoreLabel = label(&window, QStringLiteral("成    绩："), {104, 208, 121, 33}, song);
    QPushButton *again = button(&window, QStringLiteral("继续查询"), {112, 264, 153, 41}, song);
    QPushButton *quit = button(&window, QStringLiteral("退    出"), {336, 264, 153, 41}, song);
    // Stands over the third and fourth boxes: it spans y 192 to 233, while they start at 168 and
    // 208. The opening state hides those two.
    button(&window, QStringLiteral("确    定"), {184, 192, 217, 41}, song);
    label(&window,
          QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师"
                         "                 笔试成绩查询"),
          {40, 24, 553, 57}, heiBold, true);
    label(&window, QStringLiteral("*"), {480, 88, 49, 25}, heiBold, true);
    label(&window, QStringLiteral("*"), {480, 128, 49, 25}, heiBold, true);
    label(&window, QStringLiteral("澄岭事业单位公开招聘领导小组办公室制"), {248, 312, 353, 25},
          face(QStringLiteral("AR PL UMing CN"), 19));
    button(&window, QStringLiteral("软件使用说明"), {584, 104, 25, 105},
           face(QStringLiteral("AR PL UMing CN"), 16));

    // The program opens with the answer rows and their buttons hidden.
    for (QWidget *hidden :
         std::initializer_list<QWidget *>{boxes[2], boxes[3], nameLabel, scoreLabel, again, quit})
        hidden->hide();

    // Installed before show() so that the first paint is not missed. The window owns the filter,
    // and its exit status 0 is what startup_compare requires of a run.
    window.installEventFilter(new FirstPaintExit(&window));
    // Shows the children too, except those hidden explicitly, so the hide() calls have to come
    // first.
    window.show();
    return application.exec();
}
