/*
 * Defines the five tables that hold the draws: a head row for each record, and child tables for
 * its bidders, picks, absences and exclusions. Each table pairs a function giving its CREATE TABLE
 * lines, with column types supplied by the caller, with one giving the statements that seal it.
 * tables() puts them together in creation order, and tableNames() derives from it. DrawStore names
 * these columns in its own SQL, so a change here has to be matched there.
 */
#include "extensions/draw/DrawSchema.h"

namespace draw {

namespace {

// The second closing bracket ends the CREATE TABLE itself, so this has to be the last line of a
// child table. The key spans Inc and Seq, so a child row cannot exist before its head row.
QString recordKey(const QString& table)
{
  return QStringLiteral(",CONSTRAINT FK_%1 FOREIGN KEY (Inc, Seq) REFERENCES TEN_DRAW (Inc, Seq))")
      .arg(table);
}

// Seq numbers the records within one Inc, and the primary key admits each number once, even if two
// writers arrive at the same one. PrevHash and Hash may not be null because each record is checked
// against the one before it.
QStringList drawLines(const ext::ColumnTypes& t)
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

// Pos keeps the bidders in the order they were entered; being part of the key in place of the
// name, it also lets the same name occur twice.
QStringList bidderLines(const ext::ColumnTypes& t)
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

// DrawIndex has no default and stays null for a pick made without a random position. A default of
// 0 would be mistaken for the first candidate, since the index counts from 0.
QStringList pickLines(const ext::ColumnTypes& t)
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

// Replacement is null when nobody took the absent expert's place.
QStringList absentLines(const ext::ColumnTypes& t)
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

// RuleKind and, in the pick table, Role hold the numbers of C++ enums. Renumbering those enums
// would change what rows already stored mean.
QStringList excludeLines(const ext::ColumnTypes& t)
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

// The seal on PostgreSQL; other databases have no trigger of this kind, and the chain still
// shows any change there.
template <const char* Table> QStringList sealed(const QString& kind)
{
  // An exact, case-sensitive match; for any other kind the empty list means there is nothing to
  // run.
  if (kind != QLatin1String("POSTGRESQL"))
    return {};
  return DrawSchema::sealStatements(QLatin1String(Table));
}

// Named arrays because a string literal cannot be a template argument. Each one yields a separate
// sealed<> function with the table name built in, so that the function needs only the database
// kind.
constexpr char head[] = "TEN_DRAW";
constexpr char bidder[] = "TEN_DRAW_BIDDER";
constexpr char pick[] = "TEN_DRAW_PICK";
constexpr char absent[] = "TEN_DRAW_ABSENT";
constexpr char exclude[] = "TEN_DRAW_EXCLUDE";

} // namespace

std::vector<ext::ExtensionTable> DrawSchema::tables()
{
  // The head table first: the others refer to it.
  return {
      {head, drawLines, sealed<head>},          {bidder, bidderLines, sealed<bidder>},
      {pick, pickLines, sealed<pick>},          {absent, absentLines, sealed<absent>},
      {exclude, excludeLines, sealed<exclude>},
  };
}

QStringList DrawSchema::tableNames()
{
  // Taken from tables(), so names and order cannot drift apart from what is created.
  QStringList names;
  for (const auto& table : tables())
    names << QLatin1String(table.name);
  return names;
}

// The trigger works per statement, the only level PostgreSQL allows for TRUNCATE, so an UPDATE
// that matches no row is refused as well. INSERT is left out, as new records must still be added.
// All tables share one function, which OR REPLACE lets each of them define again; the trigger is
// created plainly and would fail if it already existed. For TEN_DRAW_PICK it is named
// TEN_DRAW_PICK_SEALED.
QStringList DrawSchema::sealStatements(const QString& table)
{
  return {QStringLiteral(
              "CREATE OR REPLACE FUNCTION TEN_DRAW_SEALED() RETURNS trigger LANGUAGE plpgsql AS $$\n"
              "BEGIN\n"
              "  RAISE EXCEPTION '抽取记录不可更改或删除 (%)', TG_TABLE_NAME USING ERRCODE = '42501';\n"
              "END\n"
              "$$"),
          QStringLiteral("CREATE TRIGGER %1_SEALED BEFORE UPDATE OR DELETE OR TRUNCATE ON %1 "
                         "FOR EACH STATEMENT EXECUTE FUNCTION TEN_DRAW_SEALED()")
              .arg(table)};
}

} // namespace draw
