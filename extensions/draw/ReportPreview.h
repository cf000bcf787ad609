#pragma once

#include "extensions/draw/DrawReport.h"
#include "platform/forms/Form.h"

#include <functional>

namespace draw {

// A draw's report on screen, to print or to save as PDF.
class ReportPreview final : public plat::Form {
  Q_OBJECT
public:
  ReportPreview(QObject* owner, DrawReport report);

  // Where "保存为 PDF" writes: the user chooses, or a test answers; empty calls it off.
  using FileChooser = std::function<QString(QWidget* owner, const QString& suggested)>;
  static void setFileChooser(FileChooser chooser); // empty restores the file dialog

  static void show(QObject* owner, const DrawRecord& record);

private:
  void BtnPrintClick();
  void BtnPdfClick();
  DrawReport report_;
};

} // namespace draw
