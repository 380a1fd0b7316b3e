#pragma once

#include <span>

// The program's icon as the build drew it (tools/writeicon writes the definitions): one 8-bit
// palette image a size, kept in the program as it is shown, so that nothing is drawn or
// decoded at start-up.
namespace toolkit::iconimages {

struct Image
{
    int size;                    // width and height in pixels
    const unsigned char *pixels; // size × size palette indices, row by row from the top
};

extern const unsigned int kPalette[256]; // 0xAARRGGBB
extern const std::span<const Image> kImages;

} // namespace toolkit::iconimages
