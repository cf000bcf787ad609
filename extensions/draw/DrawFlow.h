#pragma once

#include <QString>

class TUserForm;

namespace draw {

struct DrawRecord;

// A kept draw from its opener: the project step, the conflicts confirmed, then the draw dialog
// with them applied. Nothing is written unless the panel is accepted.
class DrawFlow final {
public:
  // The record written, seq 0 when the user called the draw off at any step.
  static DrawRecord run(TUserForm* opener, const QString& categoryId);
};

} // namespace draw
