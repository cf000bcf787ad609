/*
 * Checks what the host session offers a module: rights, message texts, server time limits, images
 * and colours. Most tests write keys to an INI file in a temporary folder, build a session over it
 * and compare its answers with those keys or with the defaults. A value that cannot be read falls
 * back to its default and is reported as a problem. The colour test also binds real controls to an
 * SQLite table, because the colour depends on the state of each control.
 */
#include "desk/session/HostSession.h"

#include "desk/session/HostColors.h"
#include "desk/session/HostSettings.h"
#include "platform/controls/DataControls.h"
#include "platform/data/DataSet.h"
#include "platform/forms/ImageList.h"
#include "platform/grid/DBGrid.h"
#include "tests/desk/DeskFixtures.h"
#include "tests/support/Databases.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

TEST(HostRights, the_local_database_grants_the_four_rights_a_shared_one_only_what_is_set)
{
  QTemporaryDir folder;
  // An explicit file in the temporary folder keeps the settings of whoever runs the tests out of
  // the result.
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  const desk::HostSession local(settings, QStringLiteral("sqlite:x.db"), QStringLiteral("SQLITE"), 1);
  const desk::HostSession shared(settings, QStringLiteral("postgresql://u@h/db"),
                                 QStringLiteral("POSTGRESQL"), 1);
  // With no rights stored, the database kind alone decides: SQLITE grants these four and
  // POSTGRESQL refuses them.
  for (const char* key : {"Edit", "Update", "Delete", "Auditing"}) {
    EXPECT_TRUE(local.checkRight(QLatin1String(key))) << key;
    EXPECT_FALSE(shared.checkRight(QLatin1String(key))) << key;
  }
  // The local default covers the four names only; any other right is refused there too.
  EXPECT_FALSE(local.checkRight(QStringLiteral("Anything")));

  // Stored after both sessions were built and still honoured below, so a session must not freeze
  // its rights on construction. A stored value overrides the default in both directions.
  settings.setValue(QStringLiteral("rights/Delete"), false);
  settings.setValue(QStringLiteral("rights/Auditing"), true);
  EXPECT_FALSE(local.checkRight(QStringLiteral("Delete")));
  EXPECT_TRUE(shared.checkRight(QStringLiteral("Auditing")));
  EXPECT_FALSE(shared.checkRight(QStringLiteral("Edit")));
}

TEST(HostTexts, a_message_comes_from_the_settings_else_from_the_modules_default)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  const desk::HostSession session(settings, QStringLiteral("sqlite:x.db"), QStringLiteral("SQLITE"), 3);
  // The key is the group messages followed by the name the module asks with. Msg.NoDelete is not
  // stored, so the caller's own text comes back for it.
  settings.setValue(QStringLiteral("messages/Msg.Title"), QStringLiteral("提示"));
  EXPECT_EQ(session.messageText(QStringLiteral("Msg.Title"), QStringLiteral("信息")), QStringLiteral("提示"));
  EXPECT_EQ(session.messageText(QStringLiteral("Msg.NoDelete"), QStringLiteral("记录已被引用，无法删除!")),
            QStringLiteral("记录已被引用，无法删除!"));
  EXPECT_EQ(session.inc(), 3);
}

TEST(HostSettings, the_server_time_limits_come_from_the_settings_and_a_bad_one_keeps_its_default)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  QStringList problems;
  // Read from empty settings first, so these are the built-in limits and no problem may be listed.
  const plat::ServerLimits defaults = desk::hostsettings::serverLimits(settings, &problems);
  EXPECT_EQ(defaults.connectSeconds, 10);
  EXPECT_EQ(defaults.lockMilliseconds, 5000);
  EXPECT_EQ(defaults.statementMilliseconds, 60000);
  EXPECT_GT(defaults.keepaliveSeconds, 0);
  EXPECT_TRUE(problems.isEmpty());

  settings.setValue(QStringLiteral("server/connectTimeout"), 3);
  // Text where a number is needed. Only this limit goes back to its default, 5000; the 3 and the
  // 1500 stored beside it stay in force.
  settings.setValue(QStringLiteral("server/lockTimeout"), QStringLiteral("soon"));
  settings.setValue(QStringLiteral("server/statementTimeout"), 1500);
  const plat::ServerLimits set = desk::hostsettings::serverLimits(settings, &problems);
  EXPECT_EQ(set.connectSeconds, 3);
  EXPECT_EQ(set.lockMilliseconds, 5000);
  EXPECT_EQ(set.statementMilliseconds, 1500);
  // The list was empty before, so exactly one entry is expected. It names the key, the value found
  // and the value used instead.
  EXPECT_EQ(problems, QStringList{QStringLiteral("设置 server/lockTimeout 的值 \"soon\" 无效, 改用 5000")});
}

TEST(HostImages, the_open_folder_follows_the_folder_and_every_name_the_module_asks_for_is_there)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  const desk::HostSession session(settings, QStringLiteral("sqlite:x.db"), QStringLiteral("SQLITE"), 1);
  const plat::ImageList& images = *session.images();
  const int folderIndex = images.indexOf(QStringLiteral("Folder"));
  ASSERT_GE(folderIndex, 0);
  // The open folder has to sit directly after Folder, as it is reached by adding one to the index.
  // Inserting an image between the two would break this.
  EXPECT_FALSE(images.icon(folderIndex + 1).isNull());
  // Different cache keys show that the two positions do not share one icon; the drawings
  // themselves are not compared.
  EXPECT_NE(images.icon(folderIndex + 1).cacheKey(), images.icon(folderIndex).cacheKey());
  for (const char* name : {"Item", "State", "Inc", "Logon"}) {
    EXPECT_GE(images.indexOf(QLatin1String(name)), 0) << name;
    EXPECT_FALSE(images.icon(images.indexOf(QLatin1String(name))).isNull()) << name;
  }
}

TEST(HostColors, data_controls_are_coloured_by_state_and_grids_get_the_grid_background)
{
  const desk::HostColors colors(QApplication::palette());
  // Held only to being clearly red, with red above 200 and green below it, so the exact shade can
  // change.
  const QColor error = colors.color(ucErrorBack);
  EXPECT_GT(error.red(), 200);
  EXPECT_LT(error.green(), error.red());
  EXPECT_NE(colors.color(ucEnableBack), colors.color(ucReadonlyBack));

  TestDatabase db(Backend::SQLite);
  createModuleTables(db);
  plat::Table table;
  table.setConnectionString(db.connectionString());
  table.setTableName(QStringLiteral("TEN_CATEGORY"));
  table.open();
  plat::DataSource source;
  source.setDataSet(&table);

  // Declared after the table and the source, so the panel and the controls it owns are destroyed
  // before the data they are bound to.
  QWidget panel;
  // Makes an edit bound to one column. The panel is its Qt parent and deletes it.
  auto bound = [&](const char* field) {
    auto* edit = new plat::DBEdit(&panel);
    edit->setDataSource(&source);
    edit->setDataField(QLatin1String(field));
    return edit;
  };
  auto* editable = bound("Name");
  auto* readOnly = bound("Item");
  readOnly->setControlReadOnly(true);
  auto* disabled = bound("Parent");
  disabled->setEnabled(false);
  auto* grid = new plat::DBGrid(&panel);
  // An error colour left from earlier is replaced by the colour of the state.
  QPalette red = editable->palette();
  // Puts the error colour on the editable control, so the later check fails if the update leaves a
  // control's existing colour alone.
  red.setColor(QPalette::Base, error);
  editable->setPalette(red);

  // A precondition: were this control read-only for its data, the enabled colour would be the
  // wrong one to expect.
  ASSERT_FALSE(editable->dataReadOnly());
  // Called once with the parent; the edits and the grid below it are all reached from there.
  colors.updateColors(&panel);
  EXPECT_EQ(editable->palette().color(QPalette::Base), colors.color(ucEnableBack));
  EXPECT_EQ(readOnly->palette().color(QPalette::Base), colors.color(ucReadonlyBack));
  // Qt paints a disabled widget from the Disabled group of its palette, so the colour is looked up
  // in that group.
  EXPECT_EQ(disabled->palette().color(QPalette::Disabled, QPalette::Base), colors.color(ucDisableBack));
  EXPECT_EQ(grid->palette().color(QPalette::Base), colors.color(ucGridBack));
}

TEST(HostSettingValues, colours_and_rights_are_read_back_and_a_bad_value_is_named_and_left_for_the_default)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  // One good and one bad value for each kind. "#12" has too few digits for a colour, and "perhaps"
  // is neither true nor false, while the text "0" must read as false.
  settings.setValue(QStringLiteral("colors/ucErrorBack"), QStringLiteral("#123456"));
  settings.setValue(QStringLiteral("colors/ucGridBack"), QStringLiteral("#12"));
  settings.setValue(QStringLiteral("rights/Edit"), QStringLiteral("0"));
  settings.setValue(QStringLiteral("rights/Delete"), QStringLiteral("perhaps"));
  const desk::HostSession session(settings, QStringLiteral("sqlite:x.db"), QStringLiteral("SQLITE"), 1);
  EXPECT_EQ(session.colors().color(ucErrorBack), QColor(0x12, 0x34, 0x56));
  // The expected default is worked out from the same application palette, not written as a fixed
  // colour.
  EXPECT_EQ(session.colors().color(ucGridBack), desk::HostColors(QApplication::palette()).color(ucGridBack));
  EXPECT_FALSE(session.checkRight(QStringLiteral("Edit")));
  EXPECT_TRUE(session.checkRight(QStringLiteral("Delete"))) << "the local database's default";
  // The lists are compared in order, so the colour problem has to come before the rights problem.
  EXPECT_EQ(session.settingProblems(),
            (QStringList{QStringLiteral("设置 colors/ucGridBack 的值 \"#12\" 无效, 改用 %1")
                             .arg(desk::HostColors(QApplication::palette()).color(ucGridBack).name()),
                         QStringLiteral("设置 rights/Delete 的值 \"perhaps\" 无效, 改用 true")}));

  // The same file read for a shared database: the bad value now falls back to false, and the
  // reported replacement changes with it.
  const desk::HostSession shared(settings, QStringLiteral("postgresql://u@h/db"),
                                 QStringLiteral("POSTGRESQL"), 1);
  EXPECT_FALSE(shared.checkRight(QStringLiteral("Delete"))) << "a shared register's default";
  EXPECT_TRUE(shared.settingProblems().last().endsWith(QStringLiteral("改用 false")));
}
