#include "toolkit/messagebox.h"

#include "toolkit/platform.h"

#include <QMessageBox>

namespace toolkit {

QString applicationTitle()
{
    return QStringLiteral("工程1");
}

static void execBox(QWidget *parent, const QString &prompt, QMessageBox::Icon icon)
{
    QMessageBox box(icon, applicationTitle(), prompt, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    // A button of our own: the desktop themes give the standard OK an access key (确定(O) on
    // GNOME) and an icon.
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    withoutMinimiseButton(box);
    box.exec();
}

void showMessage(QWidget *parent, const QString &prompt)
{
    execBox(parent, prompt, QMessageBox::NoIcon);
}

void showError(QWidget *parent, const QString &prompt)
{
    execBox(parent, prompt, QMessageBox::Critical);
}

} // namespace toolkit
