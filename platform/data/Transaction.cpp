#include "platform/data/Transaction.h"

#include "platform/data/Connection.h"
#include "platform/data/sql/SqlSession.h"

#include <QtGlobal>

namespace plat {

Transaction::Transaction(Connection& connection) : connection_(&connection), name_(connection.name())
{
  SqlSession& session = connection.session();
  QSqlDatabase db = session.database();
  if (!db.transaction())
    session.fail(db.lastError());
  open_ = true;
}

Transaction::~Transaction()
{
  if (!open_)
    return;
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
}

} // namespace plat
