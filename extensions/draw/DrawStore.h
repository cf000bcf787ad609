#pragma once

#include "extensions/draw/DrawRecord.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace draw {

// The sealed draws of one tenant: written whole or not at all, each chained to the one before it
// by its hash, and never changed by the program.
class DrawStore final {
public:
  DrawStore(QString connectionString, int inc);

  // Writes the record in one transaction. The chain's head is read under a lock, so two users
  // drawing at once each get the next place. Fills inc, seq, time, the users, prevHash and hash
  // only when the database accepted everything; throws DatabaseError otherwise.
  void write(DrawRecord& record) const;

  // One line of the records window.
  struct Summary {
    int seq = 0;
    QDateTime time;
    QString project;
    QString osUser;
    QString dbUser;
    QString categoryName;
    int panelSize = 0;
  };
  // Newest first; an empty text or date leaves that filter off. The project text is found
  // anywhere in the name or number, taken literally.
  std::vector<Summary> list(const QString& projectText = {}, std::optional<QDate> from = {},
                            std::optional<QDate> to = {}) const;
  std::optional<DrawRecord> read(int seq) const; // throws DatabaseError

  // What a report shows to prove later that nothing after it is missing.
  struct Known {
    int seq = 0;
    QString hash;
  };
  struct ChainResult {
    bool ok = true;
    int checked = 0;
    int firstBad = 0; // the first record that does not match; 0 when every one does
    QString text;     // what the user reads
  };
  // Walks the whole chain from the first record; with a known record, that record must still be
  // there with that hash.
  ChainResult check(std::optional<Known> known = {}) const; // throws DatabaseError

private:
  std::vector<DrawRecord> readAll(std::optional<int> seq) const;
  QString connectionString_;
  int inc_;
};

} // namespace draw
