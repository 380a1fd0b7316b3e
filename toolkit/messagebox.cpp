#include "toolkit/messagebox.h"

#include <QMessageBox>

namespace toolkit {

QString applicationTitle()
{
    return QStringLiteral("工程1");
}

void showMessage(QWidget *parent, const QString &prompt)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), prompt, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace toolkit
