#pragma once

#include <QWidget>

namespace toolkit {
class WrappedLabel;
}

// Form2: the usage notes, docked at the query window's right edge. No frame, no caption bar,
// no taskbar button: it moves, shows and hides only as the query window says.
class InstructionsWindow : public QWidget
{
    Q_OBJECT

public:
    InstructionsWindow();

    // Hidden, as tall as the query window and half as wide, at its right edge, tops level.
    void Form_Load();

    // Hides the notes where the desktop put them over the query window, saying so once.
    void keepOff(const QWidget &queryWindow);

    toolkit::WrappedLabel *Label1 = nullptr;

    // The five lines of the notes, joined by CR LF.
    static QString notesText();

private:
    bool m_saidHidden = false;
};

// The query window's tick: the notes' left edge on its right edge, the tops level, and the size
// Form_Load gives again should the notes window have lost it; on X11 stacked just above the
// query window.
void dockInstructionsWindow(const QWidget &queryWindow);

// The query window's usage-instructions button: show the notes, or hide them.
void toggleInstructionsWindow();
