#include "platform/data/ConnectionString.h"

#include "platform/data/DatabaseError.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace plat {

ConnectionTarget parseConnectionString(const QString& connectionString)
{
  ConnectionTarget target;
  if (connectionString.startsWith(QLatin1String("sqlite:"))) {
    QString path = connectionString.mid(7);
    // A query part tells connections apart; "mode=ro" in it opens the file read-only.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    const QUrlQuery items(query < 0 ? QString() : path.mid(query + 1));
    path = path.left(query < 0 ? path.size() : query);
    if (path.isEmpty())
      throw DatabaseError(QStringLiteral("the connection string names no database file"));
    target.kind = ConnectionTarget::Kind::SQLite;
    target.path = path;
    target.readOnly = items.queryItemValue(QStringLiteral("mode")) == QLatin1String("ro");
    return target;
  }
  if (connectionString.startsWith(QLatin1String("postgresql://")) ||
      connectionString.startsWith(QLatin1String("postgres://"))) {
    const QUrl url(connectionString, QUrl::StrictMode);
    const QString database = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || database.isEmpty())
      throw DatabaseError(QStringLiteral("the connection string is not a PostgreSQL address "
                                         "of the form postgresql://user@host:port/database"));
    target.kind = ConnectionTarget::Kind::PostgreSQL;
    target.host = url.host();
    target.port = url.port(5432);
    target.database = database;
    target.userName = url.userName(QUrl::FullyDecoded);
    target.password = url.password(QUrl::FullyDecoded);
    QStringList options;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
      options << key + QLatin1Char('=') + value;
      target.optionItems.emplace_back(key, value);
    }
    target.options = options.join(QLatin1Char(';'));
    return target;
  }
  throw DatabaseError(QStringLiteral("unknown kind of connection string; expected sqlite:PATH "
                                     "or postgresql://user@host:port/database"));
}

} // namespace plat
