/*
 * Looks up and adds tenants in SYS_INC. refusal() holds the rules for a name and add() applies
 * them before writing; both trim the name first, so surrounding spaces never make it a different
 * one.
 */
#include "desk/Tenants.h"

#include "platform/data/DataSet.h"

#include <stdexcept>

Tenants::Tenants(QString connectionString)
    : connectionString_(std::move(connectionString))
{
}

// Returns an empty string when the name can be used, otherwise the message for the user. The cheap
// checks come before the query.
QString Tenants::refusal(const QString& name) const
{
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty())
    return QStringLiteral("单位名称不能为空。");
  if (trimmed.size() > maxNameLength)
    return QStringLiteral("单位名称最长 %1 个字符, 而这个名称有 %2 个。").arg(maxNameLength).arg(trimmed.size());
  plat::Query used;
  used.setConnectionString(connectionString_);
  used.setSql({QStringLiteral("SELECT Inc FROM SYS_INC WHERE Name = :Name")});
  used.setParam(QStringLiteral("Name"), trimmed);
  used.open();
  if (!used.isEmpty())
    return QStringLiteral("单位名称 \"%1\" 已被单位 %2 使用。").arg(trimmed).arg(used.fieldByName(QStringLiteral("Inc")).asInteger());
  return {};
}

int Tenants::add(const QString& name)
{
  if (const QString why = refusal(name); !why.isEmpty())
    throw std::runtime_error(why.toStdString());
  const QString trimmed = name.trimmed();
  // One statement takes the next key and writes the row, and holds back a name used meanwhile.
  plat::Query insert;
  insert.setConnectionString(connectionString_);
  insert.setSql({QStringLiteral("INSERT INTO SYS_INC (Inc, Name)"),
                 QStringLiteral("SELECT NextInc, :Name FROM (SELECT COALESCE(MAX(Inc), 0) + 1 AS NextInc FROM SYS_INC) Next"),
                 QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM SYS_INC WHERE Name = :Used)")});
  insert.setParam(QStringLiteral("Name"), trimmed);
  insert.setParam(QStringLiteral("Used"), trimmed);
  insert.execSql();
  // No row was written because the name was taken after the first check. Asking refusal() again
  // yields a message that names its holder.
  if (insert.rowsAffected() != 1)
    throw std::runtime_error(refusal(name).toStdString());
  plat::Query added;
  added.setConnectionString(connectionString_);
  // The key was computed inside the database, so it is read back through the name, which the
  // insert let through only while unused.
  added.setSql({QStringLiteral("SELECT Inc FROM SYS_INC WHERE Name = :Name")});
  added.setParam(QStringLiteral("Name"), trimmed);
  added.open();
  return added.fieldByName(QStringLiteral("Inc")).asInteger();
}

QString Tenants::name(int inc) const
{
  plat::Query tenant;
  tenant.setConnectionString(connectionString_);
  tenant.setSql({QStringLiteral("SELECT Name FROM SYS_INC WHERE Inc = :Inc")});
  tenant.setParam(QStringLiteral("Inc"), inc);
  tenant.open();
  // An unknown tenant gives an empty name, not an exception.
  return tenant.isEmpty() ? QString() : tenant.fieldByName(QStringLiteral("Name")).asString();
}
