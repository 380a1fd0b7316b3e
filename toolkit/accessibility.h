#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace toolkit {

// Qt presents a window made from a plain QWidget as a filler, which a screen reader does not
// announce. This factory presents each such window class as a window; the class needs
// Q_OBJECT, or Qt sees only QWidget and answers first. Application installs it.
QAccessibleInterface *windowAccessible(const QString &className, QObject *object);

} // namespace toolkit
