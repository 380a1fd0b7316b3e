#include "instructions_window/instructionswindow.h"

#include "instructions_window/contactphone.h"
#include "query_window/windowreferences.h"
#include "toolkit/fonts.h"
#include "toolkit/platform.h"
#include "toolkit/twips.h"
#include "toolkit/wrappedwidgets.h"

using namespace toolkit;

InstructionsWindow::InstructionsWindow() : QWidget(nullptr, companionWindowFlags())
{
    // Closed by the platform all the same, it is gone; the next tick makes a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("软件使用说明"));
    resize(twipsRect(0, 0, 4680, 5190).size());

    Label1 = new WrappedLabel(notesText(), this);
    Label1->setGeometry(twipsRect(360, 480, 3975, 4575));
    Label1->setFont(layoutFont(QStringLiteral("宋体"), 14.25));

    setNoTaskbarEntry(*this);
}

QString InstructionsWindow::notesText()
{
    return QStringList{
        QStringLiteral("软件使用说明："),
        QStringLiteral("1、本软件只能查询2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩。"),
        QStringLiteral("2、查询时，必须输入准考证号和身份证号，二者缺一不可。"),
        QStringLiteral("3、身份证号如有字母，请输入大写字母。"),
        QStringLiteral("在查询过程中，如有疑问请致电") + QString::fromUtf8(kContactPhone) +
            QStringLiteral("。"),
    }
        .join(QStringLiteral("\r\n"));
}

static const QWidget &queryWindow()
{
    const QWidget *window = Form1.existing();
    if (!window)
        throw ToolkitError("the query window does not exist");
    return *window;
}

// Where the compositor places the notes, it may not put them beside the query window (a popup
// that would run past the screen's edge is moved back onto it). They then cover nothing:
// hidden, until the button shows them again. Only a Qt that hears where the compositor put a
// popup can see it; Qt 6.4 keeps the place it asked for.
void InstructionsWindow::keepOff(const QWidget &form1)
{
    if (!isVisible() || !deviceFrameGeometry(*this).intersects(deviceFrameGeometry(form1)))
        return;
    hide();
    if (!m_saidHidden)
        qWarning("The desktop put the usage notes over the query window, so they are hidden.");
    m_saidHidden = true;
}

void InstructionsWindow::Form_Load()
{
    setVisible(false);
    const QWidget &form1 = queryWindow();
    tieCompanion(*this, form1);
    setOuterHeight(*this, outerHeight(form1));
    setOuterWidth(*this, outerWidth(form1) / 2.0f);
    setOuterLeft(*this, outerWidth(form1) + outerLeft(form1));
    setOuterTop(*this, outerTop(form1));
}

void dockInstructionsWindow(const QWidget &form1)
{
    const OuterRect query = outerRect(form1);
    InstructionsWindow &form2 = *Form2;
    if (desktopPlacesWindows())
        form2.keepOff(form1);
    // The size too, should the notes window have lost the one Form_Load gave it: on a slow
    // desktop the query window's frame arrives after the first tick made the notes window from
    // the size without it. The query window itself cannot be resized.
    setOuterRect(form2, {query.width + query.left, query.top, query.width / 2.0f, query.height});
    keepCompanionAbove(form2, form1);
}

void toggleInstructionsWindow()
{
    InstructionsWindow &form2 = *Form2;
    form2.setVisible(!form2.isVisible());
}
