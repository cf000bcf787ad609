#pragma once

#include "host/Export.h"
#include "platform/forms/Form.h"

#include <QColor>
#include <QString>

#include <functional>

class QAbstractButton;
class QThread;

namespace plat {
class DataSet;
class DBGrid;
class Field;
class ImageList;
class PrintDocument;
} // namespace plat

// The host's toolbar commands, in the order of the form's command operations.
enum TUserToolBar : int {
  tbOpen,
  tbSave,
  tbErase,
  tbRefresh,
  tbAppend,
  tbInsert,
  tbCancel,
  tbDelete,
  tbPrinter,
  tbPreview,
  tbFont,
  tbUserButton
};

// The host's colour roles.
enum TUserColor : int {
  ucEnableFore,
  ucEnableBack,
  ucReadonlyFore,
  ucReadonlyBack,
  ucDisableFore,
  ucDisableBack,
  ucErrorFore,
  ucErrorBack,
  ucTotalFore,
  ucTotalBack,
  ucGridBack
};

using TThreadProcedure = void (*)(QThread* AThread, void* APointer);

// The base of every module window. The host fills the services in the creation hook; the
// block's order is part of the interface.
class USERFORMS_API TUserForm : public plat::Form {
  Q_OBJECT
public:
  explicit TUserForm(QObject* AOwner);   // with the default layout
  TUserForm(QObject* AOwner, int Dummy); // without a layout
  ~TUserForm() override;

  // Host services, in block order.
  std::function<QColor(TUserColor color)> OnGetUserColor;
  std::function<plat::ImageList*()> OnGetImageList;
  std::function<int(const QString& name)> OnGetImageIndex;
  std::function<void(QAbstractButton* button)> OnAddUserButton;
  std::function<void(QObject* sender, TUserToolBar command, bool enabled)> OnSetToolState;
  std::function<void(QObject* sender, int value)> OnProgress;
  std::function<void(QWidget* control)> OnUpdateColors;
  std::function<int()> OnGetInc;
  std::function<bool(QObject* form, const QString& key, const QString& caption)> OnCheckRight;
  std::function<QString(TUserToolBar command)> OnGetToolCaption;
  std::function<QString(QObject* sender, QObject* form, const QString& key, const QString& text)>
      OnGetMessageText;
  std::function<QString()> OnGetConnectionString;
  std::function<QString()> OnGetDatabaseKind;
  std::function<bool(const QString& table)> OnTableExists;
  std::function<bool(plat::DataSet* dataSet)> OnOpenDataSet;
  std::function<QString(int fieldType)> OnGetTypeName;
  std::function<bool(const plat::Field& field)> OnFieldAsBoolean;
  std::function<void(plat::DataSet* dataSet, const QString& field, const QString& fileName)>
      OnLoadBlobFromFile;
  std::function<bool(plat::DataSet* dataSet, const QString& field, const QString& fileName)> OnSaveBlobToFile;
  std::function<void(plat::DBGrid* grid, const QString& title, const QString& subtitle, bool preview)>
      OnPrintGrid;
  // Prints a report the form laid out itself (its sheet), or previews it.
  std::function<void(const plat::PrintDocument& document, bool preview)> OnPrintDocument;

  // The creation hook: the host's hook first, then the form's own OnCreate.
  void doCreate() override;

  // Command operations, called by the host for its toolbar commands; nothing in the base.
  virtual void OpenClick();
  virtual void SaveClick();
  virtual void EraseClick();
  virtual void RefreshClick();
  virtual void AppendClick();
  virtual void InsertClick();
  virtual void CancelClick();
  virtual void DeleteClick();
  virtual void PrinterClick();
  virtual void PreviewClick();
  virtual void FontClick();

  virtual int Version();

  // Calls the command operation of the given position (tbUserButton has none).
  void runCommand(TUserToolBar command);
};
