/*
 * Builds the query form in code, looks up the two typed numbers in the table and switches the form
 * between entry and result. Form_Load has to run before a lookup can succeed, because it fills
 * m_table, which the lookup reads. Command3_Click then passes the box texts to the table as UTF-16
 * views and shows the name and score of the row it gets back, and Command1_Click returns to entry.
 * Meanwhile the timer started by the constructor keeps the notes window docked, and both the exit
 * button and closing the window end the program.
 */
#include "query_window/querywindow.h"

#include "instructions_window/instructionswindow.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/icon.h"
#include "toolkit/messagebox.h"
#include "toolkit/platform.h"
#include "toolkit/textbox.h"
#include "toolkit/twips.h"
#include "toolkit/wrappedwidgets.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <limits>

using toolkit::twipsRect;

namespace {

const QString kSong = QStringLiteral("宋体");
const QString kHei = QStringLiteral("黑体");

// The view borrows the string's buffer, so the string must outlive it. In Command3_Click the
// temporaries from text() live until the call to chazhao has returned, which is long enough.
std::u16string_view utf16(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()),
            static_cast<std::size_t>(text.size())};
}

QString fromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

toolkit::WrappedLabel *makeLabel(QWidget *parent, const QString &caption, QRect rect,
                                 const QFont &font, bool red = false)
{
    auto *label = new toolkit::WrappedLabel(caption, parent);
    label->setGeometry(rect);
    label->setFont(font);
    if (red) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        label->setPalette(palette);
    }
    return label;
}

toolkit::WrappedButton *makeButton(QWidget *parent, const QString &caption, QRect rect,
                                   const QFont &font)
{
    auto *button = new toolkit::WrappedButton(caption, parent);
    button->setGeometry(rect);
    button->setFont(font);
    return button;
}

} // namespace

QueryWindow::QueryWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询"));
    setWindowIcon(toolkit::applicationIcon());
    setFixedSize(twipsRect(0, 0, 9090, 5025).size());
    const QFont windowFont = toolkit::layoutFont(kSong, 18);
    setFont(windowFont);

    // Created in tab order, which is also the order Tab moves the focus in.
    const int textTops[4] = {1320, 1920, 2520, 3120};
    // The index fixes each box's role: 0 and 1 take the numbers, 2 and 3 show the name and the
    // score.
    for (int i = 0; i < 4; ++i) {
        auto *box = new toolkit::TextBox(this);
        box->setGeometry(twipsRect(3480, textTops[i], 3615, 495));
        // QLineEdit stops at 32767 characters by default; this lifts that limit.
        box->setMaxLength(std::numeric_limits<int>::max());
        Text1[i] = box;
    }
    Label1 =
        makeLabel(this, QStringLiteral("身份证号："), twipsRect(1560, 1320, 1815, 495), windowFont);
    Label2 =
        makeLabel(this, QStringLiteral("准考证号："), twipsRect(1560, 1920, 1815, 495), windowFont);
    Label3 =
        makeLabel(this, QStringLiteral("姓    名："), twipsRect(1560, 2520, 1815, 495), windowFont);
    Label4 =
        makeLabel(this, QStringLiteral("成    绩："), twipsRect(1560, 3120, 1815, 495), windowFont);
    Command1 =
        makeButton(this, QStringLiteral("继续查询"), twipsRect(1680, 3960, 2295, 615), windowFont);
    Command2 =
        makeButton(this, QStringLiteral("退    出"), twipsRect(5040, 3960, 2295, 615), windowFont);
    // Its span from 2880 to 3495 crosses the result rows at 2520 to 3015 and 3120 to 3615, so this
    // button and the results must not be visible together.
    Command3 =
        makeButton(this, QStringLiteral("确    定"), twipsRect(2760, 2880, 3255, 615), windowFont);

    const QFont heiBold = toolkit::layoutFont(kHei, 18, toolkit::kBold);
    Label5 = makeLabel(this,
                       QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师"
                                      "                 笔试成绩查询"),
                       twipsRect(600, 360, 8295, 855), heiBold, true);
    Label6 = makeLabel(this, QStringLiteral("*"), twipsRect(7200, 1320, 735, 375), heiBold, true);
    Label7 = makeLabel(this, QStringLiteral("*"), twipsRect(7200, 1920, 735, 375), heiBold, true);
    Label8 = makeLabel(this, QStringLiteral("澄岭事业单位公开招聘领导小组办公室制"),
                       twipsRect(3720, 4680, 5295, 375), toolkit::layoutFont(kSong, 14.25));
    Command4 = makeButton(this, QStringLiteral("软件使用说明"), twipsRect(8760, 1560, 375, 1575),
                          toolkit::layoutFont(kSong, 12));

    // Each box is announced by its label; no access keys are added. The red asterisks mean
    // required, which a screen reader learns from the boxes themselves.
    Label1->setBuddy(Text1[0]);
    Label2->setBuddy(Text1[1]);
    Label3->setBuddy(Text1[2]);
    Label4->setBuddy(Text1[3]);
    Text1[0]->setAccessibleDescription(QStringLiteral("必填"));
    Text1[1]->setAccessibleDescription(QStringLiteral("必填"));

    QWidget *const tabOrder[] = {Text1[0], Text1[1], Text1[2], Text1[3],
                                 Command1, Command2, Command3, Command4};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });

    // Ticks come from the event loop, so the first one follows Form_Load.
    Timer1 = new QTimer(this);
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    toolkit::withoutMinimiseButton(*this);
}

// A window larger than the screen gives a negative offset: (8000 - 9090) / 2 = -545. A NaN extent,
// or a difference that overflows, is refused rather than passed on as a position.
float QueryWindow::centredOffset(float screenExtent, float windowExtent)
{
    const float offset = (screenExtent - windowExtent) / 2.0f;
    if (!std::isfinite(offset))
        throw toolkit::ToolkitError("window position out of range");
    return offset;
}

void QueryWindow::centre()
{
    // Read once: on X11 each read asks the X server.
    const toolkit::OuterRect outer = toolkit::outerRect(*this);
    toolkit::setOuterLeft(*this, centredOffset(toolkit::screenWidth(*this), outer.width));
    toolkit::setOuterTop(*this, centredOffset(toolkit::screenHeight(*this), outer.height));
}

// Centring here uses the outer size known so far; event() repeats it once a frame is known.
void QueryWindow::Form_Load()
{
    centre();
    emptyBoxesAndHideResult();
    chushi();
    chushi1();
    records::fillShenfenzheng(m_table);
}

void QueryWindow::chushi()
{
    records::chushi(m_table);
}
void QueryWindow::chushi1()
{
    records::chushi1(m_table);
}

// Argument order matters: Text1[0] is compared with the shenfenzheng column and Text1[1] with
// zhunkaozheng, and both must match in the same row. The texts go in as typed, with no trimming or
// case change here.
void QueryWindow::Command3_Click()
{
    const std::optional<records::Row> row =
        m_table.chazhao(utf16(Text1[0]->text()), utf16(Text1[1]->text()));
    if (!row) {
        toolkit::showMessage(this, QStringLiteral("身份证号或准考证号错误，请重新输入！"));
        Text1[0]->setText(QString());
        Text1[1]->setText(QString());
        return;
    }
    Command3->hide();
    Command2->show();
    Command1->show();
    Text1[2]->setText(fromUtf16(records::xingmingOf(m_table, *row)));
    Text1[2]->show();
    Text1[3]->setText(fromUtf16(records::chengjiOf(m_table, *row)));
    // Only the display changes: 缺考 is shown as 0, other scores stay as stored, and the table keeps
    // its own text.
    if (Text1[3]->text() == QStringLiteral("缺考"))
        Text1[3]->setText(QStringLiteral("0"));
    Text1[3]->show();
    Label3->show();
    Label4->show();
}

// The helper hides both result buttons but leaves Command3 alone, so it has to be shown again here
// after a successful query hid it.
void QueryWindow::Command1_Click()
{
    emptyBoxesAndHideResult();
    Command3->show();
}

// An explicit hide survives the showing of the parent, so this also works from Form_Load if the
// window has not appeared yet.
void QueryWindow::emptyBoxesAndHideResult()
{
    for (QLineEdit *box : Text1)
        box->setText(QString());
    Text1[2]->hide();
    Text1[3]->hide();
    Label3->hide();
    Label4->hide();
    Command1->hide();
    Command2->hide();
}

void QueryWindow::Command2_Click()
{
    toolkit::endProgram();
}
void QueryWindow::Form_Unload()
{
    toolkit::endProgram();
}

void QueryWindow::Timer1_Timer()
{
    dockInstructionsWindow(*this);
}
void QueryWindow::Command4_Click()
{
    toggleInstructionsWindow();
}

void QueryWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    Form_Unload();
}

bool QueryWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // On X11 the frame is known only once the window manager has framed the window; the outer
    // size used for centring grows then, so centre once more as soon as it is known.
    const QEvent::Type type = event->type();
    // Equal frame and client sizes mean that no frame is known yet: 606 by 335 for both does
    // nothing, while a frame of 606 by 365 centres the window.
    if (!m_frameKnown && isVisible() &&
        (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
        frameGeometry().size() != size()) {
        // Set before centring, because moving the window can deliver another Move event from
        // inside centre(), which would then centre again. It is never cleared, so later moves by
        // the user are left alone.
        m_frameKnown = true;
        centre();
    }
    return handled;
}
