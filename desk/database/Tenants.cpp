/*
 * Looks up, checks and adds tenants in the SYS_INC table. Adding takes a write lock first, then
 * checks the name, then works out the next key and inserts the row, all within one transaction.
 * That order matters: a name or key read before the lock could be taken by another user before the
 * insert.
 */
#include "desk/database/Tenants.h"

#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <stdexcept>

namespace desk {

Tenants::Tenants(QString connectionString) : connectionString_(std::move(connectionString)) {}

QString Tenants::refusal(const QString& name) const
{
  // Surrounding blanks do not count, neither for the length nor for the comparison; add() trims
  // the same way, so the name checked is the name stored.
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty())
    return QStringLiteral("单位名称不能为空。");
  // A name of exactly 64 passes and 65 is refused. The size counts UTF-16 units, so a character
  // outside the basic plane counts as two.
  if (trimmed.size() > maxNameLength)
    return QStringLiteral("单位名称最长 %1 个字符, 而这个名称有 %2 个。")
        .arg(maxNameLength)
        .arg(trimmed.size());
  plat::Query used;
  used.setConnectionString(connectionString_);
  used.setSql({QStringLiteral("SELECT Inc FROM SYS_INC WHERE Name = :Name")});
  used.setParam(QStringLiteral("Name"), trimmed);
  used.open();
  if (!used.isEmpty())
    return QStringLiteral("单位名称 \"%1\" 已被单位 %2 使用。")
        .arg(trimmed)
        .arg(used.fieldByName(QStringLiteral("Inc")).asInteger());
  return {};
}

int Tenants::add(const QString& name)
{
  const QString trimmed = name.trimmed();
  plat::Transaction transaction(plat::Connection::forString(connectionString_));
  // Touching the first tenant's row takes the write lock on SQLite and PostgreSQL alike, so two
  // users adding at once go one after the other: neither takes a key or a name the other took.
  plat::Query lock;
  lock.setConnectionString(connectionString_);
  // Setting the key to itself changes no data; the statement is there only for its lock.
  lock.setSql({QStringLiteral("UPDATE SYS_INC SET Inc = Inc WHERE Inc = (SELECT MIN(Inc) FROM SYS_INC)")});
  lock.execSql();
  // Throwing here skips the commit, so the transaction ends without a new tenant.
  if (const QString why = refusal(trimmed); !why.isEmpty())
    throw std::runtime_error(why.toStdString());
  plat::Query next;
  next.setConnectionString(connectionString_);
  // Keys 1, 2 and 5 give 6, so gaps are not filled. On an empty table MAX is null, which COALESCE
  // turns into 0, and the first key is 1.
  next.setSql({QStringLiteral("SELECT COALESCE(MAX(Inc), 0) + 1 AS NextInc FROM SYS_INC")});
  next.open();
  const int inc = next.fieldByName(QStringLiteral("NextInc")).asInteger();
  next.close();
  plat::Query insert;
  insert.setConnectionString(connectionString_);
  insert.setSql({QStringLiteral("INSERT INTO SYS_INC (Inc, Name) VALUES (:Inc, :Name)")});
  insert.setParam(QStringLiteral("Inc"), inc);
  insert.setParam(QStringLiteral("Name"), trimmed);
  insert.execSql();
  transaction.commit();
  return inc;
}

QString Tenants::name(int inc) const
{
  plat::Query tenant;
  tenant.setConnectionString(connectionString_);
  tenant.setSql({QStringLiteral("SELECT Name FROM SYS_INC WHERE Inc = :Inc")});
  tenant.setParam(QStringLiteral("Inc"), inc);
  tenant.open();
  return tenant.isEmpty() ? QString() : tenant.fieldByName(QStringLiteral("Name")).asString();
}

} // namespace desk
