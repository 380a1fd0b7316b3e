#include "toolkit/wrappedwidgets.h"

#include "toolkit/fonts.h"
#include "toolkit/linebreaker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <vector>

namespace toolkit {

namespace detail {

namespace {

// Where each position of a laid-out text lies on its line. Each query walks its line from the
// start, so each position is asked of the layout once.
class Positions
{
public:
    Positions(const QTextLayout &layout, qsizetype size)
        : m_layout(layout), m_x(std::size_t(size) + 1, std::numeric_limits<qreal>::quiet_NaN())
    {}

    qreal x(qsizetype position)
    {
        qreal &x = m_x[std::size_t(position)];
        if (std::isnan(x))
            x = m_layout.lineForTextPosition(int(position)).cursorToX(int(position));
        return x;
    }
    qreal advance(qsizetype start, qsizetype length) { return x(start + length) - x(start); }

private:
    const QTextLayout &m_layout;
    std::vector<qreal> m_x;
};

} // namespace

void CaptionLayout::update(const QString &text, const QFont &font, const QPaintDevice *device,
                           qreal width)
{
    if (m_valid && m_width == width && m_font == font && m_text == text)
        return;
    m_text = text;
    m_font = font;
    m_width = width;
    m_valid = true;

    // Shaped as a whole, one layout line a paragraph: a line separator for each CR and LF
    // keeps every position in place, and no line breaks anywhere else.
    QString shaped = text;
    for (QChar &c : shaped) {
        if (c == u'\r' || c == u'\n')
            c = QChar::LineSeparator;
    }
    QTextLayout layout(shaped, QFont(font, device));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();

    Positions positions(layout, m_text.size());
    const LineBreaker breaker([&](QStringView piece) {
        return positions.advance(piece.data() - m_text.constData(), piece.size());
    });
    m_lines.clear();
    m_shapedLines.clear();
    for (const LineBreaker::Span &span : breaker.breakSpans(m_text, width)) {
        m_lines.append(m_text.sliced(span.start, span.length));
        const QTextLine line = layout.lineForTextPosition(int(span.start));
        ShapedLine shapedLine;
        if (span.length > 0)
            shapedLine.glyphs = line.glyphRuns(int(span.start), int(span.length));
        shapedLine.origin = line.position() + QPointF(positions.x(span.start), line.ascent());
        shapedLine.width = positions.advance(span.start, span.length);
        m_shapedLines.append(shapedLine);
    }
}

void CaptionLayout::drawLine(QPainter &painter, int line, QPointF baseline) const
{
    const ShapedLine &shapedLine = m_shapedLines[line];
    for (const QGlyphRun &glyphs : shapedLine.glyphs)
        painter.drawGlyphRun(baseline - shapedLine.origin, glyphs);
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
    m_caption.update(text(), font(), this, contentsRect().width());
    return m_caption.lines();
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    const QRect area = contentsRect();
    m_caption.update(text(), font(), this, area.width());
    const QFontMetricsF metrics(font(), this);
    const qreal pitch = linePitch(font());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    qreal top = area.top();
    for (int line = 0; line < m_caption.lines().size(); ++line) {
        if (top >= area.bottom() + 1)
            break;
        m_caption.drawLine(painter, line, QPointF(area.left(), top + metrics.ascent()));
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
    m_caption.update(text(), font(), this, captionRect(option).width());
    return m_caption.lines();
}

void WrappedButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    QRectF area = captionRect(option);
    m_caption.update(text(), font(), this, area.width());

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
    painter.setPen(option.palette.color(foregroundRole()));
    const qreal pitch = linePitch(font());
    const int lineCount = int(m_caption.lines().size());
    const qreal blockHeight = (lineCount - 1) * pitch + metrics.height();
    qreal top = area.center().y() - blockHeight / 2;
    for (int line = 0; line < lineCount; ++line) {
        const qreal left = area.center().x() - m_caption.lineWidth(line) / 2;
        m_caption.drawLine(painter, line, QPointF(left, top + metrics.ascent()));
        top += pitch;
    }
}

} // namespace toolkit
