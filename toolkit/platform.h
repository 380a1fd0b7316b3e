#pragma once

class QWidget;

namespace toolkit {

// Keeps a window out of the taskbar and the pager. Qt marks tool windows as utility windows on
// X11 but does not ask for this itself; elsewhere Qt::Tool already has that effect.
void setNoTaskbarEntry(QWidget &window);

} // namespace toolkit
