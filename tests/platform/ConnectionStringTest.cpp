#include "platform/data/ConnectionString.h"

#include "platform/data/DatabaseError.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(ConnectionStringParsing, sqlite_strings_name_the_file_and_the_read_only_mode)
{
  const ConnectionTarget plain = parseConnectionString(QStringLiteral("sqlite:/data/专家.db"));
  EXPECT_EQ(plain.kind, ConnectionTarget::Kind::SQLite);
  EXPECT_EQ(plain.path, QStringLiteral("/data/专家.db"));
  EXPECT_FALSE(plain.readOnly);

  const ConnectionTarget readOnly = parseConnectionString(QStringLiteral("sqlite:x.db?mode=ro"));
  EXPECT_EQ(readOnly.path, QStringLiteral("x.db"));
  EXPECT_TRUE(readOnly.readOnly);
  EXPECT_FALSE(parseConnectionString(QStringLiteral("sqlite:x.db?mode=rw")).readOnly);
}

TEST(ConnectionStringParsing, postgresql_addresses_give_every_part_decoded)
{
  const ConnectionTarget target = parseConnectionString(QStringLiteral(
      "postgresql://ex%40pert:p%3Ass@db.example:6543/register?connect_timeout=3&sslmode=require"));
  EXPECT_EQ(target.kind, ConnectionTarget::Kind::PostgreSQL);
  EXPECT_EQ(target.host, QStringLiteral("db.example"));
  EXPECT_EQ(target.port, 6543);
  EXPECT_EQ(target.database, QStringLiteral("register"));
  EXPECT_EQ(target.userName, QStringLiteral("ex@pert"));
  EXPECT_EQ(target.password, QStringLiteral("p:ss"));
  EXPECT_EQ(target.options, QStringLiteral("connect_timeout=3;sslmode=require"));

  const ConnectionTarget defaults = parseConnectionString(QStringLiteral("postgres://u@[::1]/db"));
  EXPECT_EQ(defaults.host, QStringLiteral("::1"));
  EXPECT_EQ(defaults.port, 5432);
  EXPECT_TRUE(defaults.password.isEmpty());
  EXPECT_TRUE(defaults.options.isEmpty());
}

TEST(ConnectionStringParsing, malformed_strings_are_refused)
{
  for (const char* text :
       {"", "sqlite:", "sqlite:?mode=ro", "mysql://x@h/db", "postgresql://", "postgresql://user@/db",
        "postgresql://user@localhost:5432/", "postgresql://u@h:99999/db", "SQLITE:x.db"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parseConnectionString(QString::fromLatin1(text)), DatabaseError);
  }
}
