/*
 * Converts between twips and pixels, and reads or sets a top-level window's outer rectangle in
 * twips. Reading goes through deviceFrameGeometry(), which asks the platform first and scales Qt's
 * logical geometry only when it has no answer. Setting depends on the frame: a frameless window is
 * handled whole in device pixels, each single setter reading the rectangle, replacing one value
 * and passing it to setOuterRect(), while a framed window is moved or resized through QWidget in
 * logical pixels.
 */
#include "toolkit/twips.h"

#include "toolkit/platform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <limits>

namespace toolkit {

// Halves go away from zero: 100 twips are 6.67 pixels and give 7, 22.5 twips give 2 and -22.5 give
// -2.
int pixelsFromTwips(float twips)
{
    const float pixels = std::round(twips / kTwipsPerPixel);
    // Converting NaN or a value out of range to int is undefined, so both are refused first;
    // stopping at half of int's range also leaves room to add a position and a size.
    if (!std::isfinite(pixels) || std::fabs(pixels) > float(std::numeric_limits<int>::max() / 2))
        throw ToolkitError("invalid window coordinate: " + std::to_string(twips) + " twips");
    return static_cast<int>(pixels);
}

float twipsFromPixels(int pixels)
{
    return float(pixels) * kTwipsPerPixel;
}

// At a ratio of 1.5, 1500 twips become 2250 and then 150 pixels; twipsFromDevicePixels() takes 150
// back to 1500.
int devicePixelsFromTwips(float twips, double devicePixelRatio)
{
    return pixelsFromTwips(float(double(twips) * devicePixelRatio));
}

float twipsFromDevicePixels(int pixels, double devicePixelRatio)
{
    return float(double(pixels) * kTwipsPerPixel / devicePixelRatio);
}

QRect deviceFrameGeometry(const QWidget &window)
{
    if (const std::optional<QRect> native = nativeFrameGeometry(window))
        return *native;
    // Qt's platform window, not the widget: the platform keeps it, and a popup is placed by it.
    const QWindow *handle = window.windowHandle();
    const QRect logical = handle ? handle->frameGeometry() : window.frameGeometry();
    const qreal ratio = window.devicePixelRatioF();
    return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio),
                 qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

static void setFramelessGeometry(QWidget &window, const QRect &device)
{
    if (setNativeFramelessGeometry(window, device))
        return;
    const qreal ratio = window.devicePixelRatioF();
    const QRect logical(qRound(device.x() / ratio), qRound(device.y() / ratio),
                        qRound(device.width() / ratio), qRound(device.height() / ratio));
    // QWidget::resize alone would send the platform window's own position with the size, which
    // may be one the window manager reported while it adopted the window, long out of date.
    window.setGeometry(logical);
    // Checked apart from the widget, whose geometry can already equal the wanted one while the
    // platform window's does not.
    if (QWindow *handle = window.windowHandle(); handle && handle->geometry() != logical)
        handle->setGeometry(logical);
}

static bool isFrameless(const QWidget &window)
{
    return window.windowFlags() & Qt::FramelessWindowHint;
}

OuterRect outerRect(const QWidget &window)
{
    const QRect device = deviceFrameGeometry(window);
    const double ratio = window.devicePixelRatioF();
    return {twipsFromDevicePixels(device.x(), ratio), twipsFromDevicePixels(device.y(), ratio),
            twipsFromDevicePixels(device.width(), ratio),
            twipsFromDevicePixels(device.height(), ratio)};
}

float outerLeft(const QWidget &window)
{
    return outerRect(window).left;
}
float outerTop(const QWidget &window)
{
    return outerRect(window).top;
}
float outerWidth(const QWidget &window)
{
    return outerRect(window).width;
}
float outerHeight(const QWidget &window)
{
    return outerRect(window).height;
}

void setOuterRect(QWidget &window, const OuterRect &twips)
{
    const double ratio = window.devicePixelRatioF();
    const QRect device(
        devicePixelsFromTwips(twips.left, ratio), devicePixelsFromTwips(twips.top, ratio),
        devicePixelsFromTwips(twips.width, ratio), devicePixelsFromTwips(twips.height, ratio));
    if (isFrameless(window)) {
        // Compared in device pixels, so a change too small to reach another pixel sends no
        // request.
        if (deviceFrameGeometry(window) != device)
            setFramelessGeometry(window, device);
        return;
    }
    // These setters call back into setOuterRect() only for a frameless window, so the two do not
    // recurse endlessly.
    setOuterLeft(window, twips.left);
    setOuterTop(window, twips.top);
    setOuterWidth(window, twips.width);
    setOuterHeight(window, twips.height);
}

// A framed window is placed by its frame's corner and sized by its client area, in logical
// pixels: the window manager decides where its frame really goes.
void setOuterLeft(QWidget &window, float twips)
{
    if (isFrameless(window)) {
        OuterRect rect = outerRect(window);
        // The other three values go through twips and come back to the same pixels: 101 at a ratio
        // of 1.5 is 1010 twips, then 1515 / 15 = 101.
        rect.left = twips;
        setOuterRect(window, rect);
        return;
    }
    window.move(pixelsFromTwips(twips), window.frameGeometry().y());
}

void setOuterTop(QWidget &window, float twips)
{
    if (isFrameless(window)) {
        OuterRect rect = outerRect(window);
        rect.top = twips;
        setOuterRect(window, rect);
        return;
    }
    window.move(window.frameGeometry().x(), pixelsFromTwips(twips));
}

void setOuterWidth(QWidget &window, float twips)
{
    if (isFrameless(window)) {
        OuterRect rect = outerRect(window);
        rect.width = twips;
        setOuterRect(window, rect);
        return;
    }
    // resize() sets the client area, so the frame's share comes off: 3000 twips are 200 pixels,
    // and with 8 pixels of frame the client area gets 192.
    const int frame = window.frameGeometry().width() - window.width();
    window.resize(pixelsFromTwips(twips) - frame, window.height());
}

void setOuterHeight(QWidget &window, float twips)
{
    if (isFrameless(window)) {
        OuterRect rect = outerRect(window);
        rect.height = twips;
        setOuterRect(window, rect);
        return;
    }
    const int frame = window.frameGeometry().height() - window.height();
    window.resize(window.width(), pixelsFromTwips(twips) - frame);
}

static QRect screenGeometry(const QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw ToolkitError("no screen");
    // In logical pixels, with the areas taken by panels and taskbars included; a width of 1920
    // comes out as 28800 twips.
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
