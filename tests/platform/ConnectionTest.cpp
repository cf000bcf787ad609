#include "platform/data/Connection.h"

#include "platform/data/DataSet.h"
#include "platform/data/sql/SqlSession.h"
#include "tests/support/PersonTable.h"
#include "tests/support/PrivateServer.h"

#include <QTimeZone>

using namespace plat;

namespace {

// The first value of the first row a statement returns, as text; empty when none.
QString firstValue(SqlSession& session, const QString& text)
{
  const std::unique_ptr<Statement> statement = session.statement(text);
  session.run(*statement);
  if (!statement->next())
    return {};
  const std::string_view bytes = statement->bytes(0);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString valueOf(Statement& statement)
{
  const std::string_view bytes = statement.bytes(0);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

class ConnectionTest : public DatabaseTest {};

TEST(ConnectionStrings, malformed_strings_are_refused_with_a_clear_text)
{
  const std::vector<const char*> strings = {"",
                                            "sqlite:",
                                            "mysql://x@h/db",
                                            "postgresql://",
                                            "postgresql://user@/db",
                                            "postgresql://user@localhost:5432/"};
  for (const char* text : strings) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Connection::forString(QString::fromLatin1(text)), DatabaseError);
  }
}

TEST(ConnectionStrings, a_refused_login_never_shows_the_password)
{
  try {
    Connection::forString(QStringLiteral("postgresql://nobody:Secr3tPw@127.0.0.1:1/none"));
    ADD_FAILURE() << "a connection to port 1 was opened";
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(error.text().contains(QStringLiteral("Secr3tPw"))) << error.what();
    EXPECT_FALSE(error.text().isEmpty());
  }
}

TEST(Dialects, type_names_follow_the_field_type_codes)
{
  const Dialect sqlite(Dialect::Kind::SQLite), postgres(Dialect::Kind::PostgreSQL);
  const std::vector<std::tuple<int, const char*, const char*>> names = {
      {1, "VARCHAR", "VARCHAR"},      {3, "INTEGER", "INTEGER"},
      {4, "INTEGER", "INTEGER"},      {5, "SMALLINT", "SMALLINT"},
      {11, "TIMESTAMP", "TIMESTAMP"}, {15, "BLOB", "BYTEA"},
      {16, "TEXT", "TEXT"},           {2, "", ""}};
  for (const auto& [code, onSqlite, onPostgres] : names) {
    EXPECT_EQ(sqlite.typeName(code), QString::fromLatin1(onSqlite)) << code;
    EXPECT_EQ(postgres.typeName(code), QString::fromLatin1(onPostgres)) << code;
  }
  EXPECT_EQ(sqlite.kindName(), QStringLiteral("SQLITE"));
  EXPECT_EQ(postgres.kindName(), QStringLiteral("POSTGRESQL"));
}

TEST(Dialects, each_database_tells_constraint_refusals_and_lost_connections_by_its_own_codes)
{
  using Cause = DatabaseError::Cause;
  const std::vector<std::tuple<Dialect::Kind, const char*, Cause>> cases = {
      {Dialect::Kind::PostgreSQL, "23505", Cause::Constraint},     // unique
      {Dialect::Kind::PostgreSQL, "23503", Cause::Constraint},     // foreign key
      {Dialect::Kind::PostgreSQL, "23502", Cause::Constraint},     // not null
      {Dialect::Kind::PostgreSQL, "08006", Cause::ConnectionLost}, // connection failure
      {Dialect::Kind::PostgreSQL, "57P01", Cause::ConnectionLost}, // administrator shutdown
      {Dialect::Kind::PostgreSQL, "42P01", Cause::Other},          // undefined table
      {Dialect::Kind::PostgreSQL, "2350", Cause::Other},
      {Dialect::Kind::PostgreSQL, "", Cause::Other},
      {Dialect::Kind::SQLite, "2067", Cause::Constraint}, // unique
      {Dialect::Kind::SQLite, "787", Cause::Constraint},  // foreign key
      {Dialect::Kind::SQLite, "1299", Cause::Constraint}, // not null
      {Dialect::Kind::SQLite, "19", Cause::Constraint},
      {Dialect::Kind::SQLite, "1", Cause::Other},
      {Dialect::Kind::SQLite, "5", Cause::Other}, // busy
      {Dialect::Kind::SQLite, "08006", Cause::Other},
      {Dialect::Kind::SQLite, "", Cause::Other},
  };
  for (const auto& [kind, code, cause] : cases) {
    const DatabaseError error = Dialect(kind).error(QStringLiteral("refused"), QString::fromLatin1(code));
    SCOPED_TRACE(Dialect(kind).kindName().toStdString() + " " + code);
    EXPECT_EQ(error.cause(), cause);
    EXPECT_EQ(error.isConstraintViolation(), cause == Cause::Constraint);
    EXPECT_EQ(error.isConnectionLost(), cause == Cause::ConnectionLost);
    EXPECT_EQ(error.nativeCode(), QString::fromLatin1(code));
    EXPECT_EQ(error.text(), QStringLiteral("refused"));
  }
}

TEST_P(ConnectionTest, one_shared_connection_per_string_with_its_settings)
{
  Connection& first = Connection::forString(db().connectionString());
  Connection& again = Connection::forString(db().connectionString());
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(first.dialect().kindName(), db().kind());
  SqlSession& session = first.session();
  if (db().backend() == Backend::SQLite) {
    EXPECT_EQ(firstValue(session, QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(firstValue(session, QStringLiteral("SELECT 'a' LIKE 'A'")), QStringLiteral("0"));
  } else {
    EXPECT_EQ(firstValue(session, QStringLiteral("SHOW TimeZone")),
              QString::fromUtf8(QTimeZone::systemTimeZoneId()));
  }
}

TEST_P(ConnectionTest, metadata_finds_tables_types_and_keys_whatever_the_case)
{
  createPersonTable(db());
  Connection& connection = Connection::forString(db().connectionString());
  EXPECT_TRUE(connection.tableExists(QStringLiteral("T_PERSON")));
  EXPECT_TRUE(connection.tableExists(QStringLiteral("t_person")));
  EXPECT_FALSE(connection.tableExists(QStringLiteral("T_MISSING")));
  EXPECT_EQ(connection.primaryKey(QStringLiteral("T_PERSON")).join(',').toLower(),
            QStringLiteral("inc,code"));
  const auto& types = connection.columnTypes(QStringLiteral("T_Person"));
  EXPECT_EQ(types.at(QStringLiteral("flag")), FieldType::Boolean);
  EXPECT_EQ(types.at(QStringLiteral("photo")), FieldType::Blob);
  EXPECT_EQ(types.at(QStringLiteral("note")), FieldType::Memo);
  EXPECT_EQ(types.at(QStringLiteral("born")), FieldType::DateTime);
  EXPECT_THROW(connection.primaryKey(QStringLiteral("SYS_NOKEY_MISSING")), DatabaseError);
}

TEST_P(ConnectionTest, a_lost_connection_is_reopened_for_a_read_and_reported_for_a_write)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "only a server connection can be lost";
  createPersonTable(db());
  Query pid;
  pid.setConnectionString(db().connectionString());
  pid.setSql({QStringLiteral("SELECT pg_backend_pid() AS pid")});
  auto terminate = [&] {
    pid.open();
    const int backend = pid.fieldByName(QStringLiteral("pid")).asInteger();
    pid.close();
    db().select(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    return backend;
  };

  // A read runs once more on the reopened connection, with the session settings again.
  int backend = terminate();
  Query people;
  people.setConnectionString(db().connectionString());
  people.setSql({QStringLiteral("SELECT * FROM T_PERSON")});
  EXPECT_NO_THROW(people.open());
  EXPECT_TRUE(people.active());
  pid.open();
  EXPECT_NE(pid.fieldByName(QStringLiteral("pid")).asInteger(), backend);
  pid.close();

  // A write is reported, not repeated; the next statement reopens.
  terminate();
  Query insert;
  insert.setConnectionString(db().connectionString());
  insert.setSql({QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Zhang')")});
  try {
    insert.execSql();
    ADD_FAILURE() << "the statement ran on a terminated connection";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.isConnectionLost()) << error.what() << " code " << error.nativeCode().toStdString();
  }
  EXPECT_TRUE(db().select(QStringLiteral("SELECT Code FROM T_PERSON")).empty());
  EXPECT_NO_THROW(insert.execSql());
  EXPECT_EQ(db().select(QStringLiteral("SELECT Code FROM T_PERSON")).size(), 1u);
  EXPECT_EQ(
      firstValue(Connection::forString(db().connectionString()).session(), QStringLiteral("SHOW TimeZone")),
      QString::fromUtf8(QTimeZone::systemTimeZoneId()));
}

TEST_P(ConnectionTest, an_sqlite_file_opened_read_only_reads_and_refuses_writes)
{
  if (db().backend() != Backend::SQLite)
    GTEST_SKIP() << "the read-only option is SQLite's";
  createPersonTable(db());
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Zhang')"));
  const QString readOnly = db().connectionString() + QStringLiteral("?mode=ro");
  Query people;
  people.setConnectionString(readOnly);
  people.setSql({QStringLiteral("SELECT * FROM T_PERSON")});
  people.open();
  EXPECT_EQ(people.recordCount(), 1);
  people.close();
  Query insert;
  insert.setConnectionString(readOnly);
  insert.setSql({QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A2', 'Li')")});
  EXPECT_THROW(insert.execSql(), DatabaseError);
  Connection::close(readOnly);
  EXPECT_EQ(db().select(QStringLiteral("SELECT Code FROM T_PERSON")).size(), 1u);
}

// The server itself goes away under an open connection and comes back on the same port.
TEST(ServerConnection, a_stopped_server_is_reported_once_and_reconnected_after_its_restart)
{
  if (const QString reason = PrivateServer::unavailable(); !reason.isEmpty())
    GTEST_SKIP() << reason.toStdString();
  const QString systemZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  // The server's own zone is not this machine's: only redone session settings show the latter.
  const QString serverZone = systemZone == QLatin1String("Asia/Kathmandu")
                                 ? QStringLiteral("America/St_Johns")
                                 : QStringLiteral("Asia/Kathmandu");
  PrivateServer server({QStringLiteral("TimeZone=") + serverZone});
  ASSERT_TRUE(server.running()) << server.report().toStdString();

  Query setup;
  setup.setConnectionString(server.connectionString());
  setup.setParamCheck(false);
  setup.setSql({QStringLiteral("CREATE TABLE T_NOTE (Id INTEGER PRIMARY KEY, Text VARCHAR(20))")});
  ASSERT_NO_THROW(setup.execSql());
  setup.setSql({QStringLiteral("INSERT INTO T_NOTE (Id, Text) VALUES (1, 'kept')")});
  ASSERT_NO_THROW(setup.execSql());

  Query notes;
  notes.setConnectionString(server.connectionString());
  notes.setSql({QStringLiteral("SELECT Text, current_setting('TimeZone') AS zone, pg_backend_pid() AS pid "
                               "FROM T_NOTE")});
  int backend = 0;
  auto expectSession = [&] {
    ASSERT_NO_THROW(notes.open());
    EXPECT_EQ(notes.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("kept"));
    EXPECT_EQ(notes.fieldByName(QStringLiteral("zone")).asString(), systemZone);
    const int pid = notes.fieldByName(QStringLiteral("pid")).asInteger();
    EXPECT_NE(pid, backend);
    backend = pid;
    notes.close();
  };
  auto expectLost = [&] {
    try {
      notes.open();
      ADD_FAILURE() << "a statement ran on a stopped server";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.isConnectionLost()) << error.what() << " code " << error.nativeCode().toStdString();
    }
    EXPECT_FALSE(notes.active());
  };
  {
    SCOPED_TRACE("first open");
    ASSERT_NO_FATAL_FAILURE(expectSession());
    Query defaults;
    defaults.setConnectionString(server.connectionString());
    defaults.setSql({QStringLiteral("SELECT reset_val AS zone FROM pg_settings WHERE name = 'TimeZone'")});
    ASSERT_NO_THROW(defaults.open());
    EXPECT_EQ(defaults.fieldByName(QStringLiteral("zone")).asString(), serverZone);
  }
  {
    SCOPED_TRACE("one statement while the server is down");
    ASSERT_TRUE(server.stop()) << server.report().toStdString();
    expectLost();
    ASSERT_TRUE(server.start()) << server.report().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectSession());
  }
  {
    SCOPED_TRACE("two statements while the server is down");
    ASSERT_TRUE(server.stop()) << server.report().toStdString();
    expectLost();
    try {
      notes.open();
      ADD_FAILURE() << "a statement ran on a stopped server";
    } catch (const DatabaseError& error) {
      // The loss was told already: this is a refused reopening.
      EXPECT_FALSE(error.isConnectionLost()) << error.what();
      EXPECT_FALSE(error.text().isEmpty());
    }
    EXPECT_FALSE(notes.active());
    ASSERT_TRUE(server.start()) << server.report().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectSession());
  }
}

TEST_P(ConnectionTest, a_repeated_statement_is_prepared_once_and_lent_to_one_user_at_a_time)
{
  createPersonTable(db());
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Zhang')"));
  SqlSession& connection = Connection::forString(db().connectionString()).session();
  const QString text = QStringLiteral("SELECT Name FROM T_PERSON WHERE Code = :c");
  // A statement given back keeps what was bound to it: that tells the same one comes again.
  auto heldCode = [&connection](const QString& statement) {
    return connection.prepared(statement)->bound(QStringLiteral("c")).toString();
  };
  {
    CachedQuery first = connection.prepared(text);
    first->bind(QStringLiteral("c"), QStringLiteral("A1"));
    connection.run(*first);
    ASSERT_TRUE(first->next());
    EXPECT_EQ(valueOf(*first), QStringLiteral("Zhang"));
    EXPECT_EQ(heldCode(text), QString()) << "a statement on loan was lent twice";
  }
  EXPECT_EQ(heldCode(text), QStringLiteral("A1"));
  // Given back finished: a write on the connection is not held up by an unread result.
  {
    CachedQuery read = connection.prepared(text);
    read->bind(QStringLiteral("c"), QStringLiteral("A1"));
    connection.run(*read);
  }
  EXPECT_NO_THROW(connection.exec(QStringLiteral("UPDATE T_PERSON SET Name = 'Li'")));

  // Whatever runs through exec may have changed a table: every cached statement is dropped.
  EXPECT_EQ(heldCode(text), QString());
  {
    CachedQuery read = connection.prepared(text);
    read->bind(QStringLiteral("c"), QStringLiteral("A1"));
    connection.run(*read);
    ASSERT_TRUE(read->next());
    EXPECT_EQ(valueOf(*read), QStringLiteral("Li"));
  }
  // Only the most recently used ones are kept.
  for (int i = 0; i < 32; ++i)
    heldCode(text + QStringLiteral(" AND Score = %1").arg(i));
  EXPECT_EQ(heldCode(text), QString());
}

TEST_P(ConnectionTest, a_write_the_server_refuses_only_when_it_commits_is_reported_and_nothing_stays)
{
  if (db().backend() != Backend::PostgreSQL)
    GTEST_SKIP() << "a check deferred to the commit is PostgreSQL's";
  createPersonTable(db());
  db().exec(QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, 'A1', 'Zhang')"));
  QString error;
  ASSERT_TRUE(db().tryExec(QStringLiteral("CREATE FUNCTION refuse_late() RETURNS trigger LANGUAGE plpgsql AS "
                                          "$$ BEGIN RAISE EXCEPTION 'refused at commit' USING ERRCODE = "
                                          "'23514'; END $$"),
                           &error))
      << error.toStdString();
  db().exec(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_late AFTER INSERT OR UPDATE ON T_PERSON "
                           "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION refuse_late()"));

  SqlSession& connection = Connection::forString(db().connectionString()).session();
  for (const QString& write :
       {QStringLiteral("INSERT INTO T_PERSON (Inc, Code, Name) VALUES (1, :c, 'Wang')"),
        QStringLiteral("UPDATE T_PERSON SET Name = 'Wang' WHERE Code = :c")}) {
    SCOPED_TRACE(write.toStdString());
    CachedQuery statement = connection.prepared(write);
    statement->bind(QStringLiteral("c"),
                    write.startsWith(QLatin1String("INSERT")) ? QStringLiteral("B2") : QStringLiteral("A1"));
    try {
      connection.run(*statement);
      ADD_FAILURE() << "a write the server took back passed for stored";
    } catch (const DatabaseError& refused) {
      EXPECT_EQ(refused.nativeCode(), QStringLiteral("23514"));
      EXPECT_TRUE(refused.isConstraintViolation());
    }
  }
  EXPECT_EQ(db().select(QStringLiteral("SELECT Code, Name FROM T_PERSON")),
            (std::vector<QVariantList>{{QStringLiteral("A1"), QStringLiteral("Zhang")}}));
  // The connection goes on as before.
  EXPECT_EQ(firstValue(connection, QStringLiteral("SELECT Name FROM T_PERSON")), QStringLiteral("Zhang"));
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest, allBackends(), backendName);

} // namespace
