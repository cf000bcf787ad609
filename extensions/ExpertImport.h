#pragma once

#include "extensions/ImportFields.h"
#include "platform/sheets/SheetData.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace ext {

enum class RowStatus { New, Same, Changes, Refused };

struct FieldChange {
  ImportField field;
  QVariant stored;
  QVariant given;
};

// A field's value as a preview keeps it, in 16 bytes: a preview holds every row of the file, and a
// text the sheet holds is referred to, not copied.
struct FieldValue {
  enum class Kind : quint8 { SheetText, Text, Number, Date };
  ImportField field;
  Kind kind;
  union {
    quint32 text; // SheetText: into the sheet's texts; Text: into the preview's
    int number;
    qint64 day; // Date: its Julian day
  };
};

// One data row of the sheet, checked against the file and the register.
struct PreviewRow {
  int number = 0; // in the file
  RowStatus status = RowStatus::New;
  QStringList reasons;  // why it is refused
  QStringList warnings; // what the user accepts or skips it for
  QString ident;
  QString name;
  std::vector<FieldValue> values;   // the fields the sheet gives, read for them, in field order
  std::vector<FieldChange> changes; // of a stored expert, field by field
  QStringList applied;              // category Ids
  QStringList audited;
  QStringList newCategories;    // of a stored expert, those he does not hold yet: (Id, audited)
  QStringList newAudited;       // ...those of them to be audited
  QStringList raisedCategories; // ...those he holds as applied and the sheet gives as audited
};

struct ImportPreview {
  std::vector<PreviewRow> rows;
  std::shared_ptr<const plat::SheetValues> sheet; // what the rows' values refer to
  std::vector<QString> texts;                     // ...and the texts read otherwise than the sheet has them

  QVariant value(const PreviewRow& row, ImportField field) const; // null when the sheet gives none
  QVariant valueOf(const FieldValue& value) const;
  int count(RowStatus status) const;
  int warned() const;
};

struct ImportOptions {
  bool updateStored = false;  // stored experts: update the fields given, or skip them
  bool acceptWarnings = true; // rows with a warning: import, or skip
};

struct ImportResult {
  int inserted = 0;
  int updated = 0;
  int same = 0;
  int skipped = 0; // stored experts not updated, and rows with a warning not accepted
  int refused = 0;
  std::vector<PreviewRow> refusedRows;
  plat::SheetTable report() const; // counts by status, then the refused rows with reasons
};

// Called with the rows written and the rows to write; false cancels and rolls back.
using ImportProgress = std::function<bool(int done, int total)>;

// An import of experts from a read sheet into one tenant's register: a preview that changes
// nothing, then one transaction that writes every accepted row or none.
class ExpertImport final {
public:
  ExpertImport(QString connectionString, int inc);

  // Throws plat::DatabaseError when the register cannot be read.
  // Audited specialties are taken as such only when the user holds the right "Auditing";
  // otherwise as applied, with a warning.
  ImportPreview preview(const plat::SheetContent& content, const ImportMapping& mapping, bool mayAudit) const;
  // Throws plat::DatabaseError when the database refuses, plat::SheetError when cancelled;
  // either way nothing is written.
  ImportResult write(const ImportPreview& preview, const ImportOptions& options,
                     const ImportProgress& progress = {}) const;

private:
  QString connectionString_;
  int inc_;
};

} // namespace ext
