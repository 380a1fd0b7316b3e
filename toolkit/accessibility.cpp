#include "toolkit/accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace toolkit {

QAccessibleInterface *windowAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QMetaObject *type = object->metaObject();
    // Asked once per class up the chain; answer only for the window's own class.
    if (className != QLatin1String(type->className()) ||
        type->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow())
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace toolkit
