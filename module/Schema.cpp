/*
 * Holds the table and index definitions of the module and creates the tables that a database
 * lacks. The column types are asked of the host's form, so the same line lists serve different
 * databases. TableMaintenance walks createdTables in order, joins each table's lines into one
 * statement and runs it through the form's callbacks, reporting progress as it goes. Indexes are
 * not created here: their statements are handed to the host, which runs them after the tables
 * exist.
 */
#include "module/Schema.h"

#include "extensions/ColumnTypes.h"
#include "host/Userforms.h"
#include "module/ModuleExports.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"

#include <QStringList>
#include <QThread>

#include <iterator>
#include <memory>

namespace {

using ext::ColumnTypes;

// The strings are pieces of a single CREATE TABLE statement: the second opens the column list and
// the last closes it with an extra parenthesis. Each later line brings its own leading comma, so a
// new column goes in as one line before the constraints.
QStringList categoryLines(const ColumnTypes& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_CATEGORY"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL REFERENCES SYS_INC ( Inc )"),
      QStringLiteral(",Id ") + t.S + QStringLiteral("(32) NOT NULL"),
      QStringLiteral(",Item ") + t.S + QStringLiteral("(8)"),
      QStringLiteral(",Name ") + t.S + QStringLiteral("(64) NOT NULL"),
      QStringLiteral(",Parent ") + t.S + QStringLiteral("(32)"),
      QStringLiteral(",IsClass ") + t.B + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Experts ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",CONSTRAINT PK_TEN_CATEGORY PRIMARY KEY (Inc, Id)"),
      QStringLiteral(",CONSTRAINT FK_TEN_CATEGORY FOREIGN KEY (Inc) REFERENCES SYS_INC (Inc))"),
  };
}

QStringList expertLines(const ColumnTypes& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_EXPERT"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Name ") + t.S + QStringLiteral("(16) NOT NULL"),
      QStringLiteral(",Sex ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Birthday ") + t.D + t.N,
      QStringLiteral(",Organise ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",Property ") + t.S + QStringLiteral("(16)") + t.N,
      QStringLiteral(",School ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",JobTitle ") + t.S + QStringLiteral("(16)") + t.N,
      QStringLiteral(",JobList ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",Address ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",CallOn ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",EnterFor ") + t.S + QStringLiteral("(32)") + t.N,
      QStringLiteral(",Opinion ") + t.B + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",AskDate ") + t.D + t.N,
      QStringLiteral(",Resume ") + t.M + t.N,
      QStringLiteral(",Achievement ") + t.M + t.N,
      QStringLiteral(",PictureExt ") + t.S + QStringLiteral("(8)") + t.N,
      QStringLiteral(",Photo ") + t.L + t.N,
      QStringLiteral(",Sign ") + t.L + t.N,
      QStringLiteral(",Disabled ") + t.B + t.N,
      QStringLiteral(",CanAttend ") + t.D + t.N,
      QStringLiteral(",CONSTRAINT PK_TEN_EXPERT PRIMARY KEY (Inc, Ident)"),
      QStringLiteral(",CONSTRAINT FK_TEN_EXPERT FOREIGN KEY (Inc) REFERENCES SYS_INC (Inc))"),
  };
}

// One row links one expert to one category. Both foreign keys include Inc, so a row can't join an
// expert and a category of different Inc values.
QStringList attendLines(const ColumnTypes& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_ATTEND"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Expert ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Category ") + t.S + QStringLiteral("(32) NOT NULL"),
      QStringLiteral(",Auditing ") + t.B + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",CONSTRAINT PK_TEN_ATTEND PRIMARY KEY (Inc, Expert, Category)"),
      QStringLiteral(
          ",CONSTRAINT FK_TEN_ATTEND_E FOREIGN KEY (Inc, Expert) REFERENCES TEN_EXPERT (Inc, Ident)"),
      QStringLiteral(
          ",CONSTRAINT FK_TEN_ATTEND_C FOREIGN KEY (Inc, Category) REFERENCES TEN_CATEGORY (Inc, Id))"),
  };
}

struct ModuleTable {
  const char* name;
  QStringList (*lines)(const ColumnTypes& types);
};

// Each table refers only to tables before it.
constexpr ModuleTable createdTables[] = {
    {"TEN_CATEGORY", categoryLines},
    {"TEN_EXPERT", expertLines},
    {"TEN_ATTEND", attendLines},
};

} // namespace

// Reads the same array that TableMaintenance creates from, so the names and their order can't
// drift apart.
QStringList createdTableNames()
{
  QStringList names;
  for (const auto& table : createdTables)
    names << QLatin1String(table.name);
  return names;
}

// The database kind affects only the byte-order clause of the second index; the first statement is
// the same for both kinds.
QStringList indexStatements(const QString& databaseKind)
{
  const plat::Dialect dialect = plat::Dialect::ofKindName(databaseKind);
  return {
      // Each level of the category tree counts the children of every row by Parent; without
      // this that is a scan of the tenant per row.
      QStringLiteral("CREATE INDEX IF NOT EXISTS IX_TEN_CATEGORY_PARENT ON TEN_CATEGORY (Inc, Parent)"),
      // The browser finds a category's experts by a range on Category in byte order, so the index
      // must be in that order too. It holds the expert, so the match never reads the table, and
      // SQLite's planner, without statistics, prefers it to the primary key.
      QStringLiteral("CREATE INDEX IF NOT EXISTS IX_TEN_ATTEND_CATEGORY ON TEN_ATTEND (Inc, Category") +
          dialect.byteOrder() + QStringLiteral(", Expert)"),
  };
}

extern "C" void ModuleIndexList(const char* databaseKind, TLineCallback statement, void* statementData)
{
  // The UTF-8 buffer is a temporary that lives until the callback returns, so a host that keeps
  // the statement must copy it.
  for (const QString& text : indexStatements(QString::fromUtf8(databaseKind)))
    statement(statementData, text.toUtf8().constData());
}

extern "C" bool TableMaintenance(TUserForm* form)
{
  constexpr int steps = static_cast<int>(std::size(createdTables));
  // A negative number announces how many steps follow, and zero at the end closes the run. With
  // three tables the form receives -3, 1, 2, 3, 0.
  form->OnProgress(form, -steps);

  const ColumnTypes types = ext::askColumnTypes(*form);

  // Owned by the form like any of its datasets, and gone before the run ends.
  auto statement = std::make_unique<plat::Query>(form);
  statement->setConnectionString(form->OnGetConnectionString());
  // These statements carry no parameters, so their text needs no parameter parsing.
  statement->setParamCheck(false);

  bool ok = true;
  int step = 0;
  for (const auto& table : createdTables) {
    ++step;
    // A table that exists is left as it is, without comparing its columns, so a change to the line
    // lists reaches only databases where the table is still to be created. After a failure no
    // further table is tried, since later ones may refer to the one that failed, but the loop goes
    // on so that progress still reaches its last step.
    if (ok && !form->OnTableExists(QLatin1String(table.name))) {
      // The query object is reused, so the previous table's lines must go before this table's are
      // added.
      statement->clearSql();
      for (const auto& line : table.lines(types))
        statement->addSql(line);
      ok = form->OnOpenDataSet(statement.get());
    }
    form->OnProgress(form, step);
  }
  statement.reset();

  QThread::msleep(10);
  form->OnProgress(form, 0);
  return ok;
}
