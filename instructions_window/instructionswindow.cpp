#include "instructions_window/instructionswindow.h"

#include "instructions_window/contactphone.h"
#include "toolkit/fonts.h"
#include "toolkit/platform.h"
#include "toolkit/twips.h"
#include "toolkit/windowreferences.h"
#include "toolkit/wrappedwidgets.h"

using namespace toolkit;

InstructionsWindow::InstructionsWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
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

void InstructionsWindow::Form_Load()
{
    setVisible(false);
    const QWidget &form1 = queryWindow();
    takeSizeFrom(form1);
    setOuterLeft(*this, outerWidth(form1) + outerLeft(form1));
    setOuterTop(*this, outerTop(form1));
}

void InstructionsWindow::takeSizeFrom(const QWidget &form1)
{
    setOuterHeight(*this, outerHeight(form1));
    setOuterWidth(*this, outerWidth(form1) / 2.0f);
}

void dockInstructionsWindow(const QWidget &form1)
{
    const float width = outerWidth(form1);
    const float left = width + outerLeft(form1);
    InstructionsWindow &form2 = *Form2;
    // On a slow desktop the query window's frame arrives after the first tick made the notes
    // window from the size without it, and a window manager that adopts the notes window late
    // can undo a resize. The query window itself cannot be resized.
    const QSize size(pixelsFromTwips(width / 2.0f), pixelsFromTwips(outerHeight(form1)));
    if (form2.frameGeometry().size() != size)
        form2.takeSizeFrom(form1);
    setOuterLeft(form2, left);
    setOuterTop(form2, outerTop(form1));
}

void toggleInstructionsWindow()
{
    InstructionsWindow &form2 = *Form2;
    form2.setVisible(!form2.isVisible());
}
