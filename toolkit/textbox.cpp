/*
 * Routes the paste key sequence and the context menu's paste action through pasteFirstLine(), so
 * that both cut the text the same way, while other keys and menu actions keep QLineEdit's
 * behaviour.
 */
#include "toolkit/textbox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>

namespace toolkit {

namespace {

// The break itself is dropped too: "12\r\n" gives "12", and text that opens with a break gives an
// empty string.
QString firstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'\n':
        case u'\r':
        case u'\v':
        case u'\f':
        case 0x0085:
        case 0x2028:
        case 0x2029:
            return text.left(i);
        default:
            break;
        }
    }
    return text;
}

} // namespace

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) {}

void TextBox::pasteFirstLine()
{
    if (isReadOnly())
        return;
    const QString text = firstLine(QGuiApplication::clipboard()->text());
    // Inserting an empty string still deletes the selection; with nothing selected there is
    // nothing to change.
    if (!text.isEmpty() || hasSelectedText())
        insert(text);
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteFirstLine();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Qt names the menu's actions only by their text, which it makes with this same call.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction *action : menu->actions()) {
        if (action->text().startsWith(pasteText)) {
            // Cuts the action's link to QLineEdit's own paste, which would otherwise run as well
            // and insert the whole text.
            action->disconnect(this);
            connect(action, &QAction::triggered, this, [this] { pasteFirstLine(); });
        }
    }
    menu->popup(event->globalPos());
}

} // namespace toolkit
