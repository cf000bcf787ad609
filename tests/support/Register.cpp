#include "tests/support/Register.h"

#include "tests/support/Databases.h"

Register::Register(std::function<void(const QString& sql)> exec) : exec_(std::move(exec)) {}

QString Register::parentOf(const QString& id)
{
  const qsizetype cut = id.lastIndexOf(QLatin1Char('.'), id.size() - 2);
  return cut < 0 ? QStringLiteral(".") : id.left(cut + 1);
}

// One pass of arg() for all values, so that a value holding "%1" is never taken for a place.

void Register::category(const QString& id, const QString& name, bool isClass, int inc, const QString& parent)
{
  exec_(QStringLiteral("INSERT INTO TEN_CATEGORY (Inc, Id, Item, Name, Parent, IsClass, Experts) "
                       "VALUES (%1, %2, 'x', %3, %4, %5, 5)")
            .arg(QString::number(inc), quoted(id), quoted(name), quoted(parent),
                 QString::number(isClass ? 1 : 0)));
}

void Register::expert(const QString& ident, const QString& name, int inc, const QString& columns,
                      const QString& values)
{
  exec_(QStringLiteral("INSERT INTO TEN_EXPERT (Inc, Ident, Name%1) VALUES (%2, %3, %4%5)")
            .arg(columns.isEmpty() ? QString() : QStringLiteral(", ") + columns, QString::number(inc),
                 quoted(ident), quoted(name), values.isEmpty() ? QString() : QStringLiteral(", ") + values));
}

void Register::holds(const QString& ident, const QString& category, bool audited, int inc)
{
  exec_(QStringLiteral("INSERT INTO TEN_ATTEND (Inc, Expert, Category, Auditing) VALUES (%1, %2, %3, %4)")
            .arg(QString::number(inc), quoted(ident), quoted(category), QString::number(audited ? 1 : 0)));
}
