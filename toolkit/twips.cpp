#include "toolkit/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>

namespace toolkit {

int pixelsFromTwips(float twips)
{
    const float pixels = std::round(twips / kTwipsPerPixel);
    if (!std::isfinite(pixels) || std::fabs(pixels) > float(std::numeric_limits<int>::max() / 2))
        throw ToolkitError("invalid window coordinate: " + std::to_string(twips) + " twips");
    return static_cast<int>(pixels);
}

float twipsFromPixels(int pixels)
{
    return float(pixels) * kTwipsPerPixel;
}

float outerLeft(const QWidget &window)
{
    return twipsFromPixels(window.frameGeometry().x());
}
float outerTop(const QWidget &window)
{
    return twipsFromPixels(window.frameGeometry().y());
}
float outerWidth(const QWidget &window)
{
    return twipsFromPixels(window.frameGeometry().width());
}
float outerHeight(const QWidget &window)
{
    return twipsFromPixels(window.frameGeometry().height());
}

void setOuterLeft(QWidget &window, float twips)
{
    window.move(pixelsFromTwips(twips), window.frameGeometry().y());
}

void setOuterTop(QWidget &window, float twips)
{
    window.move(window.frameGeometry().x(), pixelsFromTwips(twips));
}

void setOuterWidth(QWidget &window, float twips)
{
    const int frame = window.frameGeometry().width() - window.width();
    window.resize(pixelsFromTwips(twips) - frame, window.height());
}

void setOuterHeight(QWidget &window, float twips)
{
    const int frame = window.frameGeometry().height() - window.height();
    window.resize(window.width(), pixelsFromTwips(twips) - frame);
}

static QRect screenGeometry(const QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw ToolkitError("no screen");
    return screen->geometry();
}

float screenWidth(const QWidget &window)
{
    return twipsFromPixels(screenGeometry(window).width());
}
float screenHeight(const QWidget &window)
{
    return twipsFromPixels(screenGeometry(window).height());
}

} // namespace toolkit
