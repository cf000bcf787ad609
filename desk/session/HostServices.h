#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace plat {
class DataSet;
class Field;
} // namespace plat

// The services that work on datasets, fields and the database, as the reference host does them.
// The test host calls these same functions, so what the tests prove is what users run.
namespace desk::hostservices {

// Column type names for a field-type code; kind is "SQLITE" or "POSTGRESQL".
QString typeName(const QString& databaseKind, int fieldTypeCode);

// Runs the dataset's statement (opens rows, executes the rest). On failure showError gets the
// refusal's sentence and the database's own message, and the result is false.
bool openDataSet(plat::DataSet* dataSet,
                 const std::function<void(const QString& text, const QString& detail)>& showError);

bool fieldAsBoolean(const plat::Field& field);

bool tableExists(const QString& connectionString, const QString& table);

// The file's bytes into the field of the current record; throws plat::DatabaseError or
// std::runtime_error with a clear text when the file cannot be read.
void loadBlobFromFile(plat::DataSet* dataSet, const QString& field, const QString& fileName);

// The field of the current record into the file, creating its folder (private to the user) when
// missing. False when nothing was written (null field, closed dataset, unwritable place).
bool saveBlobToFile(plat::DataSet* dataSet, const QString& field, const QString& fileName);

} // namespace desk::hostservices
