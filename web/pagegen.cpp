// Writes the web page from the program's own windows, so that page and window cannot drift
// apart: every control's place, size, caption, font and colour as the query window lays it out,
// which controls its load hides, the usage notes as the notes window shows them, the failure
// box as a query that finds nothing opens it, and the window's icon.
// Usage: pagegen SOURCE_DIR OUTPUT_DIR  (needs a platform plugin; the build runs it offscreen)
// Fills SOURCE_DIR/index.html and style.css into OUTPUT_DIR, with the header files for static
// hosts from SOURCE_DIR/hosts beside them; what it cannot fill is an error.

#include "instructions_window/instructionswindow.h"
#include "query_window/querywindow.h"
#include "query_window/windowreferences.h"
#include "toolkit/application.h"
#include "toolkit/fonts.h"
#include "toolkit/icon.h"
#include "toolkit/wrappedwidgets.h"

#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The page's stylesheet names a stack of faces for each of the layout's faces.
QString fontStack(const QFont &font)
{
    static const std::pair<QString, QString> stacks[] = {
        {QStringLiteral("宋体"), QStringLiteral("--song")},
        {QStringLiteral("黑体"), QStringLiteral("--hei")},
    };
    for (const auto &[alias, stack] : stacks)
        if (font.family() == alias ||
            QFont::substitutes(alias).contains(font.family(), Qt::CaseInsensitive))
            return QStringLiteral("var(%1)").arg(stack);
    throw Failure("no face of the layout is shown in " + font.family().toStdString());
}

QString cssFont(const QFont &font)
{
    const qreal pixels =
        font.pixelSize() > 0 ? font.pixelSize() : std::round(font.pointSizeF() * 4 / 3);
    return QStringLiteral("%1 %2px %3").arg(font.weight()).arg(pixels).arg(fontStack(font));
}

QString cssRule(const QString &id, const QWidget &control)
{
    const QRect r = control.geometry();
    QString rule = QStringLiteral("#%1 { left: %2px; top: %3px; width: %4px; height: %5px; "
                                  "font: %6;")
                       .arg(id)
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(cssFont(control.font()));
    // The window's captions wrap at the pitch of the faces the layout was designed for.
    if (qobject_cast<const QLabel *>(&control) || qobject_cast<const QAbstractButton *>(&control))
        rule += QStringLiteral(" line-height: %1px;").arg(toolkit::linePitch(control.font()));
    const QColor text = control.palette().color(QPalette::WindowText);
    if (text != QApplication::palette(&control).color(QPalette::WindowText))
        rule += QStringLiteral(" color: rgb(%1, %2, %3);")
                    .arg(text.red())
                    .arg(text.green())
                    .arg(text.blue());
    return rule + QStringLiteral(" }\n");
}

QString html(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.toHtmlEscaped();
}

QString textOf(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return button->text();
    return qobject_cast<const QLineEdit *>(&control)->text();
}

struct MessageBoxTexts
{
    QString title;
    QString prompt;
    QString button;
};

// What the query window shows for a pair that matches no row, read off the box it opens.
MessageBoxTexts failureBox(QueryWindow &form1)
{
    MessageBoxTexts texts;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = box->buttons().size() == 1;
        texts = {box->windowTitle(), box->text(),
                 seen ? box->buttons().front()->text() : QString()};
        box->done(0);
    });
    for (QLineEdit *box : form1.Text1)
        box->clear();
    form1.Command3_Click();
    if (!seen)
        throw Failure("a query that matches nothing opened no box with one button");
    return texts;
}

QByteArray readTemplate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure("cannot read " + path.toStdString());
    return file.readAll();
}

QString fill(const QString &name, const QString &text, const QMap<QString, QString> &values)
{
    static const QRegularExpression token(QStringLiteral("\\{\\{([^{}]+)\\}\\}"));
    QString out;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto value = values.constFind(match.captured(1));
        if (value == values.constEnd())
            throw Failure(name.toStdString() + ": nothing to fill in for " +
                          match.captured().toStdString());
        out += text.mid(done, match.capturedStart() - done);
        out += *value;
        done = match.capturedEnd();
    }
    return out + text.mid(done);
}

void write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure("cannot write " + path.toStdString() + ": " +
                      file.errorString().toStdString());
}

void writePage(const QString &sourceDir, const QString &outputDir)
{
    QueryWindow &form1 = *Form1;
    InstructionsWindow &form2 = *Form2;

    QMap<QString, QString> values;
    QString layout;
    const auto add = [&](const QString &id, const QWidget &control) {
        values[id] = html(textOf(control));
        values[id + QStringLiteral(".hidden")] =
            control.isVisibleTo(control.window()) ? QString() : QStringLiteral(" hidden");
        layout += cssRule(id, control);
    };
    for (int i = 0; i < 4; ++i)
        add(QStringLiteral("Text1_%1").arg(i), *form1.Text1[std::size_t(i)]);
    const std::pair<const char *, const QWidget *> controls[] = {
        {"Label1", form1.Label1},      {"Label2", form1.Label2},     {"Label3", form1.Label3},
        {"Label4", form1.Label4},      {"Label5", form1.Label5},     {"Label6", form1.Label6},
        {"Label7", form1.Label7},      {"Label8", form1.Label8},     {"Command1", form1.Command1},
        {"Command2", form1.Command2},  {"Command3", form1.Command3}, {"Command4", form1.Command4},
        {"Form2_Label1", form2.Label1}};
    for (const auto &[id, control] : controls)
        add(QString::fromLatin1(id), *control);

    // The windows themselves: their client areas, and the font the controls fall back on.
    values[QStringLiteral("Form1")] = html(form1.windowTitle());
    const std::pair<const char *, const QWidget *> windows[] = {{"Form1", &form1},
                                                                {"Form2", &form2}};
    for (const auto &[name, window] : windows) {
        const QString id = QString::fromLatin1(name);
        values[id + QStringLiteral(".width")] = QString::number(window->width());
        values[id + QStringLiteral(".height")] = QString::number(window->height());
    }
    // The program shows the query window once it has loaded; the notes wait for the button.
    values[QStringLiteral("Form2.hidden")] =
        form2.isVisible() ? QString() : QStringLiteral(" hidden");
    layout += QStringLiteral("#Form1 { font: %1; }\n").arg(cssFont(form1.font()));
    values[QStringLiteral("layout")] = layout;

    const MessageBoxTexts box = failureBox(form1);
    values[QStringLiteral("MsgBox.title")] = html(box.title);
    values[QStringLiteral("MsgBox.prompt")] = html(box.prompt);
    values[QStringLiteral("MsgBox.button")] = html(box.button);

    // The page's policy, in its meta tag and as the hosts' headers, which alone can forbid
    // framing.
    const QString policy =
        QString::fromUtf8(readTemplate(sourceDir + QStringLiteral("/policy.txt"))).trimmed();
    values[QStringLiteral("policy")] = html(policy);
    values[QStringLiteral("hostPolicy")] = policy + QStringLiteral("; frame-ancestors 'none'");

    for (const char *name : {"index.html", "style.css", "hosts/_headers", "hosts/.htaccess",
                             "hosts/nginx-headers.conf"}) {
        const QString file = QString::fromLatin1(name);
        const QString text = QString::fromUtf8(readTemplate(sourceDir + u'/' + file));
        write(outputDir + u'/' + file.section(u'/', -1), fill(file, text, values).toUtf8());
    }
    QSaveFile icon(outputDir + QStringLiteral("/icon.png"));
    if (!icon.open(QIODevice::WriteOnly) ||
        !toolkit::applicationIcon().pixmap(48, 48).save(&icon, "png") || !icon.commit())
        throw Failure("cannot write the icon: " + icon.errorString().toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    toolkit::registerFontSubstitutes();
    toolkit::Application application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: pagegen SOURCE_DIR OUTPUT_DIR\n", stderr);
        return 2;
    }
    try {
        writePage(arguments.at(1), arguments.at(2));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pagegen: %s\n", e.what());
        return 1;
    }
    Form2.unload();
    Form1.unload();
    return 0;
}
