#include "toolkit/fonts.h"

#include <QFontInfo>

#include <fontconfig/fontconfig.h>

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

// Qt lists a face only under its name in the session's language (文泉驿等宽正黑 in a Chinese
// session), while fontconfig matches a family against all of a face's names, in every language.
static bool isInstalled(const QString &face)
{
    const QByteArray name = face.toUtf8();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool installed = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return installed;
}

// The first face of an alias that this platform has. Asking by the alias itself would make
// Qt sort every installed font for a name none of them has, once per alias and script: most
// of the program's start-up time.
static QString installedFace(const QString &face)
{
    for (const Substitute &s : substitutes()) {
        if (s.alias != face)
            continue;
        for (const QString &candidate : s.faces)
            if (isInstalled(candidate))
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
        if (!isInstalled(s.faces.first()))
            problems << QStringLiteral("%1 should be shown in %2, which is not installed")
                            .arg(s.alias, s.faces.first());
    return problems;
}

} // namespace toolkit
