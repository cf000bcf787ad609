/*
 * Follows a module's menu from text lines to working menu items. The lines are collected through
 * the module's InvokeInterfaceV10 export with captions from the settings, parsed into menu, item
 * and export name, and built into a menu bar. One callback looks up each export and another is
 * told which form to open. The menu building test needs the built expert module on disk; the
 * loading tests use a missing and a broken library.
 */
#include "desk/window/MenuBuilder.h"

#include "desk/session/ModuleLoader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The bar's entry at index must have a menu; the pointer is used without a check.
QList<QAction*> menuActions(const QMenuBar& bar, int index)
{
  return bar.actions().at(index)->menu()->actions();
}

} // namespace

TEST(MenuLines, captions_holding_bars_and_equals_signs_are_split_where_the_module_meant)
{
  // The first line has three bars and two equals signs, so taken alone it could be split in
  // several places. The separator line can only be split before its dash, which settles the menu
  // as 专家|库 and leaves A=B|分类 as the item. The last equals sign starts the export name.
  const QStringList lines = {QStringLiteral("专家|库|A=B|分类=CategoryCodeForm"), QStringLiteral("专家|库|-"),
                             QStringLiteral("|查询=ExpertQueryForm"), QStringLiteral("|-"),
                             QStringLiteral("no menu line")};
  const std::vector<desk::MenuLine> parsed = desk::MenuBuilder::parse(lines);
  // Five lines go in and four come out: the last has neither a bar nor an equals sign and is
  // dropped.
  ASSERT_EQ(parsed.size(), 4U);
  EXPECT_EQ(parsed[0].menu, QStringLiteral("专家|库"));
  EXPECT_EQ(parsed[0].item, QStringLiteral("A=B|分类"));
  EXPECT_EQ(parsed[0].exportName, QStringLiteral("CategoryCodeForm"));
  EXPECT_FALSE(parsed[0].separator);
  EXPECT_TRUE(parsed[1].separator);
  EXPECT_EQ(parsed[1].menu, QStringLiteral("专家|库"));
  // An empty menu name is accepted and stays empty, for items and separators alike.
  EXPECT_EQ(parsed[2].menu, QString());
  EXPECT_EQ(parsed[2].item, QStringLiteral("查询"));
  EXPECT_TRUE(parsed[3].separator);
}

TEST(MenuBuilding, the_module_gets_one_menu_of_three_items_and_three_separators_captioned_by_the_settings)
{
  QTemporaryDir folder;
  QSettings settings(folder.filePath(QStringLiteral("desk.ini")), QSettings::IniFormat);
  settings.setValue(QStringLiteral("captions/Expert"), QStringLiteral("评标专家"));
  // A caption with a bar and an equals sign of its own, which has to come through collecting and
  // parsing unharmed. The captions are stored before collect() reads them.
  settings.setValue(QStringLiteral("captions/Quary"), QStringLiteral("查询|抽取=专家"));

  desk::ModuleLoader module(QStringLiteral(EXPERT_BUILD_BIN "/libexpertmodule.so"));
  desk::MenuBuilder builder(settings);
  const QStringList lines = builder.collect(module.function<TInvokeInterfaceV10>("InvokeInterfaceV10"));
  ASSERT_EQ(lines.size(), 6);

  QMenuBar bar;
  QStringList opened;
  // The first callback turns an export name into a function from the module, and the second
  // records the name that a triggered item passes on.
  desk::MenuBuilder::build(
      bar, desk::MenuBuilder::parse(lines),
      [&](const QString& name) { return module.function<TFormExport>(name.toUtf8().constData()); },
      [&](const QString& name, TFormExport) { opened << name; });

  ASSERT_EQ(bar.actions().size(), 1);
  EXPECT_EQ(bar.actions().first()->text(), QStringLiteral("评标专家"));
  const QList<QAction*> actions = menuActions(bar, 0);
  ASSERT_EQ(actions.size(), 6);
  const QStringList captions = {QStringLiteral("专业分类"), QStringLiteral("评标专家登记表"),
                                QStringLiteral("查询|抽取=专家")};
  const char* exports[] = {"CategoryCodeForm", "EvaluateExpertForm", "ExpertQueryForm"};
  for (int i = 0; i < 3; ++i) {
    // Items and separators alternate, so items are at 0, 2 and 4 and their separators at 1, 3 and
    // 5.
    QAction* item = actions.at(2 * i);
    EXPECT_FALSE(item->isSeparator());
    EXPECT_EQ(item->text(), captions.at(i));
    EXPECT_TRUE(actions.at(2 * i + 1)->isSeparator());
    // The module itself is asked whether it has the export. An item without one stays in the menu,
    // disabled, and its tool tip names what was not found.
    const bool exported = module.symbol(exports[i]) != nullptr;
    EXPECT_EQ(item->isEnabled(), exported) << exports[i];
    if (exported) {
      item->trigger();
      EXPECT_EQ(opened.last(), QLatin1String(exports[i]));
    } else {
      EXPECT_TRUE(item->toolTip().contains(QLatin1String(exports[i]))) << item->toolTip().toStdString();
    }
  }
  // Makes sure the loop triggered at least this item; with no exports at all, its checks would
  // pass without opening anything.
  EXPECT_TRUE(opened.contains(QStringLiteral("CategoryCodeForm")));
}

TEST(ModuleLoading, a_missing_or_broken_library_is_refused_with_its_name)
{
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("libnothing.so"));
  // The inner catch checks the message and throws again, because EXPECT_THROW needs the exception
  // to reach it.
  EXPECT_THROW(
      {
        try {
          desk::ModuleLoader loader(missing);
        } catch (const std::runtime_error& error) {
          EXPECT_TRUE(QString::fromUtf8(error.what()).contains(missing)) << error.what();
          throw;
        }
      },
      std::runtime_error);

  const QString broken = folder.filePath(QStringLiteral("libbroken.so"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a library");
  // Closed before loading, so that the text is on disk and the loader meets a file with the wrong
  // content, not an empty one.
  file.close();
  EXPECT_THROW(desk::ModuleLoader loader(broken), std::runtime_error);
}
