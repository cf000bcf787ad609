#include "extensions/draw/DrawSchema.h"

#include "host/Userforms.h"
#include "platform/data/DataSet.h"

#include <memory>

namespace draw {

namespace {

// The host's type names, as the module's own tables take them; N follows nullable columns.
struct Types {
  QString S, I, W, B, D, M, L, N;
};

QString recordKey(const QString& table)
{
  return QStringLiteral(",CONSTRAINT FK_%1 FOREIGN KEY (Inc, Seq) REFERENCES TEN_DRAW (Inc, Seq))")
      .arg(table);
}

QStringList drawLines(const Types& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_DRAW"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",DrawTime ") + t.D + QStringLiteral(" NOT NULL"),
      QStringLiteral(",OsUser ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",DbUser ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",Project ") + t.M + QStringLiteral(" NOT NULL"),
      QStringLiteral(",ProjectNo ") + t.M + t.N,
      QStringLiteral(",Tenderer ") + t.M + t.N,
      QStringLiteral(",EvalTime ") + t.M + t.N,
      QStringLiteral(",EvalPlace ") + t.M + t.N,
      QStringLiteral(",Category ") + t.S + QStringLiteral("(32) NOT NULL"),
      QStringLiteral(",CategoryName ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",PanelSize ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Alternates ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",OnePerEmployer ") + t.B + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",CandidateCount ") + t.I + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Candidates ") + t.L + t.N,
      QStringLiteral(",CandidatesHash ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",PrevHash ") + t.S + QStringLiteral("(64) NOT NULL"),
      QStringLiteral(",Hash ") + t.S + QStringLiteral("(64) NOT NULL"),
      QStringLiteral(",CONSTRAINT PK_TEN_DRAW PRIMARY KEY (Inc, Seq)"),
      QStringLiteral(",CONSTRAINT FK_TEN_DRAW FOREIGN KEY (Inc) REFERENCES SYS_INC (Inc))"),
  };
}

QStringList bidderLines(const Types& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_DRAW_BIDDER"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Pos ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Name ") + t.M + QStringLiteral(" NOT NULL"),
      QStringLiteral(",CONSTRAINT PK_TEN_DRAW_BIDDER PRIMARY KEY (Inc, Seq, Pos)"),
      recordKey(QStringLiteral("TEN_DRAW_BIDDER")),
  };
}

QStringList pickLines(const Types& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_DRAW_PICK"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Pos ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Role ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Name ") + t.S + QStringLiteral("(16)") + t.N,
      QStringLiteral(",Organise ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",CallOn ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",DrawIndex ") + t.I + t.N,
      QStringLiteral(",Candidates ") + t.I + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Reason ") + t.M + t.N,
      QStringLiteral(",Seat ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",CONSTRAINT PK_TEN_DRAW_PICK PRIMARY KEY (Inc, Seq, Pos)"),
      recordKey(QStringLiteral("TEN_DRAW_PICK")),
  };
}

QStringList absentLines(const Types& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_DRAW_ABSENT"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Pos ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Reason ") + t.M + t.N,
      QStringLiteral(",Replacement ") + t.S + QStringLiteral("(18)") + t.N,
      QStringLiteral(",CONSTRAINT PK_TEN_DRAW_ABSENT PRIMARY KEY (Inc, Seq, Pos)"),
      recordKey(QStringLiteral("TEN_DRAW_ABSENT")),
  };
}

QStringList excludeLines(const Types& t)
{
  return {
      QStringLiteral("CREATE TABLE TEN_DRAW_EXCLUDE"),
      QStringLiteral("(Inc ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Seq ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",Pos ") + t.I + QStringLiteral(" NOT NULL"),
      QStringLiteral(",RuleKind ") + t.W + QStringLiteral(" DEFAULT 0"),
      QStringLiteral(",Ident ") + t.S + QStringLiteral("(18) NOT NULL"),
      QStringLiteral(",Name ") + t.S + QStringLiteral("(16)") + t.N,
      QStringLiteral(",Organise ") + t.S + QStringLiteral("(64)") + t.N,
      QStringLiteral(",Reason ") + t.M + t.N,
      QStringLiteral(",CONSTRAINT PK_TEN_DRAW_EXCLUDE PRIMARY KEY (Inc, Seq, Pos)"),
      recordKey(QStringLiteral("TEN_DRAW_EXCLUDE")),
  };
}

struct RecordTable {
  const char* name;
  QStringList (*lines)(const Types& types);
};

// The head table first: the others refer to it.
constexpr RecordTable recordTables[] = {
    {"TEN_DRAW", drawLines},          {"TEN_DRAW_BIDDER", bidderLines},   {"TEN_DRAW_PICK", pickLines},
    {"TEN_DRAW_ABSENT", absentLines}, {"TEN_DRAW_EXCLUDE", excludeLines},
};

} // namespace

QStringList DrawSchema::tables()
{
  QStringList names;
  for (const auto& table : recordTables)
    names << QLatin1String(table.name);
  return names;
}

QStringList DrawSchema::sealStatements()
{
  QStringList statements{QStringLiteral(
      "CREATE OR REPLACE FUNCTION TEN_DRAW_SEALED() RETURNS trigger LANGUAGE plpgsql AS $$\n"
      "BEGIN\n"
      "  RAISE EXCEPTION '抽取记录不可更改或删除 (%)', TG_TABLE_NAME USING ERRCODE = '42501';\n"
      "END\n"
      "$$")};
  for (const auto& table : recordTables)
    statements << QStringLiteral("CREATE TRIGGER %1_SEALED BEFORE UPDATE OR DELETE OR TRUNCATE ON %1 "
                                 "FOR EACH STATEMENT EXECUTE FUNCTION TEN_DRAW_SEALED()")
                      .arg(QLatin1String(table.name));
  return statements;
}

bool DrawSchema::maintain(TUserForm* form)
{
  Types types;
  if (form->OnGetDatabaseKind() == QLatin1String("SYBASE"))
    types.N = QStringLiteral(" NULL");
  types.S = form->OnGetTypeName(1);
  types.I = form->OnGetTypeName(3);
  types.W = form->OnGetTypeName(4);
  types.B = form->OnGetTypeName(5);
  types.D = form->OnGetTypeName(11);
  types.M = form->OnGetTypeName(16);
  types.L = form->OnGetTypeName(15);
  const bool sealable = form->OnGetDatabaseKind() == QLatin1String("POSTGRESQL");

  auto statement = std::make_unique<plat::Query>(form);
  statement->setConnectionString(form->OnGetConnectionString());
  statement->setParamCheck(false);
  auto run = [&](const QStringList& lines) {
    statement->setSql(lines);
    return form->OnOpenDataSet(statement.get());
  };

  for (const auto& table : recordTables) {
    const QString name = QLatin1String(table.name);
    if (form->OnTableExists(name))
      continue;
    if (!run(table.lines(types)))
      return false;
    // Sealed as soon as it exists, so no row is ever open to change.
    if (sealable) {
      const QStringList seal = sealStatements();
      if (name == QLatin1String("TEN_DRAW") && !run({seal.first()}))
        return false;
      const int at = static_cast<int>(&table - recordTables) + 1;
      if (!run({seal.at(at)}))
        return false;
    }
  }
  return true;
}

} // namespace draw
