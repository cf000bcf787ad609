#pragma once

#include <QStringList>

// The tables the module creates, in the order it creates them.
QStringList createdTableNames();

// The indexes the module's queries rely on, for a database kind as the host names it; each
// statement leaves an index that exists as it is.
QStringList indexStatements(const QString& databaseKind);
