#include "toolkit/platform.h"

#include <QAbstractNativeEventFilter>
#include <QFontDatabase>
#include <QString>

namespace toolkit {

// Windows has one platform plugin, and places windows where the program puts them.
void choosePlatform() {}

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

// Qt's list knows a face by its English name and by the one in the system's language (宋体).
bool hasFontFace(const QString &face)
{
    return QFontDatabase::hasFamily(face);
}

} // namespace toolkit
