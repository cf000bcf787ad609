#pragma once

#include <QFont>
#include <QString>

namespace bench {

// The font the program's forms lay out in, for the plain widgets of a floor: shaping and
// measuring the same texts costs differently in another font, and the fallback for Chinese
// characters differs with it.
inline QFont formFont()
{
  QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(12);
  return font;
}

} // namespace bench
