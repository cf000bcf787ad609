#include "platform/data/Transaction.h"

#include "platform/data/Connection.h"
#include "platform/data/sql/SqlSession.h"

#include <QtGlobal>

namespace plat {

Transaction::Transaction(Connection& connection) : connection_(&connection), name_(connection.name())
{
  SqlSession& session = connection.session();
  session.database();
  if (const auto refused = connection.dialect().beginWrite(name_))
    session.checkLost(*refused);
  open_ = true;
  openOn().insert(name_);
}

Transaction::~Transaction()
{
  if (!open_)
    return;
  openOn().erase(name_);
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  if (db.isOpen() && !db.rollback())
    qWarning("The transaction could not be rolled back: %s", qPrintable(db.lastError().text()));
}

void Transaction::commit()
{
  SqlSession& session = connection_->session();
  QSqlDatabase db = QSqlDatabase::database(connection_->name(), false);
  if (!db.commit())
    session.fail(db.lastError());
  open_ = false;
  openOn().erase(name_);
}

bool Transaction::isOpen(const Connection& connection)
{
  return openOn().count(connection.name()) > 0;
}

std::set<QString>& Transaction::openOn()
{
  static std::set<QString> names;
  return names;
}

} // namespace plat
