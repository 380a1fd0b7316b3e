#pragma once

#include <QFontMetricsF>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace toolkit {

// Breaks captions into lines the way our windows lay them out: greedy by measured width,
// a break allowed between any two pieces, spaces kept exactly where they are (no collapsing,
// no dropping at either end of a line). A piece is a run of ASCII letters and digits, a
// surrogate pair, or any other single UTF-16 unit.
class LineBreaker
{
public:
    using Measure = std::function<qreal(QStringView)>;

    // measure gives the width of one piece, a view into the text being broken, and must
    // depend on nothing but the piece. It is asked of every piece, so it should be cheap.
    explicit LineBreaker(Measure measure);
    // Through the font, each distinct piece measured once per call to breakLines.
    explicit LineBreaker(const QFontMetricsF &metrics);

    // CR LF, lone LF and lone CR end a paragraph and belong to no line; n breaks always make
    // n + 1 paragraphs, so "" gives one empty line and a trailing break a final empty line.
    // Each paragraph gives at least one line and its lines concatenate back to it. A line
    // is wider than width only when it holds a single piece.
    QStringList breakLines(QStringView text, qreal width) const;

    // The same lines, as where each starts in text, how long it is and the sum of its pieces'
    // widths.
    struct Span
    {
        qsizetype start;
        qsizetype length;
        qreal width;
    };
    QList<Span> breakSpans(QStringView text, qreal width) const;

private:
    Measure m_measure;
    bool m_cached = false;
};

} // namespace toolkit
