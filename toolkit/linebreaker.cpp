/*
 * Splits text in two nested scans: the outer finds the paragraphs between line breaks, the inner
 * adds up piece widths and starts a new line before the piece that would overflow. breakSpans does
 * all the work, and breakLines only copies its spans out as strings. Spans are offsets into the
 * whole text, so they mean something only with that same text.
 */
#include "toolkit/linebreaker.h"

#include <QHash>

#include <utility>

namespace toolkit {

namespace {

bool isAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Expects at to be inside the paragraph. A surrogate without its partner counts as a piece of one
// unit, so the scan still moves on.
qsizetype pieceLength(QStringView paragraph, qsizetype at)
{
    const qsizetype size = paragraph.size();
    const char16_t c = paragraph[at].unicode();
    if (isAsciiAlnum(c)) {
        qsizetype end = at + 1;
        while (end < size && isAsciiAlnum(paragraph[end].unicode()))
            ++end;
        return end - at;
    }
    if (QChar::isHighSurrogate(c) && at + 1 < size && paragraph[at + 1].isLowSurrogate())
        return 2;
    return 1;
}

// Measuring through a font is far slower than a lookup, and a text repeats few pieces, so each
// distinct piece is measured once.
class PieceWidths
{
public:
    explicit PieceWidths(const LineBreaker::Measure &measure) : m_measure(measure) {}

    qreal operator()(QStringView piece)
    {
        auto it = m_known.constFind(piece);
        if (it == m_known.cend())
            it = m_known.insert(piece, m_measure(piece));
        return it.value();
    }

private:
    const LineBreaker::Measure &m_measure;
    // Keys are views compared by content, so a word met again elsewhere is found; they point into
    // the caller's text, so the table must not outlive it.
    QHash<QStringView, qreal> m_known;
};

} // namespace

LineBreaker::LineBreaker(Measure measure) : m_measure(std::move(measure)) {}

LineBreaker::LineBreaker(const QFontMetricsF &metrics)
    : m_measure(
          [metrics](QStringView piece) { return metrics.horizontalAdvance(piece.toString()); }),
      m_cached(true)
{}

QStringList LineBreaker::breakLines(QStringView text, qreal width) const
{
    QStringList lines;
    for (const Span &span : breakSpans(text, width))
        lines.append(text.sliced(span.start, span.length).toString());
    return lines;
}

QList<LineBreaker::Span> LineBreaker::breakSpans(QStringView text, qreal width) const
{
    PieceWidths cached(m_measure);
    auto measured = [&](QStringView piece) { return m_cached ? cached(piece) : m_measure(piece); };

    QList<Span> lines;
    auto breakParagraph = [&](qsizetype start, qsizetype end) {
        const QStringView paragraph = text.sliced(start, end - start);
        qsizetype lineStart = 0;
        qreal lineWidth = 0;
        qsizetype at = 0;
        while (at < paragraph.size()) {
            const qsizetype length = pieceLength(paragraph, at);
            const qreal pieceWidth = measured(paragraph.sliced(at, length));
            // Written so that a NaN width breaks too: every line still takes one piece.
            if (at > lineStart && !(lineWidth + pieceWidth <= width)) {
                // Offsets here count from the paragraph, so start is added back. With width 5 and
                // one unit per character, "ab cdef" gives {0, 3, 3} and then {3, 4, 4}.
                lines.append({start + lineStart, at - lineStart, lineWidth});
                lineStart = at;
                lineWidth = 0;
            }
            lineWidth += pieceWidth;
            at += length;
        }
        // Also reached when the paragraph is empty and the loop never ran, giving a span of length
        // and width 0.
        lines.append({start + lineStart, paragraph.size() - lineStart, lineWidth});
    };

    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        breakParagraph(start, i);
        // Steps over the LF of a CR LF, which would otherwise end a second, empty paragraph.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    breakParagraph(start, text.size());
    return lines;
}

} // namespace toolkit
