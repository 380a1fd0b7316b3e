#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace toolkit {

namespace detail {

// A caption broken into lines by LineBreaker, measuring each character by its advance in the
// font; a paint draws the lines it keeps. Broken again only when its text, font or width has
// changed since.
class CaptionLayout
{
public:
    void update(const QString &text, const QFont &font, const QPaintDevice *device, qreal width);

    const QStringList &lines() const { return m_lines; }
    qreal lineWidth(int line) const { return m_widths[line]; }
    qreal ascent() const { return m_ascent; }
    qreal height() const { return m_height; }

private:
    QString m_text;
    QFont m_font;
    qreal m_width = 0;
    bool m_valid = false;
    qreal m_ascent = 0;
    qreal m_height = 0;
    QStringList m_lines;
    QList<qreal> m_widths;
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
