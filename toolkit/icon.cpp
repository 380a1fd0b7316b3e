#include "toolkit/icon.h"

#include "toolkit/iconimages.h"

#include <QImage>
#include <QPixmap>

#include <iterator>

namespace toolkit {

QIcon applicationIcon()
{
    const QList<QRgb> palette(std::begin(iconimages::kPalette), std::end(iconimages::kPalette));
    QIcon icon;
    for (const iconimages::Image &i : iconimages::kImages) {
        QImage image(i.pixels, i.size, i.size, i.size, QImage::Format_Indexed8);
        image.setColorTable(palette);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace toolkit
