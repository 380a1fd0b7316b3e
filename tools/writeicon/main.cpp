// Draws the program's icon at build time, for the desktop and for the window, all from the one
// drawing below: a scalable SVG, PNGs of the sizes asked for, the window's images as C++ arrays,
// which the program loads without decoding anything, and the Windows program's .ico. Nothing
// draws it at run time.
// Usage: writeicon --svg OUTPUT.svg [--png SIZE OUTPUT.png]... [--source OUTPUT.cpp SIZE,...]
//                  [--ico OUTPUT.ico SIZE,...]
// (needs a platform plugin; the build runs it offscreen)

#include "toolkit/fonts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>

namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// The size the icon was designed at, as the window has had it.
constexpr int kDesignSize = 48;

// Red 澄岭 over 招聘 on yellow, in 黑体 bold, each pair centred in its half: drawn at the design
// size and scaled to `size`, so that every size and the SVG have the same shapes. The
// characters are filled as outlines without antialiasing, so the icon has exactly two colours.
void paintIcon(QPainter &painter, int size)
{
    painter.fillRect(QRect(0, 0, size, size), kYellow);
    const QFont font = toolkit::layoutFont(QStringLiteral("黑体"), 15, toolkit::kBold);
    const QFontMetricsF metrics(font);
    QPainterPath characters;
    const auto addRow = [&](const QString &text, qreal top) {
        const qreal height = kDesignSize / 2.0;
        const QPointF baseline((kDesignSize - metrics.horizontalAdvance(text)) / 2,
                               top + (height - metrics.height()) / 2 + metrics.ascent());
        characters.addText(baseline, font, text);
    };
    addRow(QStringLiteral("澄岭"), 0);
    addRow(QStringLiteral("招聘"), kDesignSize / 2.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.scale(qreal(size) / kDesignSize, qreal(size) / kDesignSize);
    painter.fillPath(characters, kRed);
}

QImage iconImage(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        paintIcon(painter, size);
    }
    QList<QRgb> palette(256, qRgb(0, 0, 0));
    palette[0] = kYellow.rgb();
    palette[1] = kRed.rgb();
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

// Takes the filled outlines a QPainter draws and writes them as SVG paths.
class SvgEngine final : public QPaintEngine
{
public:
    SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        if (state.state() & QPaintEngine::DirtyBrush)
            m_brush = state.brush();
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
    }

    void drawPath(const QPainterPath &path) override
    {
        // Only solid fills have a form here; anything else would be left out unseen.
        if (m_pen.style() != Qt::NoPen || m_brush.style() != Qt::SolidPattern) {
            m_unsupported = true;
            return;
        }
        const QPainterPath mapped = m_transform.map(path);
        m_body +=
            QStringLiteral("<path fill=\"%1\" fill-rule=\"%2\" d=\"")
                .arg(m_brush.color().name(),
                     QLatin1String(mapped.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd"));
        for (int i = 0; i < mapped.elementCount(); ++i) {
            const QPainterPath::Element e = mapped.elementAt(i);
            const char *command = e.isMoveTo()    ? "M"
                                  : e.isLineTo()  ? "L"
                                  : e.isCurveTo() ? "C"
                                                  : " ";
            m_body += QLatin1String(command) + number(e.x) + QLatin1Char(' ') + number(e.y);
        }
        m_body += QStringLiteral("\"/>\n");
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override
    {
        m_unsupported = true;
    }

    bool unsupported() const { return m_unsupported; }
    const QString &body() const { return m_body; }

private:
    static QString number(qreal value)
    {
        static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
        return QString::number(value, 'f', 3).remove(trailingZeros);
    }

    QTransform m_transform;
    QBrush m_brush;
    QPen m_pen;
    QString m_body;
    bool m_unsupported = false;
};

class SvgDevice final : public QPaintDevice
{
public:
    explicit SvgDevice(int size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const SvgEngine &engine() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return m_size;
        case PdmWidthMM:
        case PdmHeightMM:
            return m_size * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    int m_size;
    mutable SvgEngine m_engine;
};

QByteArray iconSvg()
{
    constexpr int size = kDesignSize;
    SvgDevice device(size);
    {
        QPainter painter(&device);
        paintIcon(painter, size);
    }
    if (device.engine().unsupported())
        return {};
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                          "viewBox=\"0 0 %1 %1\">\n%2</svg>\n")
        .arg(size)
        .arg(device.engine().body())
        .toUtf8();
}

// The images in the form toolkit/iconimages.h declares.
QByteArray imagesSource(const QList<int> &sizes)
{
    QByteArray out =
        "// Generated by writeicon from the icon's drawing; edit the drawing, not this file.\n"
        "#include \"toolkit/iconimages.h\"\n\n"
        "namespace toolkit::iconimages {\n\nnamespace {\n";
    QList<QRgb> palette;
    for (const int size : sizes) {
        const QImage image = iconImage(size);
        palette = image.colorTable();
        out += "\nalignas(4) const unsigned char k" + QByteArray::number(size) + "[] = {";
        for (int y = 0; y < size; ++y) {
            out += "\n   ";
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < size; ++x)
                out += ' ' + QByteArray::number(line[x]) + ',';
        }
        out += "\n};\n";
    }
    out += "\nconst Image images[] = {";
    for (const int size : sizes)
        out += "{" + QByteArray::number(size) + ", k" + QByteArray::number(size) + "}, ";
    out += "};\n\n} // namespace\n\nconst unsigned int kPalette[256] = {";
    for (qsizetype i = 0; i < 256; ++i)
        out += (i % 8 == 0 ? "\n   " : "") + QByteArray(" 0x") +
               QByteArray::number(i < palette.size() ? palette[i] : qRgb(0, 0, 0), 16) + ',';
    out += "\n};\n\nconst std::span<const Image> kImages = images;\n\n"
           "} // namespace toolkit::iconimages\n";
    return out;
}

void putLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return buffer.open(QIODevice::WriteOnly) && QImageWriter(&buffer, "png").write(image)
               ? bytes
               : QByteArray();
}

// The Windows icon: each size below 256 as the 8-bit palette bitmap it is drawn as, with an
// opaque mask; 256 as a PNG, the form Windows takes that size in.
QByteArray icoFile(const QList<int> &sizes)
{
    QList<QByteArray> entries;
    for (const int size : sizes) {
        const QImage image = iconImage(size);
        if (size >= 256) {
            entries.append(png(image.convertToFormat(QImage::Format_ARGB32)));
            continue;
        }
        QByteArray bitmap;
        const int pixelRow = (size + 3) / 4 * 4;
        const int maskRow = (size + 31) / 32 * 4;
        for (const quint32 field : {40u, quint32(size), quint32(2 * size)})
            putLittleEndian(bitmap, field, 4);
        putLittleEndian(bitmap, 1, 2); // planes
        putLittleEndian(bitmap, 8, 2); // bits a pixel
        for (const quint32 field : {0u, quint32((pixelRow + maskRow) * size), 0u, 0u, 256u, 0u})
            putLittleEndian(bitmap, field, 4);
        const QList<QRgb> palette = image.colorTable();
        for (qsizetype i = 0; i < 256; ++i) {
            const QRgb colour = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
            bitmap += char(qBlue(colour));
            bitmap += char(qGreen(colour));
            bitmap += char(qRed(colour));
            bitmap += char(0);
        }
        // Rows from the bottom up, as bitmaps have them.
        for (int y = size - 1; y >= 0; --y) {
            bitmap += QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)), size);
            bitmap += QByteArray(pixelRow - size, '\0');
        }
        bitmap += QByteArray(maskRow * size, '\0');
        entries.append(bitmap);
    }
    for (const QByteArray &entry : entries)
        if (entry.isEmpty())
            return {};

    QByteArray out;
    putLittleEndian(out, 0, 2);
    putLittleEndian(out, 1, 2); // an icon, not a cursor
    putLittleEndian(out, quint32(sizes.size()), 2);
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        out += char(size >= 256 ? 0 : size); // 0 stands for 256
        out += char(size >= 256 ? 0 : size);
        out += char(0); // 256 colours or more
        out += char(0);
        putLittleEndian(out, 1, 2);
        putLittleEndian(out, size >= 256 ? 32 : 8, 2);
        putLittleEndian(out, quint32(entries[i].size()), 4);
        putLittleEndian(out, offset, 4);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &entry : entries)
        out += entry;
    return out;
}

// A half-written file must not pass for the icon in a later build.
bool write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    std::fprintf(stderr, "writeicon: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
}

// 16 to 1024, or 0.
int sizeArgument(const QString &text)
{
    bool isNumber = false;
    const int size = text.toInt(&isNumber);
    return isNumber && size >= 16 && size <= 1024 ? size : 0;
}

// SIZE,... with each size once and each at most `largest`, or empty.
QList<int> sizeList(const QString &text, int largest)
{
    QList<int> sizes;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const int size = sizeArgument(item);
        if (size == 0 || size > largest || sizes.contains(size))
            return {};
        sizes.append(size);
    }
    return sizes;
}

int usage()
{
    std::fputs("usage: writeicon --svg OUTPUT.svg [--png SIZE OUTPUT.png]... "
               "[--source OUTPUT.cpp SIZE,...] [--ico OUTPUT.ico SIZE,...]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    // Each output and what it is to hold, all checked before anything is drawn.
    QString svgPath;
    QList<std::pair<int, QString>> pngs;
    QString sourcePath;
    QList<int> sourceSizes;
    QString icoPath;
    QList<int> icoSizes;
    qsizetype i = 0;
    // OUTPUT SIZE,... after the option at i.
    const auto takeOutput = [&](QString &path, QList<int> &sizes, int largest) {
        path = arguments.at(i + 1);
        sizes = sizeList(arguments.at(i + 2), largest);
        ++i;
        return !sizes.isEmpty();
    };
    for (; i < arguments.size(); i += 2) {
        const QString &option = arguments.at(i);
        if (i + 1 >= arguments.size())
            return usage();
        if (option == QLatin1String("--svg")) {
            svgPath = arguments.at(i + 1);
        } else if (option == QLatin1String("--png") && i + 2 < arguments.size() &&
                   sizeArgument(arguments.at(i + 1)) > 0) {
            pngs.append({sizeArgument(arguments.at(i + 1)), arguments.at(i + 2)});
            ++i;
        } else if (option == QLatin1String("--source") && i + 2 < arguments.size()) {
            if (!takeOutput(sourcePath, sourceSizes, 1024))
                return usage();
        } else if (option == QLatin1String("--ico") && i + 2 < arguments.size()) {
            if (!takeOutput(icoPath, icoSizes, 256))
                return usage();
        } else {
            return usage();
        }
    }
    if (svgPath.isEmpty())
        return usage();

    // Without the window's fonts the characters would come out in some other face.
    toolkit::registerFontSubstitutes();
    const QStringList problems = toolkit::fontProblems();
    if (!problems.isEmpty()) {
        std::fprintf(stderr,
                     "writeicon: the fonts the icon is drawn in are missing (%s); install the "
                     "packages in tools/debian-packages.txt\n",
                     qPrintable(problems.join(QStringLiteral("; "))));
        return 1;
    }

    const QByteArray svg = iconSvg();
    if (svg.isEmpty()) {
        std::fputs("writeicon: the drawing has a part that SVG paths cannot hold\n", stderr);
        return 1;
    }
    if (!write(svgPath, svg))
        return 1;
    for (const auto &[size, path] : pngs) {
        const QByteArray bytes = png(iconImage(size));
        if (bytes.isEmpty() || !write(path, bytes))
            return 1;
    }
    if (!sourcePath.isEmpty() && !write(sourcePath, imagesSource(sourceSizes)))
        return 1;
    if (!icoPath.isEmpty()) {
        const QByteArray ico = icoFile(icoSizes);
        if (ico.isEmpty() || !write(icoPath, ico))
            return 1;
    }
    return 0;
}
