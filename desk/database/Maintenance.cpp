/*
 * Runs a loaded module's own table maintenance on a temporary form and judges the result by
 * looking in the database. The module hands over names through a C callback that appends them to a
 * string list, and these lists drive the checks for missing tables, the index creation and the
 * refresh of statistics. The main tables come first; indexes and extension tables are attempted
 * only once the module reports those complete. Trouble with extensions is kept in two members for
 * the caller to read after the run and does not change its result.
 */
#include "desk/database/Maintenance.h"

#include "desk/database/Database.h"
#include "desk/session/FormServices.h"
#include "desk/session/HostServices.h"
#include "desk/session/HostSession.h"
#include "desk/session/HostUi.h"
#include "desk/session/ModuleLoader.h"
#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DatabaseError.h"
#include "platform/forms/Form.h"

#include <memory>
#include <stdexcept>

namespace desk {

namespace {

void collectName(void* data, const char* text)
{
  // The untyped pointer must be the address of a QStringList, as the callers here pass it; the
  // text is copied, so the module may reuse its buffer.
  static_cast<QStringList*>(data)->append(QString::fromUtf8(text));
}

// For exports the host cannot do without: a missing one throws with the module's path and the
// export's name. Optional exports are looked up directly and tested for null instead.
template <class Fn> Fn required(const ModuleLoader& module, const char* name)
{
  const auto fn = module.function<Fn>(name);
  if (!fn)
    throw std::runtime_error(
        QStringLiteral("模块 %1 没有导出 %2").arg(module.path(), QLatin1String(name)).toStdString());
  return fn;
}

// The module may list a table it does not make (yet): only tables that appear count as made.
QStringList missingTables(const QString& connectionString, QStringList tables)
{
  plat::Connection& connection = plat::Connection::forString(connectionString);
  // The list is a by-value copy, so removing the tables that exist leaves the caller's list whole.
  tables.removeIf([&](const QString& table) { return connection.tableExists(table); });
  return tables;
}

} // namespace

Maintenance::Maintenance(const ModuleLoader& module, HostSession& session, HostUi& ui)
    : module_(module), session_(session), ui_(ui)
{
}

QStringList Maintenance::moduleTables() const
{
  QStringList names;
  required<TModuleTableList>(module_, "ModuleTableList")(&collectName, &names);
  return names;
}

QStringList Maintenance::moduleIndexes() const
{
  QStringList statements;
  // This export is optional: without it the list stays empty and there are no module indexes to
  // create.
  if (const auto list = module_.function<TModuleIndexList>("ModuleIndexList"))
    list(session_.databaseKind().toUtf8().constData(), &collectName, &statements);
  return statements;
}

QString Maintenance::extensionFailureText()
{
  return QStringLiteral("扩展功能所需的数据表没有建立, 这些功能暂不可用; 其他窗口照常使用。");
}

bool Maintenance::maintainWith(TTableMaintenance maintain, QString* refusal)
{
  // The form has no parent, so this pointer alone owns it. It is declared before the guard below
  // and thus destroyed after it, which keeps the guard's sender valid.
  std::unique_ptr<TUserForm> form(plat::create<TUserForm>(nullptr));
  fillFormServices(*form, session_, ui_);
  // Must follow fillFormServices, which sets the same handler: with a refusal string given, a
  // dataset's error detail is stored there instead of being shown to the user. A later error
  // overwrites an earlier one.
  if (refusal)
    form->OnOpenDataSet = [refusal](plat::DataSet* dataSet) {
      return hostservices::openDataSet(
          dataSet, [refusal](const QString&, const QString& detail) { *refusal = detail; });
    };
  // The end of the progress is shown however the run ends, so no dialog is left open.
  struct Done {
    HostUi& ui;
    QObject* sender;
    bool reported = false;
    ~Done()
    {
      if (!reported)
        ui.progress(sender, 0);
    }
  } done{ui_, form.get()};
  const bool complete = maintain(form.get());
  // Reached only when maintain returns, so the guard sends its closing 0 just when an exception
  // leaves this function.
  done.reported = true;
  return complete;
}

bool Maintenance::run()
{
  // Looked up before the results of an earlier run are cleared, so a module lacking the export
  // throws with those still in place.
  const auto maintain = required<TTableMaintenance>(module_, "TableMaintenance");
  extensionsFailed_ = false;
  extensionRefusal_.clear();
  // Taken before the maintenance as the baseline for the statistics check at the end.
  const QStringList missing = missingTables(session_.connectionString(), moduleTables());
  const bool complete = maintainWith(maintain, nullptr);
  if (complete) {
    try {
      Database(session_.connectionString()).createIndexes(moduleIndexes());
    } catch (const plat::DatabaseError&) {
      // Only speed depends on the indexes; a database that refuses them still serves the register.
    }
    const auto extensions = module_.function<TExtensionMaintenance>("ExtensionMaintenance");
    if (module_.extensionsOn() && extensions && !maintainWith(extensions, &extensionRefusal_)) {
      // A refused index costs only speed, as above; a missing table costs the features.
      QStringList tables;
      if (const auto list = module_.function<TExtensionTableList>("ExtensionTableList"))
        list(&collectName, &tables);
      // The extension's own false result is not enough to report failure; one of its listed tables
      // must really be absent. Without a table list nothing counts as missing.
      extensionsFailed_ = !missingTables(session_.connectionString(), tables).isEmpty();
    }
    // Statistics are refreshed only when this run made a table: with 3 missing before and 1 after,
    // 1 < 3 holds; with none missing before, 0 < 0 does not.
    if (missingTables(session_.connectionString(), missing).size() < missing.size())
      Database(session_.connectionString()).updateStatistics(moduleTables());
  }
  return complete;
}

} // namespace desk
