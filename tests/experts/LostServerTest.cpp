/*
 * Checks that a load interrupted by the database server shows the expert whole or not at all. A
 * case starts a private server, has the module create its tables, and stores one expert with one
 * audited and one applied category. A statement hook then stops the server in the middle of
 * LoadExpert, with or without a restart. After a restart the load must succeed without a message;
 * otherwise one error and an unopened sheet are expected, and the same sheet must load once the
 * server is back.
 */
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/Form.h"
#include "tests/experts/ExpertSheet.h"
#include "tests/support/PrivateServer.h"

#include <QApplication>
#include <QTest>

namespace {

const QString kIdent = QStringLiteral("110105197503120041");

void run(const QString& connectionString, const QString& statements)
{
  // The text is cut at each semicolon, so a literal must not contain one, and a trailing one would
  // yield an empty statement.
  for (const QString& statement : statements.split(QLatin1Char(';'))) {
    plat::Query query;
    query.setConnectionString(connectionString);
    query.setParamCheck(false);
    query.setSql({statement});
    // A failure here ends this helper but not the test that called it.
    ASSERT_NO_THROW(query.execSql()) << statement.toStdString();
  }
}

// The server goes away between two statements of the sheet's load: the hook stops it right
// before the statement that reads the named table, and starts it again when asked.
struct Cut {
  // Also the test's name suffix, so it must be unique and made of letters, digits and underscores.
  const char* what;
  const char* before; // a piece of the statement it stops the server before
  bool restart;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Cut.
// Failures then show the case's name.
void PrintTo(const Cut& cut, std::ostream* os)
{
  *os << cut.what;
}

class LostServer : public testing::TestWithParam<Cut> {};

TEST_P(LostServer, a_load_cut_by_the_server_shows_the_whole_expert_or_none_of_him)
{
  if (const QString reason = PrivateServer::unavailable(); !reason.isEmpty())
    GTEST_SKIP() << reason.toStdString();
  const Cut cut = GetParam();
  PrivateServer server;
  ASSERT_TRUE(server.running()) << server.report().toStdString();
  const QString connectionString = server.connectionString();
  run(connectionString,
      QStringLiteral("CREATE TABLE SYS_INC (Inc INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(64));"
                     "INSERT INTO SYS_INC (Inc, Name) VALUES (1, '第一单位')"));
  QStringList errors;
  plat::setErrorReport([&errors](const QString& text) { errors << text; });
  {
    auto host = std::make_unique<TestHost>(connectionString);
    {
      TUserForm form(nullptr, 0);
      host->fillServices(&form);
      ASSERT_TRUE(TableMaintenance(&form)) << host->openErrors.join(QLatin1Char('\n')).toStdString();
    }
    // One arg call fills each `%1`, so the expert and both TEN_ATTEND rows share the Ident. '01.'
    // is audited and '01.01.' is not, hence the count of 1 in each list below.
    run(connectionString,
        QStringLiteral(
            "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES (1, '01.', "
            "'01', '工程类', '.', 1, 0);"
            "INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) VALUES (1, '01.01.', "
            "'01', '土建', '01.', 0, 5);"
            "INSERT INTO TEN_EXPERT (Inc, Ident, Name, Sex) VALUES (1, '%1', '李四', 0);"
            "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, '%1', '01.', 1);"
            "INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (1, '%1', '01.01.', 0)")
            .arg(kIdent));

    auto* sheet = plat::create<Sheet>(host.get());
    sheet->grant(true, true, true);
    sheet->setCaption(QStringLiteral("专家登记表"));
    sheet->show();

    // Makes the cut a single one. The hook captures this and `seen` by reference, so it is removed
    // right after the load.
    bool armed = true;
    QStringList seen;
    plat::Connection& connection = plat::Connection::forString(connectionString);
    connection.setStatementHook([&](const QString& statement) {
      seen << statement;
      if (!armed || !statement.contains(QLatin1String(cut.before), Qt::CaseInsensitive))
        return;
      // Disarmed before the stop: the statement is read again after a restart, and that second run
      // would match and stop the server once more.
      armed = false;
      EXPECT_TRUE(server.stop()) << server.report().toStdString();
      if (cut.restart) {
        EXPECT_TRUE(server.start()) << server.report().toStdString();
      }
    });
    // Starts as false, so a load that leaves by an exception counts as not loaded.
    bool loaded = false;
    plat::guarded([&] { loaded = sheet->LoadExpert(kIdent); });
    connection.setStatementHook({});
    EXPECT_FALSE(armed) << "the load ran no statement with " << cut.before << ":\n"
                        << seen.join(QLatin1Char('\n')).toStdString();
    // An error may arrive through the report handler or through the host; the two lists are judged
    // together.
    const QStringList shown = errors + host->openErrors;
    if (cut.restart) {
      // Read once more on the reopened connection: the user sees him whole and nothing else
      EXPECT_TRUE(loaded);
      EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(sheet->audited()->count(), 1);
      EXPECT_EQ(sheet->applied()->count(), 1);
      EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  李四"));
    } else {
      // The server stays away: the error shows, and no half of the expert
      EXPECT_FALSE(loaded);
      EXPECT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
      EXPECT_FALSE(sheet->data()->active());
      EXPECT_EQ(sheet->audited()->count(), 0);
      EXPECT_EQ(sheet->applied()->count(), 0);
      EXPECT_EQ(sheet->caption(), QStringLiteral("专家登记表  -  [未打开]"));
      EXPECT_FALSE(host->toolState(sheet, tbSave));
      // The failed load must leave the sheet usable: the same object loads again, and 1 audited
      // plus 1 applied category make 2.
      ASSERT_TRUE(server.start()) << server.report().toStdString();
      errors.clear();
      host->openErrors.clear();
      ASSERT_TRUE(sheet->LoadExpert(kIdent));
      EXPECT_EQ(sheet->audited()->count() + sheet->applied()->count(), 2);
    }
    delete sheet;
  }
  // The handler refers to the local `errors`, so it goes before that list does. The connection is
  // closed while the server object still exists.
  plat::setErrorReport({});
  plat::Connection::close(connectionString);
}

// `TEN_ATTEND` cuts at the first statement that names that table, `SELECT * FROM TEN_EXPERT` at
// the read of the full record. Each point is tried with and without a restart.
INSTANTIATE_TEST_SUITE_P(
    Cuts, LostServer,
    testing::Values(Cut{"restart_before_the_lists", "TEN_ATTEND", true},
                    Cut{"restart_between_the_lists_and_the_record", "SELECT * FROM TEN_EXPERT", true},
                    Cut{"stop_between_the_lists_and_the_record", "SELECT * FROM TEN_EXPERT", false},
                    Cut{"stop_before_the_lists", "TEN_ATTEND", false}),
    [](const testing::TestParamInfo<Cut>& info) { return std::string(info.param.what); });

} // namespace
