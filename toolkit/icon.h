#pragma once

#include <QIcon>
#include <QImage>

namespace toolkit {

// 48 × 48, 8-bit palette, no transparency: red 澄岭 over 招聘 on yellow.
QImage iconImage();
QIcon applicationIcon();

} // namespace toolkit
