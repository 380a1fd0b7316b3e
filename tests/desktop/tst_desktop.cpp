// The program on the desktops candidates run, which the offscreen platform cannot show: a real
// X server (Xvfb, or Xwayland under Debian's Wayland compositor weston), the window managers of
// GNOME (mutter), KDE (KWin), Xfce (xfwm4) and openbox, GNOME's and KDE's Wayland compositors,
// and the things a desktop does to a window from outside. The program runs as a child process;
// the test watches its windows as any other X client would, and on Wayland alone, where no client
// sees another's windows, reads where the program says they are.

#include "common/childprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString kQueryTitle =
    QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询");
const QString kNotesTitle = QStringLiteral("软件使用说明");

// A server or client the test starts: waited for only with a bound, ended with everything it
// started, and killed by the kernel should the test itself die first.
using Process = testsupport::ChildProcess;

// For each server to start, window to show and program to end: many times what each takes on a
// loaded machine, so that a fault fails its case within seconds and nothing else does.
constexpr std::chrono::milliseconds kBound = 10s;

// Centred as the program centres, on its frame once the window manager has framed it: the
// program centres again when the frame arrives, so a test waits for this before it moves the
// window or judges the place.
bool centredOn(const QRect &frame, const QSize &screen)
{
    return std::abs(frame.x() - (screen.width() - frame.width()) / 2) <= 1 &&
           std::abs(frame.y() - (screen.height() - frame.height()) / 2) <= 1;
}

// Where the notes stand in the design: left edge on the query window's right edge, tops level,
// as tall and half as wide.
QRect dockedBeside(const QRect &frame)
{
    return QRect(frame.topRight() + QPoint(1, 0), QSize((frame.width() + 1) / 2, frame.height()));
}

// ChildProcess::waitUntil within the bound, warning of what went wrong.
bool awaitWhileRunning(Process &process, const std::function<bool()> &condition, const char *what)
{
    const bool seen = process.waitUntil(condition, kBound, what);
    if (!seen)
        qWarning("%s", qPrintable(process.failure()));
    return seen;
}

// What the test sees of the display, through a connection of its own.
class X11
{
public:
    explicit X11(const QString &display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~X11() { xcb_disconnect(m_connection); }
    X11(const X11 &) = delete;
    X11 &operator=(const X11 &) = delete;

    bool isConnected() const { return m_root != XCB_WINDOW_NONE; }

    // Which of the server's clients made the window: the server gives each connection the lowest
    // free index, and every ID the connection makes carries it above the mask's bits.
    quint32 clientIndex(xcb_window_t window) const
    {
        const quint32 mask = xcb_get_setup(m_connection)->resource_id_mask;
        return (window & ~mask) >> std::popcount(mask);
    }
    quint32 ownClientIndex() const
    {
        return clientIndex(xcb_get_setup(m_connection)->resource_id_base);
    }

    QSize screenSize() const
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return QSize(screen->width_in_pixels, screen->height_in_pixels);
    }

    bool hasWindowManager() { return !cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", 1).isEmpty(); }

    // The client window with this title, mapped or not, wherever the window manager put it.
    xcb_window_t find(const QString &title) { return find(m_root, title.toUtf8()); }

    bool isFramed(xcb_window_t window)
    {
        const QList<quint32> extents = cardinals(window, "_NET_FRAME_EXTENTS", 4);
        return extents.size() == 4 && extents[2] > 0;
    }

    // A window manager that has finished starting frames a new window; until then it may still
    // take the keyboard away from the program's, for a window of its own. openbox loses a window
    // mapped while it starts, so a new one is tried every second.
    bool framesNewWindows()
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            const xcb_window_t probe = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(m_connection, probe);
            xcb_flush(m_connection);
            const bool framed = QTest::qWaitFor([&] { return isFramed(probe); }, 1000);
            xcb_destroy_window(m_connection, probe);
            xcb_flush(m_connection);
            if (framed)
                return true;
        }
        return false;
    }

    bool isMapped(xcb_window_t window)
    {
        auto *reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return mapped;
    }

    // The window on the screen as a person sees it: its client area and the frame the window
    // manager says it drew around it.
    QRect frame(xcb_window_t window)
    {
        auto *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        auto *position = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect client;
        if (geometry && position)
            client = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        free(geometry);
        free(position);
        const QList<quint32> extents = cardinals(window, "_NET_FRAME_EXTENTS", 4);
        if (extents.size() == 4)
            client += QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]));
        return client;
    }

    // What a pager does, and what the window manager does on a drag of the caption bar.
    void moveFrame(xcb_window_t window, QPoint to)
    {
        // Gravity north-west, x and y given, and the request coming from a pager.
        const quint32 flags = 1 | (1 << 8) | (1 << 9) | (2 << 12);
        sendToRoot(window, "_NET_MOVERESIZE_WINDOW", {flags, quint32(to.x()), quint32(to.y())});
    }

    // The caption bar's close button.
    void close(xcb_window_t window) { sendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2}); }

    // What xdotool windowclose does, and what befalls a window whose window manager dies.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
    }

    // A window of another program, in one colour, on top as a new window is.
    xcb_window_t createWindow(quint32 colour)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t background = colour;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        return window;
    }

    // What a pager does, and a click on the window: raise it and give it the keyboard.
    void activate(xcb_window_t window)
    {
        sendToRoot(window, "_NET_ACTIVE_WINDOW", {2, 0, 0});
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
    }

    // The colour the screen shows at this point, as a person sees it.
    quint32 pixel(QPoint at)
    {
        auto *image =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
                                nullptr);
        quint32 value = 0;
        if (image && xcb_get_image_data_length(image) >= 4)
            value = qFromUnaligned<quint32>(xcb_get_image_data(image)) & 0xffffff;
        free(image);
        return value;
    }

    // The window that has the keyboard.
    xcb_window_t focus()
    {
        auto *reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        free(reply);
        return window;
    }

    // What a taskbar shows: the windows the window manager lists, less those that ask to be left
    // out.
    bool hasTaskbarEntry(xcb_window_t window)
    {
        return cardinals(m_root, "_NET_CLIENT_LIST", 1024).contains(window) &&
               !cardinals(window, "_NET_WM_STATE", 32).contains(atom("_NET_WM_STATE_SKIP_TASKBAR"));
    }

    xcb_window_t activeWindow()
    {
        const QList<quint32> active = cardinals(m_root, "_NET_ACTIVE_WINDOW", 1);
        return active.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : active.first();
    }

    // The names of the actions the window manager allows on the window.
    QStringList allowedActions(xcb_window_t window)
    {
        QStringList names;
        for (const quint32 action : cardinals(window, "_NET_WM_ALLOWED_ACTIONS", 32)) {
            auto *reply = xcb_get_atom_name_reply(m_connection,
                                                  xcb_get_atom_name(m_connection, action), nullptr);
            if (reply)
                names << QString::fromLatin1(xcb_get_atom_name_name(reply),
                                             xcb_get_atom_name_name_length(reply));
            free(reply);
        }
        return names;
    }

    // Keys as the keyboard types them, to whichever window has the focus.
    void type(const QList<quint32> &keysyms)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *mapping = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!mapping)
            return;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (const quint32 keysym : keysyms) {
            for (int i = 0; i < count * mapping->keysyms_per_keycode; ++i) {
                if (syms[i] != keysym)
                    continue;
                const auto keycode = uint8_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
                for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)})
                    xcb_test_fake_input(m_connection, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0,
                                        0, 0);
                break;
            }
        }
        free(mapping);
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    QByteArray property(xcb_window_t window, const char *name, xcb_atom_t type, uint32_t length)
    {
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, atom(name), type, 0, length),
            nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    QList<quint32> cardinals(xcb_window_t window, const char *name, uint32_t count)
    {
        const QByteArray bytes = property(window, name, XCB_GET_PROPERTY_TYPE_ANY, count);
        QList<quint32> values;
        for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4)
            values << qFromUnaligned<quint32>(bytes.constData() + at);
        return values;
    }

    xcb_window_t find(xcb_window_t parent, const QByteArray &title)
    {
        auto *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        xcb_window_t found = XCB_WINDOW_NONE;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            if (property(children[i], "_NET_WM_NAME", atom("UTF8_STRING"), 1024) == title)
                found = children[i];
            else
                found = find(children[i], title); // inside a window manager's frame (KWin's
                                                  // has a wrapper between)
        }
        free(tree);
        return found;
    }

    void sendToRoot(xcb_window_t window, const char *type, const QList<quint32> &data)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        for (qsizetype i = 0; i < data.size(); ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

} // namespace

class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void messageBoxOnEveryDesktop_data();
    void messageBoxOnEveryDesktop();
    void destroyedFromOutside_data();
    void destroyedFromOutside();
    void notesTakeALateFrame();
    void platformInAWaylandSession_data();
    void platformInAWaylandSession();
    void probeKeepsTheServerUntilQtConnects();
    void placementInAWaylandSession();
    void notesBesideTheQueryWindow_data();
    void notesBesideTheQueryWindow();
    void keyboardStaysInTheQueryWindow_data();
    void keyboardStaysInTheQueryWindow();
    void notesHaveNoTaskbarEntry_data();
    void notesHaveNoTaskbarEntry();
    void notesStackedJustAboveTheQueryWindow_data();
    void notesStackedJustAboveTheQueryWindow();
    void noMinimiseButtonOnKde();
    void firstShowDockedWhateverTheOrder();
    void notesBesideTheWindowOnlyOnWayland_data();
    void notesBesideTheWindowOnlyOnWayland();
    void cleanupTestCase();

private:
    // Each start... returns what it started, or nothing (false) once it has warned why.
    // An X server of its own; Xvfb, or Xwayland under weston. Returns its display, ":N".
    QString startX(Process &server, const QString &waylandDisplay = QString(),
                   const QString &screen = QStringLiteral("1280x1024x24"));
    // weston with its headless backend. Returns its Wayland display.
    QString startWeston(Process &weston);
    // A session bus of the test's own, which ends with it, and what it starts with it: the
    // environment that reaches it. Without accessibility, whose bus would outlive it.
    QProcessEnvironment withSessionBus(Process &bus, QProcessEnvironment environment);
    bool startWindowManager(Process &mutter, const QString &display);
    QProcessEnvironment onDisplay(const QString &display) const;
    void startProgram(Process &program, const QProcessEnvironment &environment,
                      const QString &scenario);
    // The program with its notes shown, as after a candidate's first click on 软件使用说明.
    bool startWithNotes(Process &program, const QProcessEnvironment &environment, X11 &x);

    // An Xvfb screen with a desktop's window manager on it, shared by every case that runs there.
    struct Desktop
    {
        std::unique_ptr<Process> server;
        std::unique_ptr<Process> bus;
        std::unique_ptr<Process> windowManager;
        QString display;
    };
    // Started all at once, in parallel, the first time a case needs one.
    const Desktop &desktop(const QString &name);
    // The program on a shared desktop, its query window framed and given the keyboard; none
    // once it has warned why not.
    xcb_window_t startFocused(Process &program, X11 &x, const QString &display);

    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_desktopDir;
    std::map<QString, Desktop> m_desktops;
};

void tst_Desktop::init()
{
    // Where weston puts its socket, and Qt its runtime files: a session's XDG_RUNTIME_DIR.
    m_runtimeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtimeDir->isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
}

QString tst_Desktop::startX(Process &server, const QString &waylandDisplay, const QString &screen)
{
    QProcessEnvironment environment = m_environment;
    QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    QString program = QStringLiteral("Xvfb");
    if (waylandDisplay.isEmpty()) {
        arguments << QStringLiteral("-screen") << QStringLiteral("0") << screen;
    } else {
        program = QStringLiteral("Xwayland");
        arguments << QStringLiteral("-nopn");
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    }
    server.setProcessEnvironment(environment);
    server.setStandardErrorFile(QProcess::nullDevice());
    // The server picks a free display number itself and says which.
    server.start(program, arguments);
    if (!awaitWhileRunning(server, [&server] { return server.canReadLine(); }, "its display number"))
        return QString();
    return QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
}

QString tst_Desktop::startWeston(Process &weston)
{
    const QString socket =
        QStringLiteral("score-query-test-%1").arg(QCoreApplication::applicationPid());
    weston.setProcessEnvironment(m_environment);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral("weston"),
                 {QStringLiteral("--backend=headless-backend.so"),
                  QStringLiteral("--socket=") + socket, QStringLiteral("--width=1280"),
                  QStringLiteral("--height=1024"), QStringLiteral("--idle-time=0"),
                  QStringLiteral("--no-config")});
    const QString path = QDir(m_runtimeDir->path()).filePath(socket);
    if (!awaitWhileRunning(weston, [&path] { return QFileInfo::exists(path); }, "its socket"))
        return QString();
    return socket;
}

QProcessEnvironment tst_Desktop::withSessionBus(Process &bus, QProcessEnvironment environment)
{
    bus.setProcessEnvironment(m_environment);
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address")});
    awaitWhileRunning(bus, [&bus] { return bus.canReadLine(); }, "its address");
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromLatin1(bus.readLine().trimmed()));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    return environment;
}

bool tst_Desktop::startWindowManager(Process &mutter, const QString &display)
{
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    mutter.setProcessEnvironment(environment);
    // It complains of the session services it does without; only whether it runs matters here.
    mutter.setStandardErrorFile(QProcess::nullDevice());
    mutter.setStandardOutputFile(QProcess::nullDevice());
    mutter.start(QStringLiteral("mutter"), {QStringLiteral("--x11")});
    X11 x(display);
    return awaitWhileRunning(mutter, [&x] { return x.hasWindowManager(); },
                             "its window manager check");
}

QProcessEnvironment tst_Desktop::onDisplay(const QString &display) const
{
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("DISPLAY"), display);
    return environment;
}

void tst_Desktop::startProgram(Process &program, const QProcessEnvironment &environment,
                               const QString &scenario)
{
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CHILD_PROGRAM), {scenario});
}

bool tst_Desktop::startWithNotes(Process &program, const QProcessEnvironment &environment, X11 &x)
{
    startProgram(program, environment, QStringLiteral("notes"));
    return awaitWhileRunning(program, [&x] { return x.isMapped(x.find(kNotesTitle)); },
                             "the notes window shown");
}

void tst_Desktop::messageBoxOnEveryDesktop_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::newRow("no desktop") << "";
    QTest::newRow("GNOME") << "GNOME";
    QTest::newRow("KDE") << "KDE";
}

// Desktop themes change Qt's standard buttons, but only on a real display.
void tst_Desktop::messageBoxOnEveryDesktop()
{
    QFETCH(QString, desktop);
    Process server;
    const QString display = startX(server);
    QVERIFY(!display.isEmpty());

    QProcessEnvironment environment = onDisplay(display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    const testsupport::Run suite =
        testsupport::run(QStringLiteral(TOOLKIT_SUITE), {QStringLiteral("messageBox")}, kBound,
                         [&environment](QProcess &p) {
                             p.setProcessEnvironment(environment);
                             testsupport::mergeChannels(p);
                         });
    VERIFY_RAN(suite);
    QVERIFY2(suite.exitCode == 0, suite.standardOutput.constData());
}

void tst_Desktop::destroyedFromOutside_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("the query window") << kQueryTitle;
    QTest::newRow("the notes window") << kNotesTitle;
}

void tst_Desktop::destroyedFromOutside()
{
    QFETCH(QString, title);
    Process server;
    const QString display = startX(server);
    QVERIFY(!display.isEmpty());
    X11 x(display);
    QVERIFY(x.isConnected());

    Process program;
    QVERIFY(startWithNotes(program, onDisplay(display), x));

    const xcb_window_t window = x.find(title);
    x.destroy(window);
    if (title == kQueryTitle) {
        // As a close does: the program ends, with status 0.
        VERIFY_ENDS_WITHIN(program, kBound);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("visible windows: 0"));
        QCOMPARE(program.readAllStandardError(), QByteArray());
    } else {
        // The notes window is gone; the next tick makes a fresh one, hidden.
        TRY_VERIFY_WHILE_RUNNING(
            program, x.find(kNotesTitle) != XCB_WINDOW_NONE && x.find(kNotesTitle) != window,
            kBound);
        QVERIFY(!x.isMapped(x.find(kNotesTitle)));
        QCOMPARE(program.state(), QProcess::Running);
    }
}

// On a slow desktop the window manager frames the query window after the first tick, which made
// the notes window from the size without the frame.
void tst_Desktop::notesTakeALateFrame()
{
    Process server;
    const QString display = startX(server);
    QVERIFY(!display.isEmpty());
    X11 x(display);
    QVERIFY(x.isConnected());

    Process program;
    QVERIFY(startWithNotes(program, onDisplay(display), x));
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);
    QCOMPARE(x.frame(notes).height(), x.frame(query).height());

    Process mutter;
    QVERIFY(startWindowManager(mutter, display));
    // Framed: the query window grows by its caption bar, and the notes window with it.
    TRY_VERIFY_WHILE_RUNNING(program, x.frame(query).height() > 335, kBound);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes).height(), x.frame(query).height(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes).topLeft(), x.frame(query).topRight() + QPoint(1, 0),
                              5000);
}

void tst_Desktop::platformInAWaylandSession_data()
{
    QTest::addColumn<bool>("withX");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("platform");
    QTest::newRow("Xwayland there") << true << ""
                                    << "xcb";
    QTest::newRow("Wayland chosen") << true << "wayland"
                                    << "wayland";
    QTest::newRow("only Wayland there") << false << ""
                                        << "wayland";
}

// The program places its windows itself, which a Wayland client cannot: X11 wherever an X
// server answers, unless the user has chosen otherwise; on Wayland it says so, once.
void tst_Desktop::platformInAWaylandSession()
{
    QFETCH(bool, withX);
    QFETCH(QString, chosen);
    QFETCH(QString, platform);
    Process weston;
    const QString wayland = startWeston(weston);
    QVERIFY(!wayland.isEmpty());
    Process server;
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    // As in a session, where the window manager is the server's client, the server has one
    // besides the program; the next case shows the program does not need it.
    std::optional<X11> session;
    if (withX) {
        const QString display = startX(server, wayland);
        QVERIFY(!display.isEmpty());
        environment.insert(QStringLiteral("DISPLAY"), display);
        QVERIFY(session.emplace(display).isConnected());
    }
    if (!chosen.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), chosen);

    Process program;
    startProgram(program, environment, QStringLiteral("close"));
    VERIFY_ENDS_WITHIN(program, kBound);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("platform: " + platform.toLatin1() + '\n'));
    const QByteArray said = program.readAllStandardError();
    if (platform == QLatin1String("wayland"))
        QCOMPARE(said, QByteArray("On Wayland the desktop places the query window: it may not "
                                  "stand in the middle of the screen.\n"));
    else
        QCOMPARE(said, QByteArray());
}

// An X server resets when its last client leaves, refusing a connection made meanwhile: were the
// program's probe of the server gone before Qt connected, Qt could find no display. Qt's
// connection must be made while the probe's is open, so with this test the server's first client
// and the probe its second, Qt's is its third, not the second's index taken again.
void tst_Desktop::probeKeepsTheServerUntilQtConnects()
{
    Process server;
    const QString display = startX(server);
    QVERIFY(!display.isEmpty());
    X11 x(display);
    QVERIFY(x.isConnected());
    QCOMPARE(x.ownClientIndex(), 1u);

    QProcessEnvironment environment = onDisplay(display);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    Process program;
    QVERIFY(startWithNotes(program, environment, x));
    QCOMPARE(x.clientIndex(x.find(kQueryTitle)), 3u);
}

// GNOME on Wayland, as a candidate has it: mutter manages the X windows under Xwayland.
void tst_Desktop::placementInAWaylandSession()
{
    Process weston;
    const QString wayland = startWeston(weston);
    QVERIFY(!wayland.isEmpty());
    Process server;
    const QString display = startX(server, wayland);
    QVERIFY(!display.isEmpty());
    Process mutter;
    QVERIFY(startWindowManager(mutter, display));
    X11 x(display);

    Process program;
    QProcessEnvironment environment = onDisplay(display);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    QVERIFY(startWithNotes(program, environment, x));
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);

    const QSize screen = x.screenSize();
    const bool centred = program.waitUntil(
        [&] { return x.frame(query).height() > 335 && centredOn(x.frame(query), screen); }, kBound,
        "the query window framed and centred");
    const QRect frame = x.frame(query);
    qInfo("screen %dx%d, query window's frame %dx%d at %d,%d", screen.width(), screen.height(),
          frame.width(), frame.height(), frame.x(), frame.y());
    QVERIFY2(centred, qPrintable(program.failure()));
    const QRect docked = dockedBeside(frame);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes), docked, 5000);

    x.moveFrame(query, QPoint(100, 80));
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(query).topLeft(), QPoint(100, 80), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes).topLeft(), QPoint(100 + frame.width(), 80), 5000);
    qInfo("notes window docked at %d,%d, %dx%d; followed the move in %lld ms", x.frame(notes).x(),
          x.frame(notes).y(), x.frame(notes).width(), x.frame(notes).height(), clock.elapsed());
    QCOMPARE(x.frame(notes).size(), docked.size());

    // Closed through the window manager, the program ends as it should.
    x.close(query);
    VERIFY_ENDS_WITHIN(program, kBound);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("platform: xcb\n"));
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

namespace {

constexpr quint32 kTab = 0xff09;
constexpr quint32 kSpace = 0x20;

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Keeps going what a case stopped, at the priority it had, should the case fail first.
class Resumed
{
public:
    explicit Resumed(QList<qint64> processes) : m_processes(std::move(processes)) {}
    ~Resumed()
    {
        for (const qint64 process : m_processes) {
            ::kill(pid_t(process), SIGCONT);
            setpriority(PRIO_PROCESS, id_t(process), 0);
        }
    }
    Resumed(const Resumed &) = delete;
    Resumed &operator=(const Resumed &) = delete;

private:
    QList<qint64> m_processes;
};

} // namespace

const tst_Desktop::Desktop &tst_Desktop::desktop(const QString &name)
{
    if (m_desktops.empty()) {
        m_desktopDir = std::make_unique<QTemporaryDir>();
        struct Kind
        {
            QString name, screen, program;
            QStringList arguments;
        };
        // openbox on one core for the case that forces its timing, which also gives it the
        // lowest priority while it does; xfwm4 reads its settings over a session bus.
        const QList<Kind> kinds = {
            {"mutter 1280x1024", "1280x1024x24", "mutter", {"--x11", "--replace"}},
            {"mutter 1024x768", "1024x768x24", "mutter", {"--x11", "--replace"}},
            {"KWin 1280x1024", "1280x1024x24", "kwin_x11", {"--replace"}},
            {"KWin 1024x768", "1024x768x24", "kwin_x11", {"--replace"}},
            {"xfwm4 1024x768", "1024x768x24", "xfwm4", {"--replace"}},
            {"openbox 1280x1024", "1280x1024x24", "openbox", {}},
            {"openbox on one core", "1024x768x24", "taskset", {"-c", "0", "openbox"}},
        };
        for (const Kind &kind : kinds) {
            Desktop &desktop = m_desktops[kind.name];
            desktop.server = std::make_unique<Process>();
            desktop.windowManager = std::make_unique<Process>();
            desktop.display = startX(*desktop.server, QString(), kind.screen);
            const QString runtime =
                QDir(m_desktopDir->path()).filePath(QString(kind.name).replace(u' ', u'-'));
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
            QProcessEnvironment environment = onDisplay(desktop.display);
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
            if (kind.program == QLatin1String("xfwm4")) {
                desktop.bus = std::make_unique<Process>();
                environment = withSessionBus(*desktop.bus, environment);
            }
            desktop.windowManager->setProcessEnvironment(environment);
            desktop.windowManager->setStandardErrorFile(QProcess::nullDevice());
            desktop.windowManager->setStandardOutputFile(QProcess::nullDevice());
            desktop.windowManager->start(kind.program, kind.arguments);
        }
        // All starting at once, each may take longer than one alone.
        for (const auto &[kind, desktop] : m_desktops) {
            X11 x(desktop.display);
            if (!desktop.windowManager->waitUntil([&x] { return x.hasWindowManager(); }, 3 * kBound,
                                                  "its window manager check"))
                qWarning("%s did not start: %s", qPrintable(kind),
                         qPrintable(desktop.windowManager->failure()));
            else if (!x.framesNewWindows())
                qWarning("%s frames no new window", qPrintable(kind));
        }
    }
    const auto found = m_desktops.find(name);
    if (found == m_desktops.end())
        qFatal("no desktop %s", qPrintable(name));
    return found->second;
}

void tst_Desktop::cleanupTestCase()
{
    m_desktops.clear();
}

xcb_window_t tst_Desktop::startFocused(Process &program, X11 &x, const QString &display)
{
    startProgram(program, onDisplay(display), QStringLiteral("wait"));
    xcb_window_t query = XCB_WINDOW_NONE;
    if (awaitWhileRunning(
            program,
            [&] {
                query = x.find(kQueryTitle);
                return x.isMapped(query) && x.isFramed(query) && x.focus() == query;
            },
            "the query window framed with the keyboard"))
        return query;
    qWarning("focus 0x%x", unsigned(x.focus()));
    return XCB_WINDOW_NONE;
}

void tst_Desktop::notesBesideTheQueryWindow_data()
{
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<bool>("nearTheRightEdge");
    QTest::addColumn<QString>("scale");
    for (const char *desktop : {"mutter", "KWin"}) {
        for (const char *screen : {"1280x1024", "1024x768"}) {
            const QString name = QStringLiteral("%1 %2").arg(desktop, screen);
            QTest::addRow("%s at start", qPrintable(name)) << name << false << QString();
            QTest::addRow("%s near the right edge", qPrintable(name)) << name << true << QString();
        }
    }
    QTest::newRow("mutter 1024x768 scaled 1.5") << "mutter 1024x768" << false << "1.5";
    QTest::newRow("openbox 1280x1024 scaled 1.5") << "openbox 1280x1024" << false << "1.5";
    QTest::newRow("openbox 1280x1024 scaled 2") << "openbox 1280x1024" << false << "2";
}

// mutter and KWin push a window they manage back onto the screen; the notes stay beside the query
// window all the same, past the screen's edge, and never over it.
void tst_Desktop::notesBesideTheQueryWindow()
{
    QFETCH(QString, desktop);
    QFETCH(bool, nearTheRightEdge);
    QFETCH(QString, scale);
    const QString display = this->desktop(desktop).display;
    QVERIFY(!display.isEmpty());
    X11 x(display);
    QProcessEnvironment environment = onDisplay(display);
    if (!scale.isEmpty())
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);

    Process program;
    QVERIFY(startWithNotes(program, environment, x));
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);
    QTRY_VERIFY_WITH_TIMEOUT(x.isFramed(query), 10000);
    if (nearTheRightEdge) {
        QTRY_VERIFY_WITH_TIMEOUT(centredOn(x.frame(query), x.screenSize()), 10000);
        // The notes would end 200 px past the screen's edge.
        const QRect frame = x.frame(query);
        const QPoint to(x.screenSize().width() - frame.width() - 100, frame.y());
        x.moveFrame(query, to);
        QTRY_COMPARE_WITH_TIMEOUT(x.frame(query).topLeft(), to, 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes), dockedBeside(x.frame(query)), 5000);
    QVERIFY(!x.frame(notes).intersects(x.frame(query)));
    qInfo("query window's frame %s, notes %s", qPrintable(describe(x.frame(query))),
          qPrintable(describe(x.frame(notes))));
}

void tst_Desktop::keyboardStaysInTheQueryWindow_data()
{
    QTest::addColumn<QString>("desktop");
    for (const char *desktop :
         {"mutter 1024x768", "KWin 1024x768", "xfwm4 1024x768", "openbox 1280x1024"})
        QTest::newRow(desktop) << desktop;
}

// Space on 软件使用说明 shows the notes, and a second Space hides them: the keyboard stays in the
// query window, which xfwm4 gave to the notes when it managed them.
void tst_Desktop::keyboardStaysInTheQueryWindow()
{
    QFETCH(QString, desktop);
    const QString display = this->desktop(desktop).display;
    QVERIFY(!display.isEmpty());
    X11 x(display);
    Process program;
    const xcb_window_t query = startFocused(program, x, display);
    QVERIFY(query != XCB_WINDOW_NONE);
    QCOMPARE(x.focus(), query);

    // Tab from 身份证号 past 准考证号 and 确定 to 软件使用说明.
    x.type({kTab, kTab, kTab, kSpace});
    QTRY_VERIFY_WITH_TIMEOUT(x.isMapped(x.find(kNotesTitle)), 5000);
    // A window manager hands the keyboard over once it has mapped the window; give it the time.
    QTest::qWait(300);
    QCOMPARE(x.focus(), query);
    QCOMPARE(x.activeWindow(), query);
    x.type({kSpace});
    QTRY_VERIFY_WITH_TIMEOUT(!x.isMapped(x.find(kNotesTitle)), 5000);
    QCOMPARE(x.focus(), query);
}

void tst_Desktop::notesHaveNoTaskbarEntry_data()
{
    keyboardStaysInTheQueryWindow_data();
}

void tst_Desktop::notesHaveNoTaskbarEntry()
{
    QFETCH(QString, desktop);
    const QString display = this->desktop(desktop).display;
    QVERIFY(!display.isEmpty());
    X11 x(display);
    Process program;
    QVERIFY(startWithNotes(program, onDisplay(display), x));
    const xcb_window_t query = x.find(kQueryTitle);
    TRY_VERIFY_WHILE_RUNNING(program, x.hasTaskbarEntry(query), kBound);
    QVERIFY(!x.hasTaskbarEntry(x.find(kNotesTitle)));
}

void tst_Desktop::notesStackedJustAboveTheQueryWindow_data()
{
    QTest::addColumn<QString>("desktop");
    for (const char *desktop : {"mutter 1024x768", "KWin 1024x768", "openbox 1280x1024"})
        QTest::newRow(desktop) << desktop;
}

// Another program's window raised over the query window covers the notes too, and raising the
// query window brings them back, also on desktops that paint the windows they do not manage
// above all others. Xfce's compositor does that too at times, and the notes' shape does not
// change what it paints; it is left out.
void tst_Desktop::notesStackedJustAboveTheQueryWindow()
{
    QFETCH(QString, desktop);
    const QString display = this->desktop(desktop).display;
    QVERIFY(!display.isEmpty());
    X11 x(display);
    Process program;
    QVERIFY(startWithNotes(program, onDisplay(display), x));
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(notes), dockedBeside(x.frame(query)), 5000);

    constexpr quint32 kBlue = 0x0000ff;
    const xcb_window_t other = x.createWindow(kBlue);
    QTRY_VERIFY_WITH_TIMEOUT(x.isFramed(other), 5000);
    // Across the query window's right edge, over the notes' left part.
    const QPoint corner = x.frame(notes).topLeft() + QPoint(-100, 50);
    x.moveFrame(other, corner);
    QTRY_COMPARE_WITH_TIMEOUT(x.frame(other).topLeft(), corner, 5000);
    // Raised by the window manager, which restacks every window it manages then.
    x.activate(other);
    QTRY_COMPARE_WITH_TIMEOUT(x.focus(), other, 5000);
    const QPoint overNotes = x.frame(notes).topLeft() + QPoint(40, 150);
    QTRY_COMPARE_WITH_TIMEOUT(x.pixel(overNotes), kBlue, 5000);

    x.activate(query);
    QTRY_COMPARE_WITH_TIMEOUT(x.focus(), query, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(x.pixel(overNotes) != kBlue, 5000);
    x.destroy(other);
}

// KWin shows a minimise button wherever it allows the action; the design has none, on the query
// window or on the message box.
void tst_Desktop::noMinimiseButtonOnKde()
{
    const QString display = desktop(QStringLiteral("KWin 1024x768")).display;
    QVERIFY(!display.isEmpty());
    X11 x(display);
    Process program;
    const xcb_window_t query = startFocused(program, x, display);
    QVERIFY(query != XCB_WINDOW_NONE);
    QTRY_VERIFY_WITH_TIMEOUT(x.allowedActions(query).contains("_NET_WM_ACTION_CLOSE"), 5000);
    QVERIFY2(!x.allowedActions(query).contains("_NET_WM_ACTION_MINIMIZE"),
             qPrintable(x.allowedActions(query).join(u' ')));

    // 确定 with both boxes empty: the message box.
    x.type({kTab, kTab, kSpace});
    xcb_window_t box = XCB_WINDOW_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((box = x.find(QStringLiteral("工程1")), x.isMapped(box)), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(x.allowedActions(box).contains("_NET_WM_ACTION_CLOSE"), 5000);
    QVERIFY2(!x.allowedActions(box).contains("_NET_WM_ACTION_MINIMIZE"),
             qPrintable(x.allowedActions(box).join(u' ')));
    // Not a normal window, it still has the keyboard, and gives it back when it closes.
    QTRY_COMPARE_WITH_TIMEOUT(x.focus(), box, 5000);
    x.type({kSpace});
    QTRY_VERIFY_WITH_TIMEOUT(!x.isMapped(box), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(x.focus(), query, 5000);
}

// The first show, with openbox and the program taking turns in slices of a few milliseconds,
// openbox on one core at the lowest priority, as a loaded machine has them: one slice length
// a try, so that the program sees openbox's adoption of the notes window stopped at one point
// after another. The notes are docked every time, and at once.
void tst_Desktop::firstShowDockedWhateverTheOrder()
{
    const Desktop &openbox = desktop(QStringLiteral("openbox on one core"));
    QVERIFY(!openbox.display.isEmpty());
    const auto windowManager = pid_t(openbox.windowManager->processId());
    X11 x(openbox.display);
    for (int slice = 1; slice <= 12; ++slice) {
        Process program;
        const xcb_window_t query = startFocused(program, x, openbox.display);
        QVERIFY(query != XCB_WINDOW_NONE);
        QCOMPARE(x.focus(), query);
        // The first tick has made the notes window, hidden.
        QTRY_VERIFY_WITH_TIMEOUT(x.find(kNotesTitle) != XCB_WINDOW_NONE, 5000);
        const xcb_window_t notes = x.find(kNotesTitle);
        const auto child = pid_t(program.processId());

        const Resumed resumed({windowManager, child});
        // Only for the show: a start at this priority on a loaded machine would take longer
        // than any bounded wait.
        setpriority(PRIO_PROCESS, id_t(windowManager), 19);
        ::kill(windowManager, SIGSTOP);
        x.type({kTab, kTab, kTab, kSpace});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int turn = 0; turn < 20; ++turn) {
            ::kill(child, SIGSTOP);
            ::kill(windowManager, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
            ::kill(windowManager, SIGSTOP);
            ::kill(child, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        ::kill(windowManager, SIGCONT);
        setpriority(PRIO_PROCESS, id_t(windowManager), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            x.isMapped(notes) && x.frame(notes) == dockedBeside(x.frame(query)),
            qPrintable(QStringLiteral("slices of %1 ms: notes at %2, frame at %3")
                           .arg(slice)
                           .arg(describe(x.frame(notes)), describe(x.frame(query)))),
            1000);
    }
}

void tst_Desktop::notesBesideTheWindowOnlyOnWayland_data()
{
    QTest::addColumn<QString>("compositor");
    QTest::newRow("weston") << "weston";
    QTest::newRow("GNOME") << "mutter";
    QTest::newRow("KDE") << "kwin_wayland";
}

// Without X the notes are a popup of the query window, asked to stand beside it; a window of
// their own the compositor would place itself, over the query window on KDE. Only the program can
// say which it asked for: Qt keeps a popup's place as asked, and reads 0,0 for a window it cannot
// place.
void tst_Desktop::notesBesideTheWindowOnlyOnWayland()
{
    QFETCH(QString, compositor);
    Process bus;
    Process server;
    QString socket;
    QTemporaryDir bin;
    if (compositor == QLatin1String("weston")) {
        socket = startWeston(server);
        QVERIFY(!socket.isEmpty());
    } else if (compositor == QLatin1String("mutter")) {
        socket = QStringLiteral("score-query-mutter-%1").arg(QCoreApplication::applicationPid());
        server.setProcessEnvironment(withSessionBus(bus, m_environment));
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(compositor,
                     {QStringLiteral("--wayland"), QStringLiteral("--headless"),
                      QStringLiteral("--no-x11"), QStringLiteral("--virtual-monitor"),
                      QStringLiteral("1024x768"), QStringLiteral("--wayland-display"), socket});
    } else {
        // Copied, the binary loses the file capability that the sandbox refuses to root; it
        // must keep its name, by which its platform plugin knows it.
        const QString kwin = QDir(bin.path()).filePath(compositor);
        QVERIFY(QFile::copy(QStringLiteral("/usr/bin/kwin_wayland"), kwin));
        socket = QStringLiteral("score-query-kwin-%1").arg(QCoreApplication::applicationPid());
        server.setProcessEnvironment(m_environment);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(kwin, {QStringLiteral("--virtual"), QStringLiteral("--width=1024"),
                            QStringLiteral("--height=768"), QStringLiteral("--socket=") + socket});
    }
    const QString path = QDir(m_runtimeDir->path()).filePath(socket);
    TRY_VERIFY_WHILE_RUNNING(server, QFileInfo::exists(path), 2 * kBound);
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    Process program;
    program.setStandardErrorFile(QProcess::nullDevice());
    startProgram(program, environment, QStringLiteral("notes-placed"));
    QByteArray said;
    TRY_VERIFY_WHILE_RUNNING(program, (said += program.readAllStandardOutput()).contains("notes "),
                             kBound);
    const QRegularExpression placed(QStringLiteral(
        "query (-?\\d+),(-?\\d+) (\\d+)x(\\d+) notes (-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    const QRegularExpressionMatch match = placed.match(QString::fromLatin1(said));
    QVERIFY2(match.hasMatch(), said.constData());
    const auto rect = [&match](int first) {
        return QRect(match.captured(first).toInt(), match.captured(first + 1).toInt(),
                     match.captured(first + 2).toInt(), match.captured(first + 3).toInt());
    };
    qInfo("%s", said.mid(said.indexOf("query ")).trimmed().constData());
    QCOMPARE(rect(5), dockedBeside(rect(1)));
    // A popup without a grab takes no keyboard.
    QVERIFY(!said.contains("focus " + kNotesTitle.toUtf8()));
}

QTEST_GUILESS_MAIN(tst_Desktop)
#include "tst_desktop.moc"
