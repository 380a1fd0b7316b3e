#include "toolkit/platform.h"

#include <QAbstractNativeEventFilter>
#include <QFontDatabase>
#include <QString>

namespace toolkit {

// Windows has one platform plugin, and places windows where the program puts them.
X11Probe choosePlatform()
{
    return nullptr;
}

// There is never a probe to end.
void ProbeDisconnect::operator()(xcb_connection_t *) const {}

bool desktopPlacesWindows()
{
    return false;
}

// Only the thread that made a window can destroy it; from outside it can only be asked to
// close, which reaches the window as a close event.
std::unique_ptr<QAbstractNativeEventFilter> closerOfWindowsDestroyedOutside()
{
    return nullptr;
}

// A Qt::Tool window is a tool window here, which has no taskbar button and is shown without
// being activated.
void setNoTaskbarEntry(QWidget &) {}

// Windows puts a window where the program asks, also past the screen's edge, and Qt's own
// geometry is the platform's; a window that accepts no focus is not activated when shown.
Qt::WindowFlags companionWindowFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
}

void tieCompanion(QWidget &, const QWidget &) {}

void keepCompanionAbove(QWidget &, const QWidget &) {}

std::optional<QRect> nativeFrameGeometry(const QWidget &)
{
    return std::nullopt;
}

bool setNativeFramelessGeometry(QWidget &, const QRect &)
{
    return false;
}

// Qt leaves the minimise button out of the caption bar here as the window's flags ask.
void withoutMinimiseButton(QWidget &) {}

// Qt's list knows a face by its English name and by the one in the system's language (宋体).
bool hasFontFace(const QString &face)
{
    return QFontDatabase::hasFamily(face);
}

} // namespace toolkit
