#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace toolkit {

namespace detail {

// A caption shaped once and broken into lines by LineBreaker, measuring its pieces by the
// shaped glyphs; each line keeps only its glyphs, so a paint just draws them. Shaped and
// broken again only when its text, font or width has changed since.
class CaptionLayout
{
public:
    void update(const QString &text, const QFont &font, const QPaintDevice *device, qreal width);

    const QStringList &lines() const { return m_lines; }
    qreal lineWidth(int line) const { return m_shapedLines[line].width; }
    // Draws the line with its baseline starting at the point.
    void drawLine(QPainter &painter, int line, QPointF baseline) const;

private:
    struct ShapedLine
    {
        QList<QGlyphRun> glyphs;
        QPointF origin; // where the line's baseline starts among the glyphs' positions
        qreal width = 0;
    };

    QString m_text;
    QFont m_font;
    qreal m_width = 0;
    bool m_valid = false;
    QStringList m_lines;
    QList<ShapedLine> m_shapedLines;
};

} // namespace detail

// A caption wrapped by LineBreaker at the label's width, top-left aligned, on an opaque
// window-coloured background; what falls below the label is cut off.
class WrappedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    explicit WrappedLabel(const QString &text, QWidget *parent = nullptr);

    // The lines as they are painted.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    mutable detail::CaptionLayout m_caption;
};

// A native push button whose caption is wrapped by LineBreaker at its content width, each
// line centred and the block centred vertically.
class WrappedButton : public QPushButton
{
    Q_OBJECT

public:
    explicit WrappedButton(QWidget *parent = nullptr);
    explicit WrappedButton(const QString &text, QWidget *parent = nullptr);

    // The lines as they are painted.
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF captionRect(const QStyleOptionButton &option) const;

    mutable detail::CaptionLayout m_caption;
};

} // namespace toolkit
