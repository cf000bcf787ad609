#include "host/ModuleExports.h"
#include "host/Userforms.h"
#include "platform/pictures/Pictures.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string binPath(const char* file)
{
  return std::string(EXPERT_BUILD_BIN) + "/" + file;
}

// A plug-in loaded for one test: each load starts with the extensions off.
class Plugin final {
public:
  explicit Plugin(const char* file) : handle_(dlopen(binPath(file).c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Plugin()
  {
    if (!handle_)
      return;
    dlclose(handle_);
    // This executable carries the module's code too: give back what the plug-in's end removed.
    plat::PictureRegistry::instance().add(QStringLiteral("jpeg"), plat::decodeJpeg);
    plat::PictureRegistry::instance().add(QStringLiteral("jpg"), plat::decodeJpeg);
  }
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  template <class Fn> Fn get(const char* name) const { return reinterpret_cast<Fn>(dlsym(handle_, name)); }

private:
  void* handle_;
};

struct Texts {
  std::vector<std::string> lines;
  std::vector<std::string> keys;
};

void addLine(void* data, const char* text)
{
  static_cast<Texts*>(data)->lines.emplace_back(text);
}

char* defaultCaption(void* data, const char* key, const char* defaultText)
{
  static_cast<Texts*>(data)->keys.emplace_back(key);
  return strdup(defaultText);
}

Texts menuOf(TInvokeInterfaceV10 invoke)
{
  Texts texts;
  invoke(addLine, &texts, defaultCaption, &texts);
  return texts;
}

Texts namesOf(TModuleTableList list)
{
  Texts texts;
  list(addLine, &texts);
  return texts;
}

const std::vector<std::string> partMenu = {
    "专家库|专业分类=CategoryCodeForm",         "专家库|-",
    "专家库|评标专家登记表=EvaluateExpertForm", "专家库|-",
    "专家库|专家查询与抽取=ExpertQueryForm",    "专家库|-",
};
const std::vector<std::string> partTables = {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND", "TEN_DOCUMENT"};

} // namespace

TEST(ExtensionLibrary,
     the_plugin_exports_the_fourteen_symbols_of_old_the_six_new_ones_and_its_extension_windows_only)
{
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                  QString::fromStdString(binPath("libexpertmodule.so"))});
  ASSERT_TRUE(nm.waitForFinished(30000));
  ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
  QStringList symbols;
  for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    symbols << line.section(' ', -1);
  symbols.sort();
  QStringList expected = {
      "InvokeInterfaceV10", "ModuleTableList",    "TableMaintenance",     "CategoryCodeForm",
      "EvaluateExpertForm", "ExpertQueryForm",    "_CategoryCode",        "_ExpertEdit",
      "_ExpertOpen",        "_ExpertQuery",       "_SelectAttend",        "_SelectCategory",
      "_TenExpert",         "_UserForm",          "ModuleIndexList",      "UseExtensions",
      "ExtensionInterface", "ExtensionTableList", "ExtensionMaintenance", "DrawRecordsForm",
      "CheckDraws",         "StatisticsForm",
  };
  expected.sort();
  EXPECT_EQ(symbols, expected);
}

TEST(ExtensionLibrary,
     a_host_of_the_first_exports_alone_sees_the_module_as_it_was_whatever_extensions_it_holds)
{
  for (const char* file : {"libexpertmodule.so", "libexperttestmodule.so"}) {
    Plugin plugin(file);
    ASSERT_TRUE(plugin.loaded()) << dlerror();
    EXPECT_EQ(menuOf(plugin.get<TInvokeInterfaceV10>("InvokeInterfaceV10")).lines, partMenu) << file;
    EXPECT_EQ(namesOf(plugin.get<TModuleTableList>("ModuleTableList")).lines, partTables) << file;
    // Unswitched, the extension exports offer nothing and ask nothing.
    const Texts extensionMenu = menuOf(plugin.get<TExtensionInterface>("ExtensionInterface"));
    EXPECT_TRUE(extensionMenu.lines.empty()) << file;
    EXPECT_TRUE(extensionMenu.keys.empty()) << file;
    EXPECT_TRUE(namesOf(plugin.get<TExtensionTableList>("ExtensionTableList")).lines.empty()) << file;
  }
  Plugin test("libexperttestmodule.so");
  const auto noteForm = test.get<TFormExport>("TestNoteForm");
  ASSERT_NE(noteForm, nullptr);
  EXPECT_EQ(noteForm(nullptr), nullptr) << "an extension window opens only once switched on";
}

TEST(ExtensionLibrary, switched_on_the_extension_lines_follow_the_menu_protocol_and_the_first_exports_stay)
{
  Plugin plugin("libexperttestmodule.so");
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  plugin.get<TUseExtensions>("UseExtensions")();
  const Texts extensionMenu = menuOf(plugin.get<TExtensionInterface>("ExtensionInterface"));
  EXPECT_EQ(extensionMenu.lines, (std::vector<std::string>{"专家库|专家导入=ExpertImportForm", "专家库|-",
                                                           "专家库|抽取记录=DrawRecordsForm", "专家库|-",
                                                           "专家库|专家统计=StatisticsForm", "专家库|-",
                                                           "专家库|测试扩展=TestNoteForm", "专家库|-"}));
  EXPECT_EQ(extensionMenu.keys,
            (std::vector<std::string>{"Expert", "ExpertImport", "DrawRecords", "Statistics", "TestNote"}));
  // The module's own extensions' tables come first: the module's own extension registers before the test's.
  EXPECT_EQ(
      namesOf(plugin.get<TExtensionTableList>("ExtensionTableList")).lines,
      (std::vector<std::string>{"EXT_EXPERT_NAME", "EXT_EXPERT_STATUS", "TEN_DRAW", "TEN_DRAW_BIDDER",
                                "TEN_DRAW_PICK", "TEN_DRAW_ABSENT", "TEN_DRAW_EXCLUDE", "TEN_TEST_NOTE"}));
  EXPECT_EQ(menuOf(plugin.get<TInvokeInterfaceV10>("InvokeInterfaceV10")).lines, partMenu);
  EXPECT_EQ(namesOf(plugin.get<TModuleTableList>("ModuleTableList")).lines, partTables);

  Plugin plain("libexpertmodule.so");
  plain.get<TUseExtensions>("UseExtensions")();
  EXPECT_EQ(menuOf(plain.get<TExtensionInterface>("ExtensionInterface")).lines,
            (std::vector<std::string>{"专家库|专家导入=ExpertImportForm", "专家库|-",
                                      "专家库|抽取记录=DrawRecordsForm", "专家库|-",
                                      "专家库|专家统计=StatisticsForm", "专家库|-"}))
      << "the module's own extensions: the import, the kept draw and the statistics";
}

TEST(ModuleIndexes, each_kind_gets_the_two_indexes_the_byte_order_only_where_it_differs)
{
  Plugin plugin("libexpertmodule.so");
  ASSERT_TRUE(plugin.loaded()) << dlerror();
  const auto list = plugin.get<TModuleIndexList>("ModuleIndexList");
  ASSERT_NE(list, nullptr);
  const std::pair<const char*, const char*> cases[] = {{"SQLITE", ""}, {"POSTGRESQL", " COLLATE \"C\""}};
  for (const auto& [kind, order] : cases) {
    Texts texts;
    list(kind, addLine, &texts);
    EXPECT_EQ(
        texts.lines,
        (std::vector<std::string>{
            "CREATE INDEX IF NOT EXISTS IX_TEN_CATEGORY_PARENT ON TEN_CATEGORY (Inc, Parent)",
            std::string("CREATE INDEX IF NOT EXISTS IX_TEN_ATTEND_CATEGORY ON TEN_ATTEND (Inc, Category") +
                order + ", Expert)"}))
        << kind;
  }
}

namespace {

class ExtensionMaintenance : public DatabaseTest {
protected:
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    ASSERT_TRUE(plugin.loaded()) << dlerror();
    plugin.get<TUseExtensions>("UseExtensions")();
  }
  bool run(const QString& connectionString = {})
  {
    TestHost host(connectionString.isEmpty() ? db().connectionString() : connectionString);
    TUserForm form(nullptr, 0);
    host.fillServices(&form);
    const bool ok = plugin.get<TTableMaintenance>("ExtensionMaintenance")(&form);
    progress.clear();
    for (const auto& call : host.callsOf(QStringLiteral("OnProgress")))
      progress.push_back(call.args.value(0).toInt());
    statements.clear();
    for (const auto& call : host.callsOf(QStringLiteral("OnOpenDataSet")))
      statements << call.args.value(0).toString();
    errors = host.openErrors;
    return ok;
  }
  // Every table and index of the database with its definition.
  std::vector<QVariantList> catalog()
  {
    if (db().backend() == Backend::SQLite)
      return db().select(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    return db().select(QStringLiteral(
        "SELECT tablename, '' FROM pg_tables WHERE schemaname = current_schema() UNION ALL"
        " SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() ORDER BY 1"));
  }
  bool exists(const QString& table)
  {
    TestHost host(db().connectionString());
    TUserForm form(nullptr, 0);
    host.fillServices(&form);
    return form.OnTableExists(table);
  }

  Plugin plugin{"libexperttestmodule.so"};
  std::vector<int> progress;
  QStringList statements; // the first line of each
  QStringList errors;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Databases, ExtensionMaintenance, allBackends(), backendName);

TEST_P(ExtensionMaintenance, creates_the_extension_table_and_the_indexes_and_a_second_run_changes_nothing)
{
  db().createSchema();
  ASSERT_TRUE(run()) << errors.join('\n').toStdString();
  EXPECT_EQ(progress, (std::vector<int>{-12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
  // The register's two tables, the draw's five (sealed by triggers on PostgreSQL), the test's, the
  // indexes, then the rebuild of the names' readings and the statistics' index on the picks.
  ASSERT_GE(statements.size(), 9);
  EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE EXT_EXPERT_NAME"));
  EXPECT_EQ(statements[statements.size() - 4], QStringLiteral("CREATE TABLE TEN_TEST_NOTE"));
  EXPECT_TRUE(statements[statements.size() - 3].contains(QStringLiteral("IX_TEN_CATEGORY_PARENT")));
  EXPECT_TRUE(statements[statements.size() - 2].contains(QStringLiteral("IX_TEN_ATTEND_CATEGORY")));
  EXPECT_TRUE(statements.back().contains(QStringLiteral("IX_TEN_DRAW_PICK_IDENT")));
  EXPECT_TRUE(exists(QStringLiteral("TEN_TEST_NOTE")));
  // It refers to the experts, as an extension's table may.
  EXPECT_FALSE(db().tryExec(QStringLiteral("INSERT INTO TEN_TEST_NOTE (Inc, Expert) VALUES (1, 'nobody')")));

  const auto before = catalog();
  ASSERT_TRUE(run()) << errors.join('\n').toStdString();
  EXPECT_EQ(progress, (std::vector<int>{-12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
  EXPECT_FALSE(statements.contains(QStringLiteral("CREATE TABLE TEN_TEST_NOTE")));
  EXPECT_FALSE(statements.contains(QStringLiteral("CREATE TABLE TEN_DRAW")));
  EXPECT_EQ(catalog(), before);
}

TEST_P(ExtensionMaintenance, without_the_module_tables_it_creates_nothing_and_answers_false)
{
  db().createSysInc();
  EXPECT_FALSE(run());
  EXPECT_EQ(progress, (std::vector<int>{-12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
  EXPECT_TRUE(statements.isEmpty());
  EXPECT_FALSE(exists(QStringLiteral("TEN_TEST_NOTE")));
}

TEST_P(ExtensionMaintenance, a_table_the_database_refuses_is_reported_with_its_words)
{
  if (db().backend() != Backend::SQLite)
    GTEST_SKIP() << "a read-only file stands for a database that may not be changed";
  db().createSchema();
  const QString readOnly = db().connectionString() + QStringLiteral("?mode=ro");
  EXPECT_FALSE(run(readOnly));
  ASSERT_EQ(statements.size(), 1);
  EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE EXT_EXPERT_NAME"));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("readonly"), Qt::CaseInsensitive)) << errors[0].toStdString();
  EXPECT_FALSE(exists(QStringLiteral("TEN_TEST_NOTE")));
}
