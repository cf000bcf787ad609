#pragma once

#include "Userforms.h"

#include <QColor>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

class QMdiArea;

namespace plat {
class ImageList;
}

// One host-service call as the test host received it.
struct ServiceCall {
  QString service;   // "OnSetToolState", "OnOpenDataSet", ...
  QObject* sender = nullptr;
  QVariantList args; // the other arguments, in order (commands and colours as int)
};

// An MDI main window that fills the services of every new module form, records each call and
// answers as the test chose. Datasets are connected to connectionString.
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
  QString databaseKind;            // defaults to the connection's kind
  int inc = 1;
  QMap<QString, bool> rights;      // missing keys are granted
  QMap<QString, QString> messages; // missing keys answer with the module's default
  QMap<int, QString> toolCaptions;
  QMap<int, QColor> colors;        // missing roles get a colour of their own per role
  QMap<int, QString> typeNames;    // missing codes answer as the reference host
  bool failNextOpen = false;       // the next OnOpenDataSet fails as a refused statement would
  std::unique_ptr<plat::ImageList> images; // Folder, open folder, Item, State, Inc, Logon

  // What was received
  std::vector<ServiceCall> calls;
  std::vector<ServiceCall> callsOf(const QString& service) const;
  void clearCalls() { calls.clear(); }
  QStringList openErrors; // messages OnOpenDataSet would have shown

  // Tool states as the form last set them, by sender and command.
  bool toolState(QObject* sender, TUserToolBar command) const;
  bool hasToolState(QObject* sender, TUserToolBar command) const;

private:
  QMdiArea* mdi_;
  QMap<QPair<QObject*, int>, bool> toolStates_;
};
