#include "platform/data/Connection.h"

#include "platform/data/ConnectionString.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/sql/PgSession.h"
#include "platform/data/sql/SqlSession.h"
#include "platform/data/sql/SqliteSession.h"

#include <utility>

namespace plat {

namespace {

std::map<QString, std::unique_ptr<Connection>>& registry()
{
  static std::map<QString, std::unique_ptr<Connection>> connections;
  return connections;
}

} // namespace

Connection& Connection::forString(const QString& connectionString)
{
  auto& connections = registry();
  if (const auto found = connections.find(connectionString); found != connections.end())
    return *found->second;

  static int serial = 0;
  const QString name = QStringLiteral("plat-connection-%1").arg(++serial);
  const ConnectionTarget target = parseConnectionString(connectionString);
  const bool sqlite = target.kind == ConnectionTarget::Kind::SQLite;
  auto connection = std::make_unique<Connection>(
      connectionString, name, Dialect(sqlite ? Dialect::Kind::SQLite : Dialect::Kind::PostgreSQL));
  std::unique_ptr<Session> backend;
  if (sqlite)
    backend = std::make_unique<SqliteSession>(target.path, target.readOnly);
  else
    backend = std::make_unique<PgSession>(target);
  connection->session_ = std::make_unique<SqlSession>(*connection, std::move(backend));
  connection->open();
  return *connections.emplace(connectionString, std::move(connection)).first->second;
}

Connection* Connection::named(const QString& name)
{
  for (const auto& [string, connection] : registry())
    if (connection->name_ == name)
      return connection.get();
  return nullptr;
}

void Connection::closeAll()
{
  registry().clear();
}

void Connection::close(const QString& connectionString)
{
  registry().erase(connectionString);
}

Connection::Connection(QString connectionString, QString name, Dialect dialect)
    : string_(std::move(connectionString)), name_(std::move(name)), dialect_(dialect)
{
}

Connection::~Connection() = default;

void Connection::open()
{
  session_->open();
}

void Connection::ensureOpen()
{
  session_->ensureOpen();
}

void Connection::forgetStatements()
{
  session_->forgetStatements();
}

bool Connection::updateStatistics() noexcept
{
  try {
    session_->exec(dialect_.statisticsStatement(), false);
    return true;
  } catch (...) {
    return false;
  }
}

bool Connection::tableExists(const QString& table)
{
  Session& backend = session_->backend();
  try {
    return dialect_.tableExists(backend, table);
  } catch (const DatabaseError& error) {
    session_->checkLost(error);
  }
}

const std::map<QString, FieldType>& Connection::columnTypes(const QString& table)
{
  const QString key = lowerName(table);
  if (const auto found = types_.find(key); found != types_.end())
    return found->second;
  Session& backend = session_->backend();
  std::map<QString, FieldType> types;
  try {
    types = dialect_.columnTypes(backend, table);
  } catch (const DatabaseError& error) {
    session_->checkLost(error);
  }
  // A table that is missing now may be created later: only what was found is kept.
  if (types.empty()) {
    static const std::map<QString, FieldType> none;
    return none;
  }
  return types_.emplace(key, std::move(types)).first->second;
}

const QStringList& Connection::primaryKey(const QString& table)
{
  const QString key = lowerName(table);
  if (const auto found = keys_.find(key); found != keys_.end())
    return found->second;
  Session& backend = session_->backend();
  QStringList columns;
  try {
    columns = dialect_.primaryKey(backend, table);
  } catch (const DatabaseError& error) {
    session_->checkLost(error);
  }
  if (columns.isEmpty())
    throw DatabaseError(QStringLiteral("table %1 has no primary key: its rows cannot be written").arg(table));
  return keys_.emplace(key, std::move(columns)).first->second;
}

QString lowerName(const QString& name)
{
  bool upper = false;
  for (const QChar c : name) {
    if (c.unicode() >= 0x80)
      return name.toLower();
    upper = upper || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
  }
  if (!upper)
    return name;
  QString lower = name;
  for (QChar& c : lower)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
      c = QChar(c.unicode() + ('a' - 'A'));
  return lower;
}

} // namespace plat
