#pragma once

#include "host/Userforms.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTreeWidget;

namespace draw {

// The tenant's kept draws, newest first: found by date and project, each report opened again,
// and the chain of records checked, from its start or against a signed report.
class DrawRecords final : public TUserForm {
  Q_OBJECT
public:
  explicit DrawRecords(QObject* owner);

  void LoadRecords();

private:
  void FormCreate();
  void BtnReportClick();
  void BtnCheckClick();
  bool tablesPresent();

  QLineEdit* ProjectFilter;
  QCheckBox* ByDate;
  QDateEdit* DateFrom;
  QDateEdit* DateTo;
  QTreeWidget* RecordList;
  QLineEdit* KnownSeq;
  QLineEdit* KnownHash;
};

} // namespace draw
