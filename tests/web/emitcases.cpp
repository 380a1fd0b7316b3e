// The lookup cases of the desktop's tables, for the page's tests in the browser: the shared
// table of cases, and a hit for each row whose name lies outside GB 2312. Each goes to standard
// output as "case " and a JSON object, so no value of the sheet is written into the build tree.

#include "common/lookupcases.h"
#include "records/scoresheet.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <iconv.h>

#include <cstdio>

using records::Row;

namespace {

bool inGb2312(const QString &text)
{
    const iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        qFatal("iconv has no GB2312 converter");
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    char *inPointer = in.data();
    char *outPointer = out.data();
    std::size_t inLeft = std::size_t(in.size());
    std::size_t outLeft = std::size_t(out.size());
    // glibc counts characters it could only approximate as "irreversible"; none may be.
    const bool whole = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == 0 && inLeft == 0;
    iconv_close(cd);
    return whole;
}

} // namespace

class EmitCases : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lookup_data();
    void lookup();

private:
    const records::SheetRow &row(Row r) const { return m_sheet.rows[std::size_t(r - 1)]; }

    records::ScoreSheet m_sheet;
};

void EmitCases::initTestCase()
{
    QFile file(QStringLiteral(CANDIDATE_SHEET));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray bytes = file.readAll();
    m_sheet =
        records::readScoreSheet(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    QCOMPARE(m_sheet.rows.size(), std::size_t(records::kRowCount));
}

void EmitCases::lookup_data()
{
    using lookupcases::q;
    lookupcases::addLookupCases([&](Row r) { return q(row(r).shenfenzheng); },
                                [&](Row r) { return q(row(r).zhunkaozheng); });
    for (Row r = 1; r <= records::kRowCount; ++r)
        if (!inGb2312(q(row(r).xingming)))
            QTest::addRow("name outside GB 2312, row %d", int(r))
                << q(row(r).shenfenzheng) << q(row(r).zhunkaozheng) << int(r);
}

void EmitCases::lookup()
{
    QFETCH(QString, id);
    QFETCH(QString, ticket);
    QFETCH(int, expected);
    QJsonObject out{{QStringLiteral("name"), QString::fromUtf8(QTest::currentDataTag())},
                    {QStringLiteral("id"), id},
                    {QStringLiteral("ticket"), ticket},
                    {QStringLiteral("row"), expected}};
    if (expected > 0) {
        out[QStringLiteral("xingming")] = lookupcases::q(row(Row(expected)).xingming);
        out[QStringLiteral("chengji")] = lookupcases::q(row(Row(expected)).chengji);
    }
    const QByteArray line = "case " + QJsonDocument(out).toJson(QJsonDocument::Compact) + '\n';
    QVERIFY(std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout) ==
            std::size_t(line.size()));
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(EmitCases)
#include "emitcases.moc"
