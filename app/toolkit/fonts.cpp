#include "app/toolkit/fonts.h"

#include <QFontInfo>

#include <cmath>

namespace toolkit {

namespace {

// Both faces have a space exactly half an ideograph wide, which the four-space captions need
// to line up. The Noto faces cover the ideographs outside GB 2312 that some names use.
const QString kSong = QStringLiteral("AR PL UMing CN");
const QString kHei = QStringLiteral("WenQuanYi Zen Hei Mono");

struct Substitute
{
    QString alias;
    QStringList faces;
};

const QList<Substitute> &substitutes()
{
    static const QList<Substitute> list = {
        {QStringLiteral("宋体"), {kSong, QStringLiteral("Noto Serif CJK SC")}},
        {QStringLiteral("SimSun"), {kSong, QStringLiteral("Noto Serif CJK SC")}},
        {QStringLiteral("新宋体"), {kSong, QStringLiteral("Noto Serif CJK SC")}},
        {QStringLiteral("黑体"), {kHei, QStringLiteral("Noto Sans CJK SC")}},
        {QStringLiteral("SimHei"), {kHei, QStringLiteral("Noto Sans CJK SC")}},
    };
    return list;
}

} // namespace

QFont layoutFont(const QString &face, qreal points, int weight)
{
    QFont font(face);
    font.setPixelSize(static_cast<int>(std::lround(points * 4 / 3)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void registerFontSubstitutes()
{
    for (const Substitute &s : substitutes())
        QFont::insertSubstitutions(s.alias, s.faces);
}

QStringList fontProblems()
{
    QStringList problems;
    for (const Substitute &s : substitutes()) {
        const QString resolved = QFontInfo(layoutFont(s.alias, 18)).family();
        if (resolved != s.faces.first())
            problems << QStringLiteral("%1 resolves to %2, not %3")
                            .arg(s.alias, resolved, s.faces.first());
    }
    return problems;
}

} // namespace toolkit
