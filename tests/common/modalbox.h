#pragma once

#include <QApplication>
#include <QElapsedTimer>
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
