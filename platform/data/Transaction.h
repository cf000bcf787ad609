#pragma once

#include "platform/Export.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace plat {

class Connection;

// A transaction on a shared connection: begun when made, rolled back when left any way but
// through a commit that the database accepted. Datasets on the same connection string write
// inside it.
class PLAT_API Transaction final {
public:
  explicit Transaction(Connection& connection); // throws DatabaseError when it cannot begin
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Throws DatabaseError when the database refuses; the transaction is then rolled back.
  void commit();

  // Whether a transaction is open on the connection: a statement that failed inside one is
  // not run again outside it.
  static bool isOpen(const Connection& connection);
  // The transaction open on the connection, or null: a part that writes inside whatever
  // transaction its caller has open takes it from here.
  static Transaction* current(const Connection& connection);

  // What a rollback of the transaction open on the connection takes back on the client's side
  // (a dataset's posted record, for one); run last first, dropped by a commit.
  static void onRollback(const Connection& connection, std::function<void()> undo);

private:
  static std::map<QString, Transaction*>& openOn(); // by connection name
  static std::map<QString, std::vector<std::function<void()>>>& undos();
  void undo();
  Connection* connection_;
  QString name_; // a rollback finds the database by name, even after the connection was closed
  bool open_ = false;
};

} // namespace plat
