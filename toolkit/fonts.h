#pragma once

#include <QFont>
#include <QStringList>

namespace toolkit {

inline constexpr int kNormal = 400;
inline constexpr int kBold = 700;

// A font by face name, point size and weight, sized in pixels (points × 4/3) so that the
// layout does not depend on the display's logical DPI.
QFont layoutFont(const QString &face, qreal points, int weight = kNormal);

// The distance from one wrapped line to the next: one pixel size, the pitch of the faces the
// layout was designed for, whose lines are exactly as tall as the font is large. The faces
// that stand in for them have taller lines, and two would not fit in the title.
qreal linePitch(const QFont &font);

// Maps the layout's face names to faces this platform has. Call once, before any widget.
void registerFontSubstitutes();

// What the layout's faces resolve to that is not the intended face; empty when all is well.
QStringList fontProblems();

} // namespace toolkit
