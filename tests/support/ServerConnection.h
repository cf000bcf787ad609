#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QUrl>

// A Qt SQL connection of the caller's own, under name, to one database of the PostgreSQL server
// at address (postgresql://user:password@host:port/...). Not opened yet: the caller sets any
// options first. Its users link Qt SQL themselves.
QSqlDatabase addServerConnection(const QString& name, const QUrl& address, const QString& database);
