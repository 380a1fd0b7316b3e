#pragma once

#include <QIcon>

namespace toolkit {

// The program's icon in every size the build drew for the window: red 澄岭 over 招聘 on
// yellow, two colours, no transparency.
QIcon applicationIcon();

} // namespace toolkit
