#pragma once

#include <QRect>
#include <Qt>

#include <memory>
#include <optional>

class QAbstractNativeEventFilter;
class QString;
class QWidget;
struct xcb_connection_t;

namespace toolkit {

struct ProbeDisconnect
{
    void operator()(xcb_connection_t *connection) const;
};
// The connection through which choosePlatform() found an X server.
using X11Probe = std::unique_ptr<xcb_connection_t, ProbeDisconnect>;

// The windows are placed by the program itself (centred, the notes docked and following), which
// a Wayland client cannot do. Where the user has chosen no platform, this takes X11 whenever an
// X server answers (Xwayland, in GNOME and KDE sessions) and Wayland only where nothing else is
// there. Call before the Application is constructed, and keep what it returns until the
// Application exists: an X server resets when its last client leaves, refusing a connection made
// meanwhile, so the probe's must not end before Qt has its own.
[[nodiscard]] X11Probe choosePlatform();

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

// A window that stands beside another, as the usage notes beside the query window: no frame, no
// taskbar entry, and never the keyboard's. mutter and KWin push every window they manage back
// onto the screen, over the one it stands beside, so on X11 no window manager handles it (the
// program keeps it stacked just above its window instead); on Wayland, where a client places
// no window of its own, it is a popup, which the compositor keeps at its place beside its window.
Qt::WindowFlags companionWindowFlags();
// The window it stands beside; on Wayland, before it is first shown.
void tieCompanion(QWidget &companion, const QWidget &window);
// On X11: stacks it just above that window's frame, where a window manager would keep a window
// it handles. mutter and KWin keep every window they do not handle above all the others, so it
// is also cut where a window stacked above that frame covers it, and gone while that window is
// not shown. Call whenever a window may have been raised, lowered or moved.
void keepCompanionAbove(QWidget &companion, const QWidget &window);

// Where a top-level window is on the screen, frame included, in device pixels, as the platform
// itself says (on X11 the X server, which is right before Qt hears of it, and at any scale);
// std::nullopt where only Qt knows.
std::optional<QRect> nativeFrameGeometry(const QWidget &window);
// Moves and sizes a frameless window, position and size in one request, in device pixels, past
// Qt; false where that is Qt's to do.
bool setNativeFramelessGeometry(QWidget &window, const QRect &device);

// No minimise button, as the design has it, on KWin too, which ignores the Motif hints that
// leave it out elsewhere. Call before the window is first shown.
void withoutMinimiseButton(QWidget &window);

} // namespace toolkit
