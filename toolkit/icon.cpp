#include "toolkit/icon.h"

#include "toolkit/fonts.h"

#include <QPainter>

namespace toolkit {

QImage iconImage()
{
    constexpr int size = 48;
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);

    QImage image(size, size, QImage::Format_RGB32);
    image.fill(yellow);
    {
        QPainter painter(&image);
        // No antialiasing: the icon has exactly two colours.
        QFont font = layoutFont(QStringLiteral("黑体"), 15, kBold);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(red);
        painter.drawText(QRect(0, 0, size, size / 2), Qt::AlignCenter, QStringLiteral("澄岭"));
        painter.drawText(QRect(0, size / 2, size, size / 2), Qt::AlignCenter,
                         QStringLiteral("招聘"));
    }

    QList<QRgb> palette(256, qRgb(0, 0, 0));
    palette[0] = yellow.rgb();
    palette[1] = red.rgb();
    return image.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

QIcon applicationIcon()
{
    return QIcon(QPixmap::fromImage(iconImage()));
}

} // namespace toolkit
