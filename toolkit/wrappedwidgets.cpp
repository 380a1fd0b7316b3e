#include "toolkit/wrappedwidgets.h"

#include "toolkit/fonts.h"
#include "toolkit/linebreaker.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <vector>

namespace toolkit {

namespace detail {

namespace {

// Each unit's advance in the font, the glyphs of the whole text looked up at once; a surrogate
// pair's is its high unit's. Nothing is shaped: the captions' faces neither kern nor join
// characters, so a line drawn is as wide as its characters' advances. What the face lacks is
// measured in the face that stands in for it.
std::vector<qreal> unitAdvances(const QString &text, const QFont &font,
                                const QFontMetricsF &metrics)
{
    const QRawFont face = QRawFont::fromFont(font);
    const QList<quint32> glyphs = face.glyphIndexesForString(text);
    const QList<QPointF> glyphAdvances = face.advancesForGlyphIndexes(glyphs);
    std::vector<qreal> advances(std::size_t(text.size()), 0);
    qsizetype glyph = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++glyph) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        qreal &advance = advances[std::size_t(i)];
        if (glyph < glyphs.size() && glyphs[glyph] != 0)
            advance = glyphAdvances[glyph].x();
        else if (length == 1)
            advance = metrics.horizontalAdvance(text[i]);
        else
            advance = metrics.horizontalAdvance(text.sliced(i, 2));
        i += length - 1;
    }
    return advances;
}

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

    const QFont deviceFont(font, device);
    const QFontMetricsF metrics(deviceFont);
    m_ascent = metrics.ascent();
    m_height = metrics.height();
    const std::vector<qreal> advances = unitAdvances(m_text, deviceFont, metrics);
    const LineBreaker breaker([&](QStringView piece) {
        qreal sum = 0;
        for (qsizetype i = piece.data() - m_text.constData(), end = i + piece.size(); i < end; ++i)
            sum += advances[std::size_t(i)];
        return sum;
    });
    const QList<LineBreaker::Span> spans = breaker.breakSpans(m_text, width);
    m_lines.clear();
    m_lines.reserve(spans.size());
    m_widths.clear();
    m_widths.reserve(spans.size());
    for (const LineBreaker::Span &span : spans) {
        m_lines.append(m_text.sliced(span.start, span.length));
        m_widths.append(span.width);
    }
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
    const qreal pitch = linePitch(font());
    QPainter painter(this);
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    qreal top = area.top();
    for (int line = 0; line < m_caption.lines().size(); ++line) {
        if (top >= area.bottom() + 1)
            break;
        painter.drawText(QPointF(area.left(), top + m_caption.ascent()), m_caption.lines()[line]);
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
    painter.setPen(option.palette.color(foregroundRole()));
    const qreal pitch = linePitch(font());
    const int lineCount = int(m_caption.lines().size());
    const qreal blockHeight = (lineCount - 1) * pitch + m_caption.height();
    qreal top = area.center().y() - blockHeight / 2;
    for (int line = 0; line < lineCount; ++line) {
        const qreal left = area.center().x() - m_caption.lineWidth(line) / 2;
        painter.drawText(QPointF(left, top + m_caption.ascent()), m_caption.lines()[line]);
        top += pitch;
    }
}

} // namespace toolkit
