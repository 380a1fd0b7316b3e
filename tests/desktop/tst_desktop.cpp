// The program on the desktops candidates run, which the offscreen platform cannot show: a real
// X server (Xvfb, or Xwayland under Debian's Wayland compositor weston), GNOME's window manager
// mutter, and the things a desktop does to a window from outside. The program runs as a child
// process; the test watches its windows as any other X client would.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <memory>

namespace {

const QString kQueryTitle =
    QStringLiteral("2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询");
const QString kNotesTitle = QStringLiteral("软件使用说明");

// A server or client the test starts, ended (and waited for) when it goes out of scope, and
// by the kernel should the test itself die first: no X server outlives a crashed test.
class Process : public QProcess
{
public:
    Process()
    {
        setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    ~Process() override
    {
        if (state() == QProcess::NotRunning)
            return;
        terminate();
        if (!waitForFinished(5000)) {
            kill();
            waitForFinished(5000);
        }
    }
};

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

    QSize screenSize() const
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return QSize(screen->width_in_pixels, screen->height_in_pixels);
    }

    bool hasWindowManager() { return !cardinals(m_root, "_NET_SUPPORTING_WM_CHECK", 1).isEmpty(); }

    // The client window with this title, mapped or not, wherever the window manager put it.
    xcb_window_t find(const QString &title) { return find(m_root, title.toUtf8()); }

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
            else if (parent == m_root)
                found = find(children[i], title); // inside a window manager's frame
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
    void placementInAWaylandSession();

private:
    // An X server of its own; Xvfb, or Xwayland under weston. Returns its display, ":N".
    QString startX(Process &server, const QString &waylandDisplay = QString());
    // weston with its headless backend. Returns its Wayland display.
    QString startWeston(Process &weston);
    void startWindowManager(Process &mutter, const QString &display);
    QProcessEnvironment onDisplay(const QString &display) const;
    void startProgram(Process &program, const QProcessEnvironment &environment,
                      const QString &scenario);
    // The program with its notes shown, as after a candidate's first click on 软件使用说明.
    void startWithNotes(Process &program, const QProcessEnvironment &environment, X11 &x);

    std::unique_ptr<QTemporaryDir> m_runtimeDir;
    QProcessEnvironment m_environment;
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

QString tst_Desktop::startX(Process &server, const QString &waylandDisplay)
{
    QProcessEnvironment environment = m_environment;
    QStringList arguments = {QStringLiteral("-displayfd"), QStringLiteral("1"),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")};
    QString program = QStringLiteral("Xvfb");
    if (waylandDisplay.isEmpty()) {
        arguments << QStringLiteral("-screen") << QStringLiteral("0")
                  << QStringLiteral("1280x1024x24");
    } else {
        program = QStringLiteral("Xwayland");
        arguments << QStringLiteral("-nopn");
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    }
    server.setProcessEnvironment(environment);
    server.setStandardErrorFile(QProcess::nullDevice());
    // The server picks a free display number itself and says which.
    server.start(program, arguments);
    QElapsedTimer clock;
    clock.start();
    while (!server.canReadLine() && server.state() != QProcess::NotRunning &&
           clock.elapsed() < 20000)
        server.waitForReadyRead(100);
    const QByteArray number = server.readLine().trimmed();
    if (number.isEmpty())
        qWarning("%s did not start", qPrintable(program));
    return number.isEmpty() ? QString() : QLatin1Char(':') + QString::fromLatin1(number);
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
    QElapsedTimer clock;
    clock.start();
    const QString path = QDir(m_runtimeDir->path()).filePath(socket);
    while (!QFileInfo::exists(path) && weston.state() != QProcess::NotRunning &&
           clock.elapsed() < 20000)
        QTest::qWait(50);
    if (!QFileInfo::exists(path))
        qWarning("weston did not start: %s", weston.readAll().constData());
    return socket;
}

void tst_Desktop::startWindowManager(Process &mutter, const QString &display)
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
    QTRY_VERIFY_WITH_TIMEOUT(x.hasWindowManager(), 20000);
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
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
}

void tst_Desktop::startWithNotes(Process &program, const QProcessEnvironment &environment, X11 &x)
{
    startProgram(program, environment, QStringLiteral("notes"));
    QTRY_VERIFY_WITH_TIMEOUT(x.isMapped(x.find(kNotesTitle)), 20000);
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

    QProcess suite;
    QProcessEnvironment environment = onDisplay(display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
    suite.setProcessEnvironment(environment);
    suite.setProcessChannelMode(QProcess::MergedChannels);
    suite.start(QStringLiteral(TOOLKIT_SUITE), {QStringLiteral("messageBox")});
    QVERIFY(suite.waitForFinished(60000));
    QVERIFY2(suite.exitStatus() == QProcess::NormalExit && suite.exitCode() == 0,
             suite.readAll().constData());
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
    startWithNotes(program, onDisplay(display), x);

    const xcb_window_t window = x.find(title);
    x.destroy(window);
    if (title == kQueryTitle) {
        // As a close does: the program ends, with status 0.
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("visible windows: 0"));
        QCOMPARE(program.readAllStandardError(), QByteArray());
    } else {
        // The notes window is gone; the next tick makes a fresh one, hidden.
        QTRY_VERIFY_WITH_TIMEOUT(
            x.find(kNotesTitle) != XCB_WINDOW_NONE && x.find(kNotesTitle) != window, 10000);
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
    startWithNotes(program, onDisplay(display), x);
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);
    QCOMPARE(x.frame(notes).height(), x.frame(query).height());

    Process mutter;
    startWindowManager(mutter, display);
    // Framed: the query window grows by its caption bar, and the notes window with it.
    QTRY_VERIFY_WITH_TIMEOUT(x.frame(query).height() > 335, 20000);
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
    Process server;
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    if (withX) {
        const QString display = startX(server, wayland);
        QVERIFY(!display.isEmpty());
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    if (!chosen.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), chosen);

    Process program;
    startProgram(program, environment, QStringLiteral("close"));
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("platform: " + platform.toLatin1() + '\n'));
    const QByteArray said = program.readAllStandardError();
    if (platform == QLatin1String("wayland"))
        QCOMPARE(said, QByteArray("On Wayland the desktop places the windows: the query window "
                                  "may not stand in the middle of the screen, nor the usage notes "
                                  "at its right edge.\n"));
    else
        QCOMPARE(said, QByteArray());
}

// GNOME on Wayland, as a candidate has it: mutter manages the X windows under Xwayland.
void tst_Desktop::placementInAWaylandSession()
{
    Process weston;
    const QString wayland = startWeston(weston);
    Process server;
    const QString display = startX(server, wayland);
    QVERIFY(!display.isEmpty());
    Process mutter;
    startWindowManager(mutter, display);
    X11 x(display);

    Process program;
    QProcessEnvironment environment = onDisplay(display);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
    startWithNotes(program, environment, x);
    const xcb_window_t query = x.find(kQueryTitle);
    const xcb_window_t notes = x.find(kNotesTitle);

    const QSize screen = x.screenSize();
    QTRY_VERIFY_WITH_TIMEOUT(x.frame(query).height() > 335, 5000);
    const QRect frame = x.frame(query);
    qInfo("screen %dx%d, query window's frame %dx%d at %d,%d", screen.width(), screen.height(),
          frame.width(), frame.height(), frame.x(), frame.y());
    QVERIFY(std::abs(frame.x() - (screen.width() - frame.width()) / 2) <= 1);
    QVERIFY(std::abs(frame.y() - (screen.height() - frame.height()) / 2) <= 1);
    const QRect docked(frame.topRight() + QPoint(1, 0),
                       QSize((frame.width() + 1) / 2, frame.height()));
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
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(program.readAllStandardOutput().startsWith("platform: xcb\n"));
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(tst_Desktop)
#include "tst_desktop.moc"
