#include "toolkit/fonts.h"

#include "toolkit/platform.h"

#include <QFontInfo>

#include <cmath>

namespace toolkit {

namespace {

// Both faces have a space exactly half an ideograph wide, which the four-space captions need
// to line up. The Noto faces cover the ideographs outside GB 2312 that some names use.
const QString kSong = QStringLiteral("AR PL UMing CN");
const QString kHei = QStringLiteral("WenQuanYi Zen Hei Mono");

#ifdef Q_OS_WIN
// Windows has the faces the layout was designed in; the others stand in where they are missing.
const QStringList kSongFaces = {QStringLiteral("SimSun"), kSong,
                                QStringLiteral("Noto Serif CJK SC")};
// Microsoft YaHei, the face Windows 10 and 11 draw Chinese in, stands in where SimHei is missing.
const QStringList kHeiFaces = {QStringLiteral("SimHei"), kHei, QStringLiteral("Noto Sans CJK SC"),
                               QStringLiteral("Microsoft YaHei")};
#else
const QStringList kSongFaces = {kSong, QStringLiteral("Noto Serif CJK SC")};
const QStringList kHeiFaces = {kHei, QStringLiteral("Noto Sans CJK SC")};
#endif

struct Substitute
{
    QString alias;
    QStringList faces;
};

const QList<Substitute> &substitutes()
{
    static const QList<Substitute> list = {
        {QStringLiteral("宋体"), kSongFaces},
        {QStringLiteral("SimSun"), kSongFaces},
        {QStringLiteral("新宋体"), kSongFaces},
        {QStringLiteral("黑体"), kHeiFaces},
        {QStringLiteral("SimHei"), kHeiFaces},
    };
    return list;
}

} // namespace

// The first face of an alias that this platform has. Asking by the alias itself would make
// Qt sort every installed font for a name none of them has, once per alias and script: most
// of the program's start-up time.
static QString installedFace(const QString &face)
{
    for (const Substitute &s : substitutes()) {
        if (s.alias != face)
            continue;
        for (const QString &candidate : s.faces)
            if (hasFontFace(candidate))
                return candidate;
    }
    return face;
}

QFont layoutFont(const QString &face, qreal points, int weight)
{
    QFont font(installedFace(face));
    font.setPixelSize(static_cast<int>(std::lround(points * 4 / 3)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
#ifdef Q_OS_WIN
    // Windows' full hinting rounds each advance to whole pixels, which can make a caption one
    // character wider than on Linux and break it onto a line the label has no room for; hinted
    // only vertically, the advances are the faces' own, as Linux measures them.
    font.setHintingPreference(QFont::PreferVerticalHinting);
#endif
    return font;
}

qreal linePitch(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

void registerFontSubstitutes()
{
    for (const Substitute &s : substitutes())
        QFont::insertSubstitutions(s.alias, s.faces);
}

QStringList fontProblems()
{
    QStringList problems;
    for (const Substitute &s : substitutes())
        if (!hasFontFace(s.faces.first()))
            problems << QStringLiteral("%1 should be shown in %2, which is not installed")
                            .arg(s.alias, s.faces.first());
    return problems;
}

} // namespace toolkit
