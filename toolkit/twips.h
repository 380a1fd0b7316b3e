#pragma once

#include <QRect>

#include <stdexcept>

class QWidget;

namespace toolkit {

// The layout is written in twips, 1/1440 inch; at 96 dots per inch 15 twips make one logical
// pixel, and Qt's high-DPI scaling takes logical pixels to the display.
inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / kTwipsPerPixel;
}
constexpr QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

// Window geometry is held in single-precision twips; a fractional value is rounded to the
// nearest pixel only when it is applied. Throws ToolkitError for a value that is not finite.
int pixelsFromTwips(float twips);
float twipsFromPixels(int pixels);

// An operation of the window toolkit that failed; nothing in a handler catches it.
class ToolkitError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Device pixels: a twip is 1/1440 inch whatever the scale, so under high-DPI scaling a window's
// geometry is held in twips of its device pixels, exact where logical pixels would round.
int devicePixelsFromTwips(float twips, double devicePixelRatio);
float twipsFromDevicePixels(int pixels, double devicePixelRatio);

// Where a top-level window is on the screen, frame included, in device pixels: where the
// platform has it, not the widget's own rectangle, which may hold a place the platform refused.
QRect deviceFrameGeometry(const QWidget &window);

// The outer rectangle of a top-level window, frame and caption bar included, where the window
// really is. A frameless window's outer rectangle is its client area, before and after a window
// manager frames it.
struct OuterRect
{
    float left, top, width, height;
};
OuterRect outerRect(const QWidget &window);
float outerLeft(const QWidget &window);
float outerTop(const QWidget &window);
float outerWidth(const QWidget &window);
float outerHeight(const QWidget &window);
void setOuterLeft(QWidget &window, float twips);
void setOuterTop(QWidget &window, float twips);
void setOuterWidth(QWidget &window, float twips);
void setOuterHeight(QWidget &window, float twips);
// All four at once; a frameless window is moved and sized in one request, and only when it is not
// already there.
void setOuterRect(QWidget &window, const OuterRect &twips);

// The whole screen the window is on, in twips.
float screenWidth(const QWidget &window);
float screenHeight(const QWidget &window);

} // namespace toolkit
