#include "toolkit/platform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <fontconfig/fontconfig.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace toolkit {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

QByteArray property(xcb_connection_t *connection, xcb_window_t window, const char *name,
                    xcb_atom_t type, uint32_t length)
{
    auto *reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, internAtom(connection, name), type, 0, length),
        nullptr);
    QByteArray value;
    if (reply)
        value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    free(reply);
    return value;
}

bool isOverrideRedirect(xcb_connection_t *connection, xcb_window_t window)
{
    auto *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool overrideRedirect = reply && reply->override_redirect;
    free(reply);
    return overrideRedirect;
}

// The root's child that holds the window: the window manager's frame around it, or the window.
xcb_window_t topLevelAncestor(xcb_connection_t *connection, xcb_window_t window)
{
    for (;;) {
        auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
}

// Before a window manager sets _NET_FRAME_EXTENTS it has often framed the window already; Qt then
// measures the frame it sits in, and that is the best account there is.
std::optional<QRect> x11FrameGeometry(xcb_connection_t *connection, xcb_window_t window,
                                      const QMargins &measured)
{
    auto *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto *position = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, rootWindow(connection), 0, 0),
        nullptr);
    std::optional<QRect> frame;
    if (geometry && position)
        frame = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(position);
    const QByteArray extents =
        property(connection, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
    if (frame && extents.size() == 16) {
        const auto *margin = reinterpret_cast<const uint32_t *>(extents.constData());
        *frame += QMargins(int(margin[0]), int(margin[2]), int(margin[1]), int(margin[3]));
    } else if (frame) {
        *frame += measured;
    }
    return frame;
}

bool isViewable(xcb_connection_t *connection, xcb_window_t window)
{
    auto *reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
}

// What of the screen the windows stacked above this managed window cover, as the window manager
// lists them; everything while the window itself is not shown, and nothing without a list.
QRegion coveredAbove(xcb_connection_t *connection, xcb_window_t window)
{
    const QByteArray stacking = property(connection, rootWindow(connection),
                                         "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 1024);
    const auto *clients = reinterpret_cast<const xcb_window_t *>(stacking.constData());
    const qsizetype count = stacking.size() / qsizetype(sizeof(xcb_window_t));
    const qsizetype at = std::find(clients, clients + count, window) - clients;
    if (at == count)
        return {};
    if (!isViewable(connection, window))
        return QRegion(QRect(-32768, -32768, 65535, 65535));
    QRegion covered;
    for (qsizetype i = at + 1; i < count; ++i) {
        if (!isViewable(connection, clients[i]))
            continue;
        if (const std::optional<QRect> frame = x11FrameGeometry(connection, clients[i], {}))
            covered += *frame;
    }
    return covered;
}

QByteArray windowManagerName(xcb_connection_t *connection)
{
    const QByteArray check = property(connection, rootWindow(connection),
                                      "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1);
    if (check.size() != 4)
        return {};
    const auto wm = *reinterpret_cast<const xcb_window_t *>(check.constData());
    return property(connection, wm, "_NET_WM_NAME", internAtom(connection, "UTF8_STRING"), 64);
}

bool windowManagerIsKWin(xcb_connection_t *connection)
{
    return windowManagerName(connection) == "KWin";
}

// KWin shows a minimise button on every normal window and dialog whatever its Motif hints say,
// and only a utility window has none; but it gives a new window the keyboard only if it is a
// normal window or a dialog, so the window asks for it itself, as Qt's modal dialogs do anyway.
// Set once Qt has made the window and before it maps it.
class UtilityOnKWin : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *window = static_cast<QWidget *>(watched);
        xcb_connection_t *connection = x11Connection();
        if (connection && window->internalWinId() && windowManagerIsKWin(connection)) {
            const xcb_atom_t utility = internAtom(connection, "_NET_WM_WINDOW_TYPE_UTILITY");
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                                static_cast<xcb_window_t>(window->internalWinId()),
                                internAtom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                                &utility);
            window->activateWindow();
        }
        deleteLater();
        return false;
    }
};

X11Probe connectToX11Server()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    X11Probe connection(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(connection.get()))
        return nullptr;
    return connection;
}

class DestroyedWindowCloser : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        // A window Qt destroys itself no longer has a widget by then.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->internalWinId() == destroyed->window)
                window->close();
        return false;
    }
};

} // namespace

std::unique_ptr<QAbstractNativeEventFilter> closerOfWindowsDestroyedOutside()
{
    return std::make_unique<DestroyedWindowCloser>();
}

void ProbeDisconnect::operator()(xcb_connection_t *connection) const
{
    xcb_disconnect(connection);
}

X11Probe choosePlatform()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return nullptr;
    const bool wayland =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    // Without Wayland Qt takes X11 anyway, and needs no probe.
    if (!wayland)
        return nullptr;
    X11Probe probe = connectToX11Server();
    qputenv("QT_QPA_PLATFORM", probe ? "xcb" : "wayland");
    return probe;
}

bool desktopPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void setNoTaskbarEntry(QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    // Qt keeps states it does not manage itself when it maps the window, so this set-up,
    // made before the first show, survives hiding and showing again. It also makes the native
    // window now, which the ticks then place while it is hidden.
    const std::array<xcb_atom_t, 2> states = {internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                              internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()),
                        internAtom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

// Qt lists a face only under its name in the session's language (文泉驿等宽正黑 in a Chinese
// session), while fontconfig matches a family against all of a face's names, in every language.
bool hasFontFace(const QString &face)
{
    const QByteArray name = face.toUtf8();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool installed = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return installed;
}

Qt::WindowFlags companionWindowFlags()
{
    const Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    if (x11Connection())
        return Qt::Tool | Qt::X11BypassWindowManagerHint | flags;
    // A popup without a grab: beside its window, and neither grabbing nor taking the keyboard.
    if (desktopPlacesWindows())
        return Qt::ToolTip | flags;
    return Qt::Tool | flags;
}

void tieCompanion(QWidget &companion, const QWidget &window)
{
    if (!desktopPlacesWindows() || !window.windowHandle())
        return;
    companion.winId();
    companion.windowHandle()->setTransientParent(window.windowHandle());
}

namespace {

void stackJustAbove(xcb_connection_t *connection, xcb_window_t window, xcb_window_t frame)
{
    auto *tree = xcb_query_tree_reply(connection,
                                      xcb_query_tree(connection, rootWindow(connection)), nullptr);
    if (!tree)
        return;
    // Bottom to top.
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int frameAt = -1;
    int windowAt = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == frame)
            frameAt = i;
        else if (children[i] == window)
            windowAt = i;
    }
    free(tree);
    if (frameAt < 0 || windowAt < 0 || windowAt == frameAt + 1)
        return;
    const uint32_t values[] = {frame, XCB_STACK_MODE_ABOVE};
    // The frame may go between the query and the request; then there is nothing to stack on.
    free(xcb_request_check(
        connection,
        xcb_configure_window_checked(
            connection, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}

// The window's shape, for drawing and for the pointer alike: what the windows above the one it
// stands beside leave of it. Sent only when it changes.
void cutWhereCovered(xcb_connection_t *connection, QWidget &companion, xcb_window_t beside)
{
    if (!xcb_get_extension_data(connection, &xcb_shape_id)->present)
        return;
    const auto id = static_cast<xcb_window_t>(companion.internalWinId());
    const std::optional<QRect> placed = x11FrameGeometry(connection, id, {});
    if (!placed)
        return;
    const QRegion shown = QRegion(QRect(QPoint(), placed->size())) -
                          coveredAbove(connection, beside).translated(-placed->topLeft());

    const char *const kShown = "_q_companionShown";
    if (companion.property(kShown) == QVariant(shown))
        return;
    companion.setProperty(kShown, shown);
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect &rect : shown)
        rectangles.push_back({int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                              uint16_t(rect.height())});
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT})
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0,
                             0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}

} // namespace

void keepCompanionAbove(QWidget &companion, const QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !companion.isVisible() || !companion.internalWinId() ||
        !window.internalWinId())
        return;
    const auto beside = static_cast<xcb_window_t>(window.internalWinId());
    stackJustAbove(connection, static_cast<xcb_window_t>(companion.internalWinId()),
                   topLevelAncestor(connection, beside));
    // Those that paint the windows they do not manage above all others, whatever the stacking.
    const QByteArray manager = windowManagerName(connection);
    if (manager == "KWin" || manager == "Mutter" || manager == "GNOME Shell")
        cutWhereCovered(connection, companion, beside);
}

std::optional<QRect> nativeFrameGeometry(const QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.internalWinId())
        return std::nullopt;
    return x11FrameGeometry(connection, static_cast<xcb_window_t>(window.internalWinId()),
                            window.windowHandle()->frameMargins() * window.devicePixelRatioF());
}

bool setNativeFramelessGeometry(QWidget &window, const QRect &device)
{
    xcb_connection_t *connection = x11Connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    // Only where no window manager would answer the request in its own way.
    if (!connection || !id || !isOverrideRedirect(connection, id))
        return false;
    // Qt hears of it from the server, as of any move.
    const uint32_t values[] = {uint32_t(device.x()), uint32_t(device.y()), uint32_t(device.width()),
                               uint32_t(device.height())};
    xcb_configure_window(connection, id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
    return true;
}

void withoutMinimiseButton(QWidget &window)
{
    if (x11Connection())
        window.installEventFilter(new UtilityOnKWin(&window));
}

} // namespace toolkit
