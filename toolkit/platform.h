#pragma once

#include <memory>

class QAbstractNativeEventFilter;
class QString;
class QWidget;

namespace toolkit {

// The windows are placed by the program itself (centred, the notes docked and following), which
// a Wayland client cannot do. Where the user has chosen no platform, this takes X11 whenever an
// X server answers (Xwayland, in GNOME and KDE sessions) and Wayland only where nothing else is
// there. Call before the Application is constructed.
void choosePlatform();

// True on a platform where the desktop, not the program, places the windows.
bool desktopPlacesWindows();

// Qt does not notice when something outside destroys one of its X11 windows (xdotool
// windowclose, a window manager that dies): this filter closes such a window, as the window
// manager's close button would, instead of leaving the program running without it.
std::unique_ptr<QAbstractNativeEventFilter> closerOfWindowsDestroyedOutside();

// Keeps a window out of the taskbar and the pager. Qt marks tool windows as utility windows on
// X11 but does not ask for this itself; elsewhere Qt::Tool already has that effect.
void setNoTaskbarEntry(QWidget &window);

// Whether this platform has the face, under any of its names.
bool hasFontFace(const QString &face);

} // namespace toolkit
