#pragma once

#include <QLineEdit>

namespace toolkit {

// A single-line text box. What is pasted into it, by the keyboard or its context menu, keeps
// only the text before the first line break, as single-line boxes commonly do: a number copied
// from a spreadsheet cell arrives with a line end.
class TextBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit TextBox(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void pasteFirstLine();
};

} // namespace toolkit
