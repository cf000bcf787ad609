#pragma once

#include "platform/Export.h"

#include <QString>

#include <set>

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

private:
  static std::set<QString>& openOn(); // connection names
  Connection* connection_;
  QString name_; // a rollback finds the database by name, even after the connection was closed
  bool open_ = false;
};

} // namespace plat
