#include "tests/support/Databases.h"
#include "tests/desk/DeskFixtures.h"
#include "desk/DeskProgram.h"

#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the windowed host; its main window is closed once the event loop runs.
int runWindow(const DeskOptions& options, QStringList& shown, bool* opened = nullptr, QStringList* details = nullptr)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  plat::setMessageHandler([&](const plat::MessageRequest& request) {
    shown << request.text;
    if (details)
      *details << request.detail;
    return int(plat::mbOk);
  });
  // Events are also handled while maintenance shows its progress: keep closing until exec ends.
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [opened] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
        if (opened)
          *opened = true;
        widget->close();
      }
  });
  closer.start();
  const int status = DeskProgram(options, settings).run();
  plat::setMessageHandler({});
  return status;
}

} // namespace

TEST(DeskWindow, what_stops_the_start_is_said_in_a_message_box_and_fails_the_exit)
{
  TestDatabase db(Backend::SQLite);
  QTemporaryDir folder;
  struct Case {
    DeskOptions options;
    QString message;
  };
  DeskOptions missingModule;
  missingModule.database = db.connectionString();
  missingModule.module = folder.filePath(QStringLiteral("libgone.so"));
  DeskOptions missingTenant;
  missingTenant.database = db.connectionString();
  missingTenant.module = builtModulePath();
  missingTenant.tenant = 7;
  DeskOptions badDatabase;
  badDatabase.database = QStringLiteral("sqlite:/proc/no-such-folder/x.db");
  badDatabase.module = builtModulePath();
  for (const Case& c : {Case{missingModule, QStringLiteral("libgone.so")}, Case{missingTenant, QStringLiteral("单位 7")},
                        Case{badDatabase, QStringLiteral("无法打开数据库")}}) {
    QStringList shown;
    bool opened = false;
    EXPECT_NE(runWindow(c.options, shown, &opened), 0);
    EXPECT_FALSE(opened);
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.first().contains(c.message)) << shown.first().toStdString();
  }
}

TEST(DeskWindow, the_window_still_opens_when_maintenance_fails_and_the_failure_is_shown)
{
  TestDatabase db(Backend::SQLite);
  db.createSysInc();
  db.exec(QStringLiteral("CREATE VIEW TEN_EXPERT AS SELECT Inc FROM SYS_INC"));
  DeskOptions options;
  options.database = db.connectionString();
  options.module = builtModulePath();
  QStringList shown;
  QStringList details;
  bool opened = false;
  EXPECT_EQ(runWindow(options, shown, &opened, &details), 0);
  EXPECT_TRUE(opened) << "the main window was shown";
  ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
  EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("数据库没有完成这次操作"))) << shown.at(0).toStdString();
  EXPECT_FALSE(shown.at(0).contains(QLatin1String("ten_expert"), Qt::CaseInsensitive)) << "the driver's words stay apart";
  EXPECT_TRUE(details.at(0).contains(QLatin1String("ten_expert"), Qt::CaseInsensitive)) << "the database's own message";
  EXPECT_TRUE(shown.at(1).contains(QStringLiteral("数据表维护未完成")));
}
