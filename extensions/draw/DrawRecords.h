#pragma once

#include "extensions/draw/DrawRecord.h"
#include "extensions/draw/DrawStore.h"
#include "host/Userforms.h"
#include "platform/sheets/SheetData.h"

#include <optional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTreeWidget;

namespace draw {

// The tenant's kept draws, newest first: found by date and project, each report opened again,
// the list or one record's experts taken out to a spreadsheet, and the chain of records checked,
// from its start or against a signed report.
class DrawRecords final : public TUserForm {
  Q_OBJECT
public:
  explicit DrawRecords(QObject* owner);

  void LoadRecords();
  // Each writes XLSX, or CSV for a name ending in ".csv"; false, after telling the user why,
  // when nothing was written.
  bool ExportRecords(const QString& path);
  bool ExportMembers(const QString& path);

private:
  void FormCreate();
  void BtnReportClick();
  void BtnCheckClick();
  void ExportClick(bool members);
  void ShowMembers();
  bool tablesPresent();
  bool writeSheet(const plat::SheetTable& table, const QString& path);
  plat::SheetTable recordsTable() const;
  plat::SheetTable membersTable() const;

  QLineEdit* ProjectFilter;
  QCheckBox* ByDate;
  QDateEdit* DateFrom;
  QDateEdit* DateTo;
  QTreeWidget* RecordList;
  QLineEdit* KnownSeq;
  QLineEdit* KnownHash;
  QTreeWidget* MemberList;
  // What the lists show, as read: an export takes its values from here, not from the texts.
  std::vector<DrawStore::Summary> FShown;
  QString FShownFilter;
  std::optional<DrawRecord> FRecord;
};

} // namespace draw
