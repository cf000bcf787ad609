/*
 * Creates SYS_INC and a T_PERSON table that refers to it, with the column types spelled as the
 * tested database's dialect names them.
 */
#include "tests/support/PersonTable.h"

#include "platform/data/Dialect.h"

void createPersonTable(TestDatabase& db)
{
  const plat::Dialect dialect(db.backend() == Backend::SQLite ? plat::Dialect::Kind::SQLite
                                                              : plat::Dialect::Kind::PostgreSQL);
  // Must come first: T_PERSON's foreign key needs SYS_INC to exist.
  db.createSysInc();
  // A marker may recur: %1 types both Inc and Score, %2 both Code and Name.
  db.exec(QStringLiteral("CREATE TABLE T_PERSON (Inc %1 NOT NULL REFERENCES SYS_INC (Inc), "
                         "Code %2(18) NOT NULL, Name %2(16) NOT NULL, Flag %3 DEFAULT 0, "
                         "Born %4, Note %5, Photo %6, Score %1, "
                         "CONSTRAINT PK_T_PERSON PRIMARY KEY (Inc, Code))")
              .arg(dialect.typeName(3), dialect.typeName(1), dialect.typeName(5), dialect.typeName(11),
                   dialect.typeName(16), dialect.typeName(15)));
}
