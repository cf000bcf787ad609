#pragma once

#include "extensions/ExpertImport.h"
#include "host/Userforms.h"
#include "platform/sheets/SheetData.h"

#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QTableWidget;

namespace plat {
class XlsxReader;
}

// Brings experts in from a workbook or CSV file: the file and sheet, the columns mapped by
// their headers, a preview of every row, then one transaction with a bar and a cancel.
class TExpertImport final : public TUserForm {
  Q_OBJECT
public:
  explicit TExpertImport(QObject* AOwner);
  ~TExpertImport() override;

  // What the buttons do, callable without a file dialog.
  bool OpenFile(const QString& path); // reads the file's first sheet; false with the reason shown
  bool ReadSheet(int sheet);
  void Preview();
  bool Import(); // true when the transaction committed
  bool SaveReport(const QString& path);
  static bool SaveTemplate(const QString& path);

  const ext::ImportPreview& previewed() const { return FPreview; }
  const std::optional<ext::ImportResult>& result() const { return FResult; }
  QString lastMessage() const;

private:
  void FormCreate();
  bool Progress(qint64 done, qint64 total);
  void ShowMapping();
  void MappingChanged();
  void ShowMessage(const QString& text);

  QLineEdit* FileEdit;
  QComboBox* SheetBox;
  QTableWidget* MappingGrid;
  QTableWidget* PreviewGrid;
  QRadioButton* SkipStored;
  QRadioButton* UpdateStored;
  QCheckBox* AcceptWarnings;
  QPushButton* ImportButton;
  QPushButton* CancelButton;
  QPushButton* ReportButton;
  QProgressBar* ProgressBar;
  QLabel* MessageLabel;

  QString FPath;
  std::unique_ptr<plat::XlsxReader> FBook; // kept for its other sheets
  plat::SheetContent FContent;
  ext::ImportMapping FMapping;
  ext::ImportPreview FPreview;
  std::optional<ext::ImportResult> FResult;
  bool FCancel = false;
  bool FBusy = false;
  bool FMayAudit = false;
  bool FMayUpdate = false;
};
