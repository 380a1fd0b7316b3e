#pragma once

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace detail {

// Runs `action`, handing each modal box that opens meanwhile to `handle` while the action
// waits in the box's own event loop; once the box is active, as a person meets it, with the
// keyboard focus in it. A box that `handle` leaves open is closed, so that no test can wait
// on one.
inline void pollModalBoxes(const std::function<void()> &action,
                           const std::function<void(QWidget *)> &handle)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&handle] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        if (!QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }))
            qWarning("the modal box did not become active");
        handle(box);
        if (QApplication::activeModalWidget() == box)
            box->close();
    });
    poll.start(10);
    action();
}

} // namespace detail

// Runs `action`, which should open one modal box, and hands the box to `handle` once it is
// open. False when no box opened, which the test can say at once.
inline bool withModalBox(const std::function<void()> &action,
                         const std::function<void(QWidget *)> &handle)
{
    int opened = 0;
    detail::pollModalBoxes(action, [&](QWidget *box) {
        if (++opened == 1)
            handle(box);
    });
    return opened == 1;
}

// Runs `action`, which should open no modal box. A box that opens all the same is closed at
// once, so the test goes on to fail instead of waiting for a click; returns what each said.
inline QStringList closingUnexpectedBoxes(const std::function<void()> &action)
{
    QStringList said;
    detail::pollModalBoxes(action, [&said](QWidget *box) {
        const auto *message = qobject_cast<QMessageBox *>(box);
        said << (message ? message->text() : box->windowTitle());
    });
    return said;
}

// A box's texts as a screen reader reads them.
inline QStringList spokenTexts(QWidget *box)
{
    QStringList texts;
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(box);
    for (int i = 0; window && i < window->childCount(); ++i) {
        QAccessibleInterface *child = window->child(i);
        if (child->role() == QAccessible::StaticText && !child->state().invisible)
            texts << child->text(QAccessible::Name);
    }
    return texts;
}
