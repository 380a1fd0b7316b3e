#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace toolkit {

namespace detail {

// A caption's lines, broken again only when its text, font or width has changed since.
class CaptionLines
{
public:
    const QStringList &get(const QString &text, const QFont &font, const QPaintDevice *device,
                           qreal width);

private:
    QString m_text;
    QFont m_font;
    qreal m_width = 0;
    bool m_valid = false;
    QStringList m_lines;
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
    mutable detail::CaptionLines m_lines;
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

    mutable detail::CaptionLines m_lines;
};

} // namespace toolkit
