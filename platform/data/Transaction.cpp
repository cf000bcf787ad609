/*
 * Ties a BEGIN to an object's lifetime and keeps two shared maps, by connection name: the open
 * transaction and the undo actions a rollback must run. Actions registered with no transaction
 * open are dropped.
 */
#include "platform/data/Transaction.h"

#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/sql/SqlSession.h"

#include <QtGlobal>

namespace plat {

Transaction::Transaction(Connection& connection) : connection_(&connection), name_(connection.name())
{
  // Registered only after the server accepts the BEGIN; if that throws, no destructor runs and no
  // entry is left behind.
  connection.session().command(connection.dialect().beginWrite());
  open_ = true;
  openOn()[name_] = this;
}

Transaction::~Transaction()
{
  if (!open_)
    return;
  openOn().erase(name_);
  Connection* connection = Connection::named(name_);
  if (!connection || !connection->session().isOpen()) {
    undo(); // the server has dropped the transaction with the connection
    return;
  }
  try {
    connection->session().command(QStringLiteral("ROLLBACK"));
  } catch (const DatabaseError& error) {
    qWarning("The transaction could not be rolled back: %s", error.what());
  }
  undo();
}

void Transaction::undo()
{
  // The list is taken out of the map before it runs, so an action that touches the map cannot
  // disturb the loop.
  std::vector<std::function<void()>> pending = std::move(undos()[name_]);
  undos().erase(name_);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    (*it)();
}

void Transaction::onRollback(const Connection& connection, std::function<void()> undo)
{
  if (isOpen(connection))
    undos()[connection.name()].push_back(std::move(undo));
}

std::map<QString, std::vector<std::function<void()>>>& Transaction::undos()
{
  static std::map<QString, std::vector<std::function<void()>>> pending;
  return pending;
}

void Transaction::commit()
{
  // When COMMIT throws, open_ stays true and the entries stay in place, so the destructor still
  // rolls back and runs the undo actions.
  connection_->session().command(QStringLiteral("COMMIT"));
  open_ = false;
  openOn().erase(name_);
  undos().erase(name_);
}

bool Transaction::isOpen(const Connection& connection)
{
  return openOn().count(connection.name()) > 0;
}

Transaction* Transaction::current(const Connection& connection)
{
  const auto open = openOn().find(connection.name());
  return open == openOn().end() ? nullptr : open->second;
}

std::map<QString, Transaction*>& Transaction::openOn()
{
  static std::map<QString, Transaction*> open;
  return open;
}

} // namespace plat
