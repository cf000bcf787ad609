#pragma once

#include "platform/Export.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace plat {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum MessageButtons : int { mbOk = 1, mbCancel = 2, mbYes = 4, mbNo = 8, mbSave = 16, mbDiscard = 32 };

struct PLAT_API MessageRequest {
  QWidget* owner = nullptr; // null: no owner window
  QString text;
  QString title;
  int buttons = mbOk;
  MessageIcon icon = MessageIcon::None;
  QString detail;        // shown apart from the text, as the box's details (a driver's own words)
  int defaultButton = 0; // the button Enter presses; 0 leaves it to Qt
};

// Shows a message box and returns the button pressed (one of MessageButtons).
PLAT_API int messageBox(const MessageRequest& request);

// Tests replace the message box: the handler sees each request and returns the button.
using MessageHandler = std::function<int(const MessageRequest& request)>;
PLAT_API void setMessageHandler(MessageHandler handler); // empty restores the real box

// The standard question before unsaved work is closed or replaced: save, discard or stay.
// Returns mbSave, mbDiscard or mbCancel.
PLAT_API int askSaveChanges(QWidget* owner, const QString& title);

// Qt's file dialog for a picture to open, in Chinese with its columns wide enough for what they
// show; the filter in Qt's form.
PLAT_API std::unique_ptr<QFileDialog> pictureFileDialog(QWidget* owner, const QString& filter);

// A picture-file open dialog. The filter has the classic form "Text|*.a;*.b|Text|*.c".
class PLAT_API OpenPictureDialog final : public QObject {
  Q_OBJECT
public:
  explicit OpenPictureDialog(QObject* parent = nullptr);

  QString filter() const { return filter_; }
  void setFilter(const QString& filter) { filter_ = filter; }
  QString fileName() const { return fileName_; }

  bool execute(); // true when the user chose a file

  // Tests answer the dialog: the handler gets the dialog and returns the chosen file, or an
  // empty text for Cancel.
  using Handler = std::function<QString(const OpenPictureDialog& dialog)>;
  static void setHandler(Handler handler); // empty restores the real dialog

  // The filter in Qt's form ("Text (*.a *.b);;Text (*.c)").
  QString qtFilter() const;

private:
  QString filter_;
  QString fileName_;
};

} // namespace plat
