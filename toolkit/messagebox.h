#pragma once

#include <QString>

class QWidget;

namespace toolkit {

// The application title that a message box carries when its caller gives it none.
QString applicationTitle();

// A modal box with the prompt, one OK button and no icon. Returns once it is closed, by any
// means; there is no answer to look at.
void showMessage(QWidget *parent, const QString &prompt);

// The same box with the error icon, for a fault that ends the program.
void showError(QWidget *parent, const QString &prompt);

} // namespace toolkit
