#pragma once

#include <QFont>
#include <QStringList>

namespace toolkit {

inline constexpr int kNormal = 400;
inline constexpr int kBold = 700;

// A font by face name, point size and weight, sized in pixels (points × 4/3) so that the
// layout does not depend on the display's logical DPI.
QFont layoutFont(const QString &face, qreal points, int weight = kNormal);

// Maps the layout's face names to faces this platform has. Call once, before any widget.
void registerFontSubstitutes();

// What the layout's faces resolve to that is not the intended face; empty when all is well.
QStringList fontProblems();

} // namespace toolkit
