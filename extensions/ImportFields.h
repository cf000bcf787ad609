#pragma once

#include "platform/sheets/SheetData.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace ext {

// What a column of an imported sheet fills: a column of TEN_EXPERT, or the specialties.
enum class ImportField {
  None,
  Name,
  Ident,
  Sex,
  Birthday,
  Organise,
  Property,
  School,
  JobTitle,
  JobList,
  Address,
  CallOn,
  EnterFor,
  Opinion,
  AskDate,
  Resume,
  Achievement,
  Applied,
  Audited
};

enum class ImportKind { Text, Memo, Sex, Date, Flag, Categories };

struct ImportFieldInfo {
  ImportField field;
  const char* column; // in TEN_EXPERT; empty for the specialties
  const char* title;  // the header a template carries
  ImportKind kind;
  int length;             // of a text column
  const char* aliases[4]; // other headers that mean it, an export's among them
};

const std::vector<ImportFieldInfo>& importFields(); // in the sheet's order
const ImportFieldInfo& importField(ImportField field);

// Which field each column of the sheet fills, and the row the headers are on.
struct ImportMapping {
  int headerRow = -1; // index into the rows; the data follows it
  std::vector<ImportField> columns;
  int columnOf(ImportField field) const; // -1 when no column fills it
};

// The header row is the first of the first rows that names both the name and the identity
// number (titles and subtitles may stand above it); headers are matched ignoring blanks.
ImportMapping mapHeaders(const plat::SheetContent& content);
QStringList headersOf(const plat::SheetContent& content, const ImportMapping& mapping);

// A cell read for its field; nullopt when it cannot be read so.
std::optional<QString> textOf(const QVariant& cell);
std::optional<QDate> dateOf(const QVariant& cell);
std::optional<int> sexOf(const QVariant& cell);
std::optional<bool> flagOf(const QVariant& cell);
QStringList categoryNamesOf(const QVariant& cell); // split at "、" and ";"

// The check character an 18-character number should end with.
QChar identCheckCharacter(const QString& ident);

// The template a user fills: the headers and one example row.
plat::SheetTable importTemplate();

} // namespace ext
