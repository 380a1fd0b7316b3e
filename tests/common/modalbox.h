#pragma once

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

// Hands the next modal box to `handle` once it is open, while the code under test waits in
// the box's own event loop. Gives up after a few seconds so that a missing box fails the test
// instead of hanging it.
inline void whenModalBoxOpens(std::function<void(QWidget *)> handle)
{
    auto *poll = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, clock, handle] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box && clock->elapsed() < 5000)
            return;
        poll->stop();
        poll->deleteLater();
        delete clock;
        if (box)
            handle(box);
    });
    poll->start(10);
}

// Runs `action`, which should open no modal box. A box that opens all the same is closed at
// once, so the test goes on to fail instead of waiting for a click; returns what each said.
inline QStringList closingUnexpectedBoxes(const std::function<void()> &action)
{
    QStringList said;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, qApp, [&said] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            const auto *message = qobject_cast<QMessageBox *>(box);
            said << (message ? message->text() : box->windowTitle());
            box->close();
        }
    });
    poll.start(10);
    action();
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
