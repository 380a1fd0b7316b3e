#include "toolkit/icon.h"

#include "toolkit/iconimages.h"

#include <QIconEngine>
#include <QImage>
#include <QPixmap>

#include <iterator>

namespace toolkit {

namespace {

// Shares the compiled pixels; only a pixmap made from it has pixels of its own.
QImage imageOf(const iconimages::Image &drawn)
{
    static const QList<QRgb> palette(std::begin(iconimages::kPalette),
                                     std::end(iconimages::kPalette));
    QImage image(drawn.pixels, drawn.size, drawn.size, drawn.size, QImage::Format_Indexed8);
    image.setColorTable(palette);
    return image;
}

QIcon iconOfAllSizes()
{
    QIcon icon;
    for (const iconimages::Image &drawn : iconimages::kImages)
        icon.addPixmap(QPixmap::fromImage(imageOf(drawn)));
    return icon;
}

// Hands out each drawn size as a pixmap made when asked for and not kept: kept, the six
// would hold four bytes a pixel for as long as the window lives, though a window manager
// reads them once. What no drawn size answers as it is (another size, a mode Qt derives
// from the normal one) goes to Qt's own engine over all the sizes, made on first need.
class ApplicationIconEngine final : public QIconEngine
{
public:
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        allSizes().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn(size, mode) ? size : allSizes().actualSize(size, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        if (const iconimages::Image *image = drawn(size, mode))
            return QPixmap::fromImage(imageOf(*image));
        return allSizes().pixmap(size, mode, state);
    }

    // As Qt's engine answers for pixmaps added in the normal mode, off.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off)
            for (const iconimages::Image &image : iconimages::kImages)
                sizes.append(QSize(image.size, image.size));
        return sizes;
    }

    bool isNull() override { return iconimages::kImages.empty(); }
    QIconEngine *clone() const override { return new ApplicationIconEngine; }

private:
    // In the normal mode either state shows the one picture, unchanged at its own size.
    static const iconimages::Image *drawn(const QSize &size, QIcon::Mode mode)
    {
        if (mode != QIcon::Normal || size.width() != size.height())
            return nullptr;
        for (const iconimages::Image &image : iconimages::kImages)
            if (image.size == size.width())
                return &image;
        return nullptr;
    }

    const QIcon &allSizes()
    {
        if (m_allSizes.isNull())
            m_allSizes = iconOfAllSizes();
        return m_allSizes;
    }

    QIcon m_allSizes;
};

} // namespace

QIcon applicationIcon()
{
    return QIcon(new ApplicationIconEngine);
}

} // namespace toolkit
