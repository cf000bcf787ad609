#pragma once

#include "host/Userforms.h"

#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QMdiArea;

namespace plat {
class ImageList;
}

// One host-service call as the test host received it. The first object argument of a service
// is its sender (the form, the control, the button, the dataset or the grid); OnOpenDataSet records
// the lines of a query's statement as its args (a table's name for a table dataset), and
// OnGetMessageText records the form as its first arg.
struct ServiceCall {
  QString service; // "OnSetToolState", "OnOpenDataSet", ...
  QObject* sender = nullptr;
  QVariantList args; // the other arguments, in order (commands and colours as int)
};

// An MDI main window that fills the services of every new module form, records each call and
// answers as the test chose. Datasets are connected to connectionString. While it lives it is the
// application's main window; destroying it restores the main window it replaced. The forms it
// filled must be freed before it.
class TestHost final : public QMainWindow {
  Q_OBJECT
public:
  explicit TestHost(QString connectionString = {});
  ~TestHost() override;

  QMdiArea* mdiArea() const { return mdi_; }

  // Fills a form's services and connects the datasets it owns, as the creation handler does.
  void fillServices(TUserForm* form);

  // Answers the test may change.
  QString connectionString;
  QString databaseKind; // defaults to the connection's kind
  int inc = 1;
  QMap<QString, bool> rights;      // missing keys are granted
  QMap<QString, QString> messages; // missing keys answer with the module's default
  QMap<int, QString> toolCaptions;
  QMap<int, QColor> colors;                // missing roles get a colour of their own per role
  QMap<int, QString> typeNames;            // missing codes answer as the reference host
  bool failNextOpen = false;               // the next OnOpenDataSet fails as a refused statement would
  std::unique_ptr<plat::ImageList> images; // Folder, open folder, Item, State, Inc, Logon
  // When set, OnPrintGrid and OnPrintDocument write this PDF on A4, as the host's print to PDF
  // does; printRefusal holds what the host would have told the user.
  QString printFile;
  QString printRefusal;

  // What was received
  std::vector<ServiceCall> calls;
  std::vector<ServiceCall> callsOf(const QString& service) const;
  void clearCalls() { calls.clear(); }
  QStringList openErrors; // messages OnOpenDataSet would have shown

  // Tool states as the form last set them, by sender and command.
  bool toolState(QObject* sender, TUserToolBar command) const;
  bool hasToolState(QObject* sender, TUserToolBar command) const;

  // "SQLITE" or "POSTGRESQL", from connectionString.
  QString connectionKind() const;

private:
  void record(const QString& service, QObject* sender = nullptr, QVariantList args = {});
  void print(const plat::PrintDocument& document, bool preview);

  QMdiArea* mdi_;
  QMap<QPair<QObject*, int>, bool> toolStates_;
  QPointer<QWidget> previousWindow_;
  QPointer<QMdiArea> previousMdi_;
  std::function<void(QObject*)> previousHandler_;
};
