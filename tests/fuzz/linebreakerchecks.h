#pragma once

#include "checks.h"
#include "toolkit/linebreaker.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace fuzzchecks {

// A fuzz input for the line breaker: three header bytes, then UTF-16 code units as little-endian
// byte pairs, so lone and reversed surrogates come up as readily as pairs.
struct BreakCase
{
    QString text;
    qreal width = 0;
    bool realFont = false;
    int font = 0; // which of breakCaseFont's faces
};

inline BreakCase decodeBreakCase(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t header[3] = {};
    std::copy_n(data, std::min<std::size_t>(size, 3), header);
    BreakCase c;
    c.realFont = header[0] & 0x08;
    c.font = (header[0] >> 4) & 1;
    const qreal value = header[1] | header[2] << 8;
    switch (header[0] & 7) {
    case 0:
        c.width = 0;
        break;
    case 1:
        c.width = -value / 16;
        break;
    case 2:
        c.width = std::numeric_limits<qreal>::quiet_NaN();
        break;
    case 3:
        c.width = std::numeric_limits<qreal>::infinity();
        break;
    case 4:
        c.width = -std::numeric_limits<qreal>::infinity();
        break;
    case 5:
        c.width = value / 4096;
        break;
    default:
        c.width = value / 16;
        break;
    }
    const std::size_t units = size > 3 ? (size - 3) / 2 : 0;
    c.text.resize(qsizetype(units));
    for (std::size_t i = 0; i < units; ++i)
        c.text[qsizetype(i)] = QChar(char16_t(data[3 + 2 * i] | data[4 + 2 * i] << 8));
    return c;
}

// The faces and sizes of the usage notes and of the title.
inline QFont breakCaseFont(int which)
{
    QFont font(which == 0 ? QStringLiteral("AR PL UMing CN")
                          : QStringLiteral("WenQuanYi Zen Hei Mono"));
    font.setPixelSize(which == 0 ? 19 : 24);
    font.setBold(which != 0);
    return font;
}

// A stand-in font. Control characters and zero-width marks take no width, which a break must
// still get right; Latin-1 letters are 0.1 so that sums round; surrogates are 1.5.
inline qreal unitWidths(QStringView piece)
{
    qreal width = 0;
    for (QChar c : piece) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x200b && u <= 0x200f) || u == 0xfeff)
            continue;
        if (c.isSurrogate())
            width += 1.5;
        else if (u >= 0x80 && u <= 0xff)
            width += 0.1;
        else if (u >= 0x2e80)
            width += 2;
        else
            width += 1;
    }
    return width;
}

// The widths LineBreaker(metrics) takes, each distinct piece measured once.
inline toolkit::LineBreaker::Measure fontWidths(const QFontMetricsF &metrics)
{
    auto known = std::make_shared<QHash<QString, qreal>>();
    return [metrics, known](QStringView piece) {
        const QString key = piece.toString();
        auto it = known->constFind(key);
        if (it == known->cend())
            it = known->insert(key, metrics.horizontalAdvance(key));
        return it.value();
    };
}

inline bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Pieces, as the breaker's header defines them: a run of ASCII letters and digits, a surrogate
// pair, or any other single unit.
inline qsizetype pieceLength(QStringView text, qsizetype at)
{
    qsizetype end = at + 1;
    if (isAsciiAlnum(text[at])) {
        while (end < text.size() && isAsciiAlnum(text[end]))
            ++end;
    } else if (text[at].isHighSurrogate() && end < text.size() && text[end].isLowSurrogate()) {
        ++end;
    }
    return end - at;
}

inline bool isPieceBoundary(QStringView text, qsizetype at)
{
    if (at == 0 || at == text.size())
        return true;
    return !(isAsciiAlnum(text[at - 1]) && isAsciiAlnum(text[at])) &&
           !(text[at - 1].isHighSurrogate() && text[at].isLowSurrogate());
}

// The text's paragraphs come back line by line, every unit once and in order; a line splits no
// piece, fits the width unless it is a single piece, and the next line's first piece would not
// have fitted on it.
inline void checkBreaks(const toolkit::LineBreaker &breaker,
                        const toolkit::LineBreaker::Measure &measure, QStringView text, qreal width)
{
    const QStringList lines = breaker.breakLines(text, width);
    qsizetype next = 0;
    auto fail = [&](const char *what) {
        violated(std::string(what) + ": line " + std::to_string(next) + " of " +
                 std::to_string(lines.size()) + " at width " + std::to_string(width) +
                 ", the text " + std::to_string(text.size()) + " units from \"" +
                 text.first(std::min<qsizetype>(text.size(), 40)).toString().toStdString() + "\"");
    };

    auto checkParagraph = [&](QStringView paragraph) {
        qsizetype at = 0;
        qreal previousWidth = 0;
        do {
            if (next == lines.size())
                fail("the lines run out before the paragraphs");
            const QString &line = lines[next];
            if (!paragraph.sliced(at).startsWith(line))
                fail("a line is not the next part of its paragraph");
            if (line.isEmpty() && !paragraph.isEmpty())
                fail("an empty line in a paragraph with text");
            if (!isPieceBoundary(paragraph, at + line.size()))
                fail("a line ends inside a piece");

            qsizetype pieces = 0;
            qreal lineWidth = 0;
            qreal firstWidth = 0;
            for (qsizetype i = 0; i < line.size(); ++pieces) {
                const qsizetype length = pieceLength(line, i);
                const qreal w = measure(QStringView(line).sliced(i, length));
                if (pieces == 0)
                    firstWidth = w;
                lineWidth += w;
                i += length;
            }
            if (pieces > 1 && !(lineWidth <= width))
                fail("a line of several pieces is wider than the width");
            if (at > 0 && previousWidth + firstWidth <= width)
                fail("the line's first piece would have fitted on the line before");
            previousWidth = lineWidth;
            at += line.size();
            ++next;
        } while (at < paragraph.size());
    };

    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        checkParagraph(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    checkParagraph(text.sliced(start));
    if (next != lines.size())
        fail("more lines than the paragraphs give");
}

inline void checkWithUnitWidths(QStringView text, qreal width)
{
    static const toolkit::LineBreaker breaker(unitWidths);
    checkBreaks(breaker, unitWidths, text, width);
}

inline void checkWithFont(QStringView text, qreal width, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Qt loads fallback fonts lazily and may measure a unit differently once another unit's
    // fallback is in (U+0001 is 9.5 px in UMing at 19 px until U+007F has been measured, then
    // 0). The breaker needs widths that depend on the piece alone, so let them settle first.
    QSet<QStringView> measured;
    for (qsizetype i = 0; i < text.size(); i += pieceLength(text, i)) {
        const QStringView piece = text.sliced(i, pieceLength(text, i));
        if (!measured.contains(piece)) {
            measured.insert(piece);
            metrics.horizontalAdvance(piece.toString());
        }
    }
    checkBreaks(toolkit::LineBreaker(metrics), fontWidths(metrics), text, width);
}

} // namespace fuzzchecks
