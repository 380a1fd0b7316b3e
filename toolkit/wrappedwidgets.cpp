#include "toolkit/wrappedwidgets.h"

#include "toolkit/fonts.h"
#include "toolkit/linebreaker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace toolkit {

namespace detail {

const QStringList &CaptionLines::get(const QString &text, const QFont &font,
                                     const QPaintDevice *device, qreal width)
{
    if (!m_valid || m_width != width || m_font != font || m_text != text) {
        m_lines = LineBreaker(QFontMetricsF(font, device)).breakLines(text, width);
        m_text = text;
        m_font = font;
        m_width = width;
        m_valid = true;
    }
    return m_lines;
}

} // namespace detail

WrappedLabel::WrappedLabel(QWidget *parent) : WrappedLabel(QString(), parent) {}

WrappedLabel::WrappedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::NoFrame);
    // The substitute faces start some ideographs in their first column, where the layout's own
    // faces leave one free; without it that column's ink would lie on the label's edge.
    setContentsMargins(1, 0, 0, 0);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

QStringList WrappedLabel::lines() const
{
    return m_lines.get(text(), font(), this, contentsRect().width());
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font(), this);
    const qreal pitch = linePitch(font());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    qreal top = area.top();
    for (const QString &line : m_lines.get(text(), font(), this, area.width())) {
        if (top >= area.bottom() + 1)
            break;
        painter.drawText(QPointF(area.left(), top + metrics.ascent()), line);
        top += pitch;
    }
}

WrappedButton::WrappedButton(QWidget *parent) : WrappedButton(QString(), parent) {}

WrappedButton::WrappedButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    // Enter presses the focused button, as Space does. Outside a dialog that makes no button
    // the default: Enter typed into a text box presses none.
    setAutoDefault(true);
}

QRectF WrappedButton::captionRect(const QStyleOptionButton &option) const
{
    // The same room the style leaves around a caption when it sizes a button to fit one.
    const qreal margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) / 2.0;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return QRectF(contents).adjusted(margin, 0, -margin, 0);
}

QStringList WrappedButton::lines() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return m_lines.get(text(), font(), this, captionRect(option).width());
}

void WrappedButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    QRectF area = captionRect(option);
    const QStringList &captionLines = m_lines.get(text(), font(), this, area.width());

    QStylePainter painter(this);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QFontMetricsF metrics(font(), this);
    painter.setClipRect(rect());
    painter.setFont(font());
    painter.setPen(option.palette.color(foregroundRole()));
    const qreal pitch = linePitch(font());
    const qreal blockHeight = (captionLines.size() - 1) * pitch + metrics.height();
    qreal top = area.center().y() - blockHeight / 2;
    for (const QString &line : captionLines) {
        const qreal left = area.center().x() - metrics.horizontalAdvance(line) / 2;
        painter.drawText(QPointF(left, top + metrics.ascent()), line);
        top += pitch;
    }
}

} // namespace toolkit
