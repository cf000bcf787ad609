/*
 * Runs table maintenance on a form served by a TestHost and checks both sides of it: the service
 * calls the host recorded and the tables the database then holds. The fixture creates SYS_INC, the
 * host and the form in that order, and its run() empties the call record before handing the form
 * over. Expected statements are built from the type names the host itself gives, so one text
 * serves all backends. The catalogue readers bring SQLite and PostgreSQL answers to one notation,
 * which lets the column and key lists be written once.
 */
#include "module/ModuleExports.h"
#include "platform/data/DataSet.h"
#include "tests/support/Databases.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <memory>

namespace {

// The statements as the tables are defined, for the type names t and the null clause n.
QStringList categoryStatement(const QMap<int, QString>& t)
{
  // Each entry is one line of the statement, compared one to one with the recorded lines, so a
  // moved line break fails as well as a changed word. The keys of t are the codes passed to
  // OnGetTypeName; with VARCHAR for code 1 the Id line reads ",Id VARCHAR(32) NOT NULL".
  return {
      "CREATE TABLE TEN_CATEGORY",
      "(Inc " + t[3] + " NOT NULL REFERENCES SYS_INC ( Inc )",
      ",Id " + t[1] + "(32) NOT NULL",
      ",Item " + t[1] + "(8)",
      ",Name " + t[1] + "(64) NOT NULL",
      ",Parent " + t[1] + "(32)",
      ",IsClass " + t[5] + " DEFAULT 0",
      ",Experts " + t[4] + " DEFAULT 0",
      ",CONSTRAINT PK_TEN_CATEGORY PRIMARY KEY (Inc, Id)",
      ",CONSTRAINT FK_TEN_CATEGORY FOREIGN KEY (Inc) REFERENCES SYS_INC (Inc))",
  };
}

// The clause n follows just the columns that have neither NOT NULL nor a DEFAULT, and it brings
// its own leading blank. With " NULL" and TIMESTAMP for code 11 the Birthday line becomes
// ",Birthday TIMESTAMP NULL"; with an empty n it ends after the type.
QStringList expertStatement(const QMap<int, QString>& t, const QString& n)
{
  return {
      "CREATE TABLE TEN_EXPERT",
      "(Inc " + t[3] + " NOT NULL",
      ",Ident " + t[1] + "(18) NOT NULL",
      ",Name " + t[1] + "(16) NOT NULL",
      ",Sex " + t[4] + " DEFAULT 0",
      ",Birthday " + t[11] + n,
      ",Organise " + t[1] + "(64)" + n,
      ",Property " + t[1] + "(16)" + n,
      ",School " + t[1] + "(64)" + n,
      ",JobTitle " + t[1] + "(16)" + n,
      ",JobList " + t[1] + "(64)" + n,
      ",Address " + t[1] + "(64)" + n,
      ",CallOn " + t[1] + "(64)" + n,
      ",EnterFor " + t[1] + "(32)" + n,
      ",Opinion " + t[5] + " DEFAULT 0",
      ",AskDate " + t[11] + n,
      ",Resume " + t[16] + n,
      ",Achievement " + t[16] + n,
      ",PictureExt " + t[1] + "(8)" + n,
      ",Photo " + t[15] + n,
      ",Sign " + t[15] + n,
      ",Disabled " + t[5] + n,
      ",CanAttend " + t[11] + n,
      ",CONSTRAINT PK_TEN_EXPERT PRIMARY KEY (Inc, Ident)",
      ",CONSTRAINT FK_TEN_EXPERT FOREIGN KEY (Inc) REFERENCES SYS_INC (Inc))",
  };
}

// Refers to both other tables, so they must exist before this one is created. It takes no null
// clause because its one nullable column, Auditing, has a default.
QStringList attendStatement(const QMap<int, QString>& t)
{
  return {
      "CREATE TABLE TEN_ATTEND",
      "(Inc " + t[3] + " NOT NULL",
      ",Expert " + t[1] + "(18) NOT NULL",
      ",Category " + t[1] + "(32) NOT NULL",
      ",Auditing " + t[5] + " DEFAULT 0",
      ",CONSTRAINT PK_TEN_ATTEND PRIMARY KEY (Inc, Expert, Category)",
      ",CONSTRAINT FK_TEN_ATTEND_E FOREIGN KEY (Inc, Expert) REFERENCES TEN_EXPERT (Inc, Ident)",
      ",CONSTRAINT FK_TEN_ATTEND_C FOREIGN KEY (Inc, Category) REFERENCES TEN_CATEGORY (Inc, Id))",
  };
}

// For OnOpenDataSet the recorded arguments are the lines of the statement, which makes them
// comparable with the lists above.
QStringList linesOf(const ServiceCall& call)
{
  QStringList lines;
  for (const auto& arg : call.args)
    lines << arg.toString();
  return lines;
}

// Keeps the order of the calls and their repetitions, so the tests can compare a whole run as one
// sequence.
std::vector<QString> serviceNames(const TestHost& host)
{
  std::vector<QString> names;
  for (const auto& call : host.calls)
    names.push_back(call.service);
  return names;
}

// Reads the first argument of each call of one service. A call recorded without arguments would
// count as 0, the same as a real 0.
std::vector<int> argsOf(const TestHost& host, const QString& service)
{
  std::vector<int> values;
  for (const auto& call : host.callsOf(service))
    values.push_back(call.args.value(0).toInt());
  return values;
}

std::vector<QString> tablesLookedUp(const TestHost& host)
{
  std::vector<QString> tables;
  for (const auto& call : host.callsOf(QStringLiteral("OnTableExists")))
    tables.push_back(call.args.value(0).toString());
  return tables;
}

// One table column in the common notation of both backends: name in lower case, type in upper case
// with its length, such as VARCHAR(32).
struct Column {
  QString name;
  QString type;
  bool notNull;
  // Empty when the column has no default; the catalogue's null turns into an empty string here.
  QString defaultValue;
  // Compares all four members, which is what lets two vectors of columns be compared in one
  // EXPECT_EQ.
  bool operator==(const Column&) const = default;
};

// GoogleTest finds this function through the namespace of Column and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
void PrintTo(const Column& c, std::ostream* os)
{
  *os << c.name.toStdString() << " " << c.type.toStdString() << (c.notNull ? " NOT NULL" : "")
      << (c.defaultValue.isEmpty() ? "" : " DEFAULT ") << c.defaultValue.toStdString();
}

// A module form filled by the test host, as the host passes one to table maintenance.
class SchemaMaintenance : public DatabaseTest {
protected:
  // A skip in the base SetUp ends just that function, so it has to be asked for here before the
  // database is touched.
  void SetUp() override
  {
    DatabaseTest::SetUp();
    if (IsSkipped())
      return;
    // The category table refers to SYS_INC, as do the expert table's constraints, so it must be
    // there before the first run.
    db().createSysInc();
    host = std::make_unique<TestHost>(db().connectionString());
    form.reset(plat::create<TUserForm>(nullptr));
    // Drops what was recorded while the form was being created.
    host->clearCalls();
  }
  // Takes down in reverse order of creation: the form uses the host's services, so it goes before
  // the host, and both go before the database. After a skipped SetUp both pointers are null and
  // reset does nothing.
  void TearDown() override
  {
    form.reset();
    host.reset();
    DatabaseTest::TearDown();
  }

  // Starts from an empty record, so a second run in one test is compared alone. Calls made by
  // typeNames() or exists() before it vanish as well.
  bool run()
  {
    host->clearCalls();
    return TableMaintenance(form.get());
  }

  // The type names this database's host gives.
  QMap<int, QString> typeNames() const
  {
    // Asks through the form's own services, which the host records. Call it before run(), or after
    // the recorded sequence has been compared.
    QMap<int, QString> names;
    for (int code : {1, 3, 4, 5, 11, 15, 16})
      names[code] = form->OnGetTypeName(code);
    return names;
  }

  bool exists(const QString& table) const { return form->OnTableExists(table); }

  // Columns in order, with types written as the database reports them.
  std::vector<Column> columns(const QString& table)
  {
    std::vector<Column> result;
    // The rows of table_info hold name, type, not-null flag, default and key position at indexes 1
    // to 5. SQLite keeps names and types as they were written in the statement, hence the change
    // of case.
    if (db().backend() == Backend::SQLite) {
      for (const auto& row : db().select("PRAGMA table_info(" + table + ")"))
        result.push_back({row[1].toString().toLower(), row[2].toString().toUpper(), row[3].toInt() != 0,
                          row[4].toString()});
      return result;
    }
    // PostgreSQL folds unquoted names to lower case and stores them so, which is why the table
    // name is lowered for the comparison. The ordinal position gives the order of the definition.
    for (const auto& row :
         db().select("SELECT column_name, data_type, character_maximum_length, is_nullable, column_default"
                     " FROM information_schema.columns WHERE table_name = '" +
                     table.toLower() + "' ORDER BY ordinal_position")) {
      // Translates the catalogue's long names to the short ones used in the expected lists. A type
      // not named here passes through unchanged and so shows up in the failure message.
      static const QMap<QString, QString> types = {{"character varying", "VARCHAR"},
                                                   {"integer", "INTEGER"},
                                                   {"smallint", "SMALLINT"},
                                                   {"timestamp without time zone", "TIMESTAMP"},
                                                   {"text", "TEXT"},
                                                   {"bytea", "BYTEA"}};
      // "character varying" with a length of 32 becomes "VARCHAR" and then "VARCHAR(32)"; types
      // without a length have null there and stay bare.
      QString type = types.value(row[1].toString(), row[1].toString());
      if (!row[2].isNull())
        type += "(" + row[2].toString() + ")";
      result.push_back({row[0].toString(), type, row[3].toString() == "NO", row[4].toString()});
    }
    return result;
  }

  QStringList primaryKey(const QString& table)
  {
    QStringList key;
    if (db().backend() == Backend::SQLite) {
      // The rows come in column order, but index 5 holds the place within the key, counted from 1,
      // or 0 for a column outside it. Sorting by that number gives the key's own order: for
      // TEN_ATTEND inc 1, expert 2, category 3.
      std::vector<std::pair<int, QString>> parts;
      for (const auto& row : db().select("PRAGMA table_info(" + table + ")"))
        if (row[5].toInt() > 0)
          parts.emplace_back(row[5].toInt(), row[1].toString().toLower());
      std::sort(parts.begin(), parts.end());
      for (const auto& part : parts)
        key << part.second;
      return key;
    }
    // The join also matches the table name, because PostgreSQL allows the same constraint name on
    // different tables.
    for (const auto& row :
         db().select("SELECT kcu.column_name FROM information_schema.table_constraints tc"
                     " JOIN information_schema.key_column_usage kcu"
                     " ON kcu.constraint_name = tc.constraint_name AND kcu.table_name = tc.table_name"
                     " WHERE tc.table_name = '" +
                     table.toLower() +
                     "' AND tc.constraint_type = 'PRIMARY KEY'"
                     " ORDER BY kcu.ordinal_position"))
      key << row[0].toString();
    return key;
  }

  // Declared before the form, so it would outlive the form even if the members were destroyed
  // without TearDown.
  std::unique_ptr<TestHost> host;
  std::unique_ptr<TUserForm> form;
};

} // namespace

// Runs the TEST_P cases of this fixture once for each backend that allBackends() gives.
INSTANTIATE_TEST_SUITE_P(Databases, SchemaMaintenance, allBackends(), backendName);

TEST_P(SchemaMaintenance, creates_the_three_tables_in_order_with_the_exact_statements)
{
  ASSERT_TRUE(run()) << host->openErrors.join("\n").toStdString();

  // The kind, the seven type names and the connection string are asked once, ahead of the first
  // table. Then each table brings a lookup, an opening and a progress call, and one more progress
  // call closes the run: 10 + 3 * 3 + 1 = 20 entries.
  const std::vector<QString> expected = {
      "OnProgress",    "OnGetDatabaseKind", "OnGetTypeName", "OnGetTypeName", "OnGetTypeName",
      "OnGetTypeName", "OnGetTypeName",     "OnGetTypeName", "OnGetTypeName", "OnGetConnectionString",
      "OnTableExists", "OnOpenDataSet",     "OnProgress",    "OnTableExists", "OnOpenDataSet",
      "OnProgress",    "OnTableExists",     "OnOpenDataSet", "OnProgress",    "OnProgress"};
  EXPECT_EQ(serviceNames(*host), expected);
  // The order of asking counts as well: 16 comes before 15.
  EXPECT_EQ(argsOf(*host, "OnGetTypeName"), (std::vector<int>{1, 3, 4, 5, 11, 16, 15}));
  EXPECT_EQ(argsOf(*host, "OnProgress"), (std::vector<int>{-3, 1, 2, 3, 0}));
  for (const auto& call : host->callsOf("OnProgress"))
    EXPECT_EQ(call.sender, form.get());
  EXPECT_EQ(tablesLookedUp(*host), (std::vector<QString>{"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"}));

  const auto t = typeNames();
  const auto statements = host->callsOf("OnOpenDataSet");
  // Must stop the test when it fails, since the next lines index the three statements.
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(linesOf(statements[0]), categoryStatement(t));
  EXPECT_EQ(linesOf(statements[1]), expertStatement(t, ""));
  EXPECT_EQ(linesOf(statements[2]), attendStatement(t));
  for (const char* table : {"TEN_CATEGORY", "TEN_EXPERT", "TEN_ATTEND"})
    EXPECT_TRUE(exists(table)) << table;
}

TEST_P(SchemaMaintenance, statement_belongs_to_the_form_runs_unparsed_and_is_freed_at_the_end)
{
  struct Seen {
    bool ownedByForm, parsing;
    QString connection;
  };
  std::vector<Seen> seen;
  // Keeps the host's own service so that the wrapper can look at the data set first and then pass
  // it on; the statements still run and the tables are created. The wrapper refers to locals of
  // this test, so it must not be called once the body has ended.
  const auto open = form->OnOpenDataSet;
  form->OnOpenDataSet = [&](plat::DataSet* dataSet) {
    auto* query = qobject_cast<plat::Query*>(dataSet);
    seen.push_back(
        {dataSet->parent() == form.get(), query && query->paramCheck(), dataSet->connectionString()});
    return open(dataSet);
  };
  ASSERT_TRUE(run());
  ASSERT_EQ(seen.size(), 3u);
  for (const auto& s : seen) {
    EXPECT_TRUE(s.ownedByForm);
    EXPECT_FALSE(s.parsing);
    EXPECT_EQ(s.connection, db().connectionString());
  }
  // The queries were children of the form while they ran; an empty list right after the run shows
  // they were deleted and do not wait for the form's end.
  EXPECT_TRUE(form->findChildren<plat::Query*>().isEmpty());
}

TEST_P(SchemaMaintenance, tables_have_their_columns_types_keys_and_defaults)
{
  ASSERT_TRUE(run());
  // The binary type is the one column type whose name differs between the backends in these lists.
  const QString blob = db().backend() == Backend::SQLite ? "BLOB" : "BYTEA";

  // Listed in the order of the statement, because columns() returns the order of definition and
  // the vectors are compared by position.
  const std::vector<Column> category = {
      {"inc", "INTEGER", true, ""},         {"id", "VARCHAR(32)", true, ""},
      {"item", "VARCHAR(8)", false, ""},    {"name", "VARCHAR(64)", true, ""},
      {"parent", "VARCHAR(32)", false, ""}, {"isclass", "SMALLINT", false, "0"},
      {"experts", "INTEGER", false, "0"},
  };
  const std::vector<Column> expert = {
      {"inc", "INTEGER", true, ""},
      {"ident", "VARCHAR(18)", true, ""},
      {"name", "VARCHAR(16)", true, ""},
      {"sex", "INTEGER", false, "0"},
      {"birthday", "TIMESTAMP", false, ""},
      {"organise", "VARCHAR(64)", false, ""},
      {"property", "VARCHAR(16)", false, ""},
      {"school", "VARCHAR(64)", false, ""},
      {"jobtitle", "VARCHAR(16)", false, ""},
      {"joblist", "VARCHAR(64)", false, ""},
      {"address", "VARCHAR(64)", false, ""},
      {"callon", "VARCHAR(64)", false, ""},
      {"enterfor", "VARCHAR(32)", false, ""},
      {"opinion", "SMALLINT", false, "0"},
      {"askdate", "TIMESTAMP", false, ""},
      {"resume", "TEXT", false, ""},
      {"achievement", "TEXT", false, ""},
      {"pictureext", "VARCHAR(8)", false, ""},
      {"photo", blob, false, ""},
      {"sign", blob, false, ""},
      {"disabled", "SMALLINT", false, ""},
      {"canattend", "TIMESTAMP", false, ""},
  };
  const std::vector<Column> attend = {
      {"inc", "INTEGER", true, ""},
      {"expert", "VARCHAR(18)", true, ""},
      {"category", "VARCHAR(32)", true, ""},
      {"auditing", "SMALLINT", false, "0"},
  };
  EXPECT_EQ(columns("TEN_CATEGORY"), category);
  EXPECT_EQ(columns("TEN_EXPERT"), expert);
  EXPECT_EQ(columns("TEN_ATTEND"), attend);
  EXPECT_EQ(primaryKey("TEN_CATEGORY"), (QStringList{"inc", "id"}));
  EXPECT_EQ(primaryKey("TEN_EXPERT"), (QStringList{"inc", "ident"}));
  EXPECT_EQ(primaryKey("TEN_ATTEND"), (QStringList{"inc", "expert", "category"}));
}

TEST_P(SchemaMaintenance, tenants_are_apart_and_the_keys_include_the_tenant)
{
  ASSERT_TRUE(run());
  // Both tenants own category 01. and the expert ending in 0011, while 02. and the expert ending
  // in 0029 belong to tenant 2 alone. Tenant 1 gets the single TEN_ATTEND row that the refused
  // statements build on.
  db().exec("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent) VALUES (1, '01.', '01', '工程', '.');"
            "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent) VALUES (2, '01.', '01', '工程', '.');"
            "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent) VALUES (2, '02.', '02', '货物', '.');"
            "INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010011', '张三');"
            "INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (2, '110101198001010011', '李四');"
            "INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (2, '110101198001010029', '王五');"
            "INSERT INTO TEN_ATTEND (Inc, Expert, Category) VALUES (1, '110101198001010011', '01.')");

  struct Refusal {
    const char* name;
    const char* sql;
  };
  // The first two name rows that do exist, but under tenant 2, so they fail just because Inc is
  // part of the foreign keys. The repeated category differs in Auditing, which is outside the
  // primary key and so does not make it a new row.
  const Refusal refused[] = {
      {"category of another tenant",
       "INSERT INTO TEN_ATTEND (Inc, Expert, Category) VALUES (1, '110101198001010011', '02.')"},
      {"expert of another tenant",
       "INSERT INTO TEN_ATTEND (Inc, Expert, Category) VALUES (1, '110101198001010029', '01.')"},
      {"same category twice for one expert",
       "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, '110101198001010011', '01.', 1)"},
      {"unknown tenant", "INSERT INTO TEN_CATEGORY (Inc, Id, Name) VALUES (3, '01.', 'x')"},
      {"expert still named in TEN_ATTEND",
       "DELETE FROM TEN_EXPERT WHERE Inc = 1 AND Ident = '110101198001010011'"},
      {"category still named in TEN_ATTEND", "DELETE FROM TEN_CATEGORY WHERE Inc = 1 AND Id = '01.'"},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(db().tryExec(r.sql)) << r.name;

  // The counts equal the rows inserted above, 1 + 2 categories, 1 + 2 experts and 1 attendance, so
  // no refused statement left a change behind.
  const auto counts = db().select("SELECT (SELECT COUNT(*) FROM TEN_CATEGORY),"
                                  " (SELECT COUNT(*) FROM TEN_EXPERT), (SELECT COUNT(*) FROM TEN_ATTEND)");
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].value(0).toInt(), 3);
  EXPECT_EQ(counts[0].value(1).toInt(), 3);
  EXPECT_EQ(counts[0].value(2).toInt(), 1);
  // Defaults hold for what was left out.
  const auto defaults = db().select("SELECT IsClass, Experts FROM TEN_CATEGORY WHERE Inc = 1");
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(defaults[0][0].toInt(), 0);
  EXPECT_EQ(defaults[0][1].toInt(), 0);
}

TEST_P(SchemaMaintenance, all_tables_present_runs_no_statement_but_asks_everything)
{
  // The first run creates the tables; the second, whose record starts empty, is the one compared.
  // Its sequence is the creating one without the three openings, 17 entries instead of 20.
  ASSERT_TRUE(run());
  ASSERT_TRUE(run());
  const std::vector<QString> expected = {
      "OnProgress",    "OnGetDatabaseKind", "OnGetTypeName", "OnGetTypeName", "OnGetTypeName",
      "OnGetTypeName", "OnGetTypeName",     "OnGetTypeName", "OnGetTypeName", "OnGetConnectionString",
      "OnTableExists", "OnProgress",        "OnTableExists", "OnProgress",    "OnTableExists",
      "OnProgress",    "OnProgress"};
  EXPECT_EQ(serviceNames(*host), expected);
  EXPECT_EQ(argsOf(*host, "OnProgress"), (std::vector<int>{-3, 1, 2, 3, 0}));
}

TEST_P(SchemaMaintenance, an_existing_table_is_left_as_it_is)
{
  db().exec(
      "CREATE TABLE TEN_CATEGORY (Inc INTEGER NOT NULL, Id VARCHAR(32) NOT NULL, PRIMARY KEY (Inc, Id))");
  ASSERT_TRUE(run());
  EXPECT_EQ(host->callsOf("OnOpenDataSet").size(), 2u);
  EXPECT_EQ(columns("TEN_CATEGORY").size(), 2u);
}

TEST_P(SchemaMaintenance, refused_creation_stops_the_run_and_skips_later_tables)
{
  struct Case {
    const char* name;
    bool categoryPresent;
    bool injectFailure; // else a type name the database refuses
    // How many statements reach the host, the refused one included: 1 when the category table is
    // already there, 2 when it has to be created first.
    size_t statements;
  };
  const Case cases[] = {
      {"category present, expert refused by the host", true, true, 1},
      {"expert refused by the database", false, false, 2},
  };
  for (const auto& c : cases) {
    // TEN_ATTEND goes first because it refers to the other two. The second case needs this clean
    // start, as the first leaves TEN_CATEGORY behind.
    db().exec("DROP TABLE IF EXISTS TEN_ATTEND; DROP TABLE IF EXISTS TEN_EXPERT;"
              " DROP TABLE IF EXISTS TEN_CATEGORY");
    if (c.categoryPresent) {
      ASSERT_TRUE(run());
      // Leaves TEN_CATEGORY alone in the database, so the next statement to be opened is the
      // expert one and the host's refusal hits it.
      db().exec("DROP TABLE TEN_ATTEND; DROP TABLE TEN_EXPERT");
    }
    // Set after the preparing run above, which would otherwise use up the refusal itself.
    host->openErrors.clear();
    host->failNextOpen = c.injectFailure;
    host->typeNames.clear();
    if (!c.injectFailure)
      host->typeNames[11] = "TIMESTAMP("; // only the expert table has date columns

    EXPECT_FALSE(run()) << c.name;
    EXPECT_EQ(host->callsOf("OnOpenDataSet").size(), c.statements) << c.name;
    // TEN_ATTEND is not even looked up, since its foreign key needs the expert table that failed.
    EXPECT_EQ(tablesLookedUp(*host), (std::vector<QString>{"TEN_CATEGORY", "TEN_EXPERT"})) << c.name;
    // The progress calls run through to 0 although the run stopped early, so a host that counts on
    // the closing call gets it after a failure too.
    EXPECT_EQ(argsOf(*host, "OnProgress"), (std::vector<int>{-3, 1, 2, 3, 0})) << c.name;
    EXPECT_FALSE(host->openErrors.isEmpty()) << c.name;
    EXPECT_TRUE(exists("TEN_CATEGORY")) << c.name;
    EXPECT_FALSE(exists("TEN_EXPERT")) << c.name;
    EXPECT_FALSE(exists("TEN_ATTEND")) << c.name;
    EXPECT_TRUE(form->findChildren<plat::Query*>().isEmpty()) << c.name;
  }
}

TEST_P(SchemaMaintenance, only_the_exact_kind_SYBASE_adds_the_null_clause)
{
  struct Case {
    const char* kind;
    const char* suffix;
  };
  // Other letter case or a trailing blank must not count as a match. The database behind the test
  // stays the same; what changes is the kind the host reports.
  const Case cases[] = {{"SYBASE", " NULL"}, {"sybase", ""}, {"SYBASE ", ""}, {"Sybase", ""}};
  // Taken once before the loop; each run() clears the calls this makes.
  const auto t = typeNames();
  for (const auto& c : cases) {
    db().exec("DROP TABLE IF EXISTS TEN_ATTEND; DROP TABLE IF EXISTS TEN_EXPERT;"
              " DROP TABLE IF EXISTS TEN_CATEGORY");
    host->databaseKind = c.kind;
    ASSERT_TRUE(run()) << c.kind << ": " << host->openErrors.join("\n").toStdString();
    const auto statements = host->callsOf("OnOpenDataSet");
    ASSERT_EQ(statements.size(), 3u) << c.kind;
    const QStringList category = linesOf(statements[0]);
    const QStringList expert = linesOf(statements[1]);
    EXPECT_EQ(category, categoryStatement(t)) << c.kind;
    EXPECT_EQ(expert, expertStatement(t, c.suffix)) << c.kind;
    EXPECT_EQ(linesOf(statements[2]), attendStatement(t)) << c.kind;
    ASSERT_GT(expert.size(), 5);
    // Index 5 is Birthday because the CREATE TABLE line is 0 and Inc, Ident, Name and Sex come
    // before it. Item, at index 3 of the category statement, is nullable as well but gets no
    // clause for any kind.
    EXPECT_EQ(expert[5], ",Birthday " + t[11] + c.suffix) << c.kind;
    EXPECT_EQ(category[3], ",Item " + t[1] + "(8)") << c.kind;

    // The nullable columns still take nulls.
    db().exec("INSERT INTO TEN_EXPERT (Inc, Ident, Name) VALUES (1, '110101198001010011', '张三')");
    const auto row = db().select("SELECT Birthday, Organise, Photo, Disabled, CanAttend FROM TEN_EXPERT");
    ASSERT_EQ(row.size(), 1u) << c.kind;
    for (const auto& value : row[0])
      EXPECT_TRUE(value.isNull()) << c.kind;
  }
}
