// The program's own start-up, ended as soon as the query window, table filled, has been shown
// and painted once.

#include "app/program.h"
#include "firstpaintexit.h"
#include "query_window/windowreferences.h"

#include <QWidget>

int main(int argc, char **argv)
{
    return runProgram(argc, argv, [] {
        QWidget *window = Form1.existing();
        window->installEventFilter(new FirstPaintExit(window));
    });
}
