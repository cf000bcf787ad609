#pragma once

#include <QString>
#include <QStringList>

// Whether the user may change the database and, when not, why: a sentence for the user.
namespace desk::writeaccess {

// An SQLite database as its connection string names it, seen before it is opened: opened
// read-only, or a file or a folder the user may not write (SQLite writes its journal beside the
// file, so an unwritable folder forbids changes as surely as an unwritable file). Empty when it
// can be written, and for other databases.
QString fileReason(const QString& connectionString);

// An SQLite file that does not exist yet and cannot be made where it is named; empty otherwise.
QString cannotCreate(const QString& connectionString);

// A PostgreSQL database as the server sees this user: a read-only session, or a role that may
// not insert into the tables named that exist. Empty when it can be written,
// and for other databases. Throws plat::DatabaseError when the server cannot be asked.
QString serverReason(const QString& connectionString, const QStringList& tables);

} // namespace desk::writeaccess
