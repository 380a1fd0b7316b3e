#pragma once

#include "records/table.h"

#include <QWidget>

#include <array>

class QLineEdit;
class QTimer;

namespace toolkit {
class WrappedButton;
class WrappedLabel;
} // namespace toolkit

// Form1, the start-up window: two numbers in, a name and a score out.
class QueryWindow : public QWidget
{
    Q_OBJECT

public:
    QueryWindow();

    void Form_Load();
    void Form_Unload();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Timer1_Timer();

    // The controls, by the layout's names; Text1 is the one control array.
    std::array<QLineEdit *, 4> Text1{};
    toolkit::WrappedLabel *Label1 = nullptr;
    toolkit::WrappedLabel *Label2 = nullptr;
    toolkit::WrappedLabel *Label3 = nullptr;
    toolkit::WrappedLabel *Label4 = nullptr;
    toolkit::WrappedLabel *Label5 = nullptr;
    toolkit::WrappedLabel *Label6 = nullptr;
    toolkit::WrappedLabel *Label7 = nullptr;
    toolkit::WrappedLabel *Label8 = nullptr;
    toolkit::WrappedButton *Command1 = nullptr;
    toolkit::WrappedButton *Command2 = nullptr;
    toolkit::WrappedButton *Command3 = nullptr;
    toolkit::WrappedButton *Command4 = nullptr;
    QTimer *Timer1 = nullptr;

    // The filled table, for tests that need a row that no score sheet has.
    records::Table &table() { return m_table; }

    // Centring, in single-precision twips: the difference halved, not rounded, not clamped.
    static float centredOffset(float screenExtent, float windowExtent);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void centre();
    void emptyBoxesAndHideResult();
    void chushi();
    void chushi1();

    records::Table m_table;
    bool m_frameKnown = false;
};
