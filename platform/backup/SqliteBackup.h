#pragma once

#include "platform/Export.h"

#include <QString>
#include <QStringList>

namespace plat {

// Copies of an SQLite register made with SQLite's online backup API, on the files by their
// paths, so a copy is sound while other connections write. Every refusal says why in Chinese
// and leaves the files it was given as they were.
class PLAT_API SqliteBackup final {
public:
  struct Outcome {
    bool ok = false;
    QString message; // what was done, or why not
  };

  // The register at source into a new file target, which is checked before it takes the name.
  static Outcome backup(const QString& source, const QString& target, const QStringList& tables);

  // A sound SQLite database holding these tables.
  static Outcome check(const QString& file, const QStringList& tables);

  // Checks the copy, keeps the register as it is now beside it (kept), then copies the copy into
  // the register, which takes an exclusive lock: refused while another program holds the file.
  static Outcome restore(const QString& copy, const QString& target, const QStringList& tables);

  // Where restore keeps the register: "experts.db" gives "experts-before-restore.db".
  static QString keptBeside(const QString& target);
};

} // namespace plat
