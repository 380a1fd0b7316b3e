#pragma once

#include "records/limits.h"

#include <QString>
#include <QTest>

#include <functional>
#include <optional>

namespace lookupcases {

inline QString q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// What a candidate might type instead of the digits: the full-width forms an IME gives.
inline QString fullWidth(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            out += QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
        else if (c == u'X')
            out += QChar(char16_t(0xFF38));
        else
            out += c;
    }
    return out;
}

inline int rowOrNone(const std::optional<records::Row> &row)
{
    return row ? *row : -1;
}

// The cases every table must answer alike, as rows of the columns id, ticket and expected
// (-1: no row). id and ticket give a row's numbers as the sheet holds them.
inline void addLookupCases(const std::function<QString(records::Row)> &id,
                           const std::function<QString(records::Row)> &ticket)
{
    using records::kRowCount;
    using records::Row;
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("ticket");
    QTest::addColumn<int>("expected");

    const Row last = kRowCount;
    const Row other = kRowCount >= 2 ? 2 : 1;
    const int otherOrNone = other == 1 ? 1 : -1;

    QTest::newRow("first row") << id(1) << ticket(1) << 1;
    QTest::newRow("last row") << id(last) << ticket(last) << int(last);
    QTest::newRow("ID with another row's ticket") << id(1) << ticket(other) << otherOrNone;
    QTest::newRow("ticket with another row's ID") << id(other) << ticket(1) << otherOrNone;
    QTest::newRow("boxes swapped") << ticket(1) << id(1) << -1;

    for (Row row = 1; row <= kRowCount; ++row) {
        if (!id(row).endsWith(u'X'))
            continue;
        QString lower = id(row);
        lower.back() = u'x';
        QTest::newRow("lowercase x for X") << lower << ticket(row) << -1;
        QTest::newRow("X as stored") << id(row) << ticket(row) << int(row);
        break;
    }

    QTest::newRow("leading space in ID") << u' ' + id(1) << ticket(1) << -1;
    QTest::newRow("trailing space in ID") << id(1) + u' ' << ticket(1) << -1;
    QTest::newRow("leading space in ticket") << id(1) << u' ' + ticket(1) << -1;
    QTest::newRow("trailing space in ticket") << id(1) << ticket(1) + u' ' << -1;
    QTest::newRow("full-width ID") << fullWidth(id(1)) << ticket(1) << -1;
    QTest::newRow("full-width ticket") << id(1) << fullWidth(ticket(1)) << -1;
    QTest::newRow("both empty") << QString() << QString() << -1;
    // Numbers differ most at their end; a compare that stopped there would find these.
    const auto firstChanged = [](QString text) {
        text.front() = text.front() == u'1' ? u'2' : u'1';
        return text;
    };
    QTest::newRow("ID differing only in its first character")
        << firstChanged(id(1)) << ticket(1) << -1;
    QTest::newRow("ticket differing only in its first character")
        << id(1) << firstChanged(ticket(1)) << -1;
    // Where one text ends and the other starts matters to the sealed table's derivation.
    QTest::newRow("ticket's first digit moved onto the ID")
        << id(1) + ticket(1).front() << ticket(1).mid(1) << -1;

    constexpr qsizetype tenMillion = 10'000'000;
    QTest::newRow("10 million characters of ID")
        << id(1) + QString(tenMillion - id(1).size(), u'1') << ticket(1) << -1;
    QTest::newRow("10 million characters of ticket")
        << id(1) << ticket(1) + QString(tenMillion - ticket(1).size(), u'1') << -1;
}

} // namespace lookupcases
