#pragma once

#include "extensions/draw/DrawReport.h"
#include "platform/forms/Form.h"

#include <functional>

class TUserForm;

namespace draw {

// A kept draw's report at hand: previewed and printed through the host's print service, or saved
// as PDF to hand over or archive.
class ReportPreview final : public plat::Form {
  Q_OBJECT
public:
  ReportPreview(TUserForm* owner, DrawReport report);

  // Where "保存为 PDF" writes: the user chooses, or a test answers; empty calls it off.
  using FileChooser = std::function<QString(QWidget* owner, const QString& suggested)>;
  static void setFileChooser(FileChooser chooser); // empty restores the file dialog

  static void show(TUserForm* owner, const DrawRecord& record);

private:
  void BtnPreviewClick();
  void BtnPrintClick();
  void BtnPdfClick();
  TUserForm* host_;
  DrawReport report_;
};

} // namespace draw
