/*
 * Offers the registered extensions to the host: their menu lines, their table names and one
 * maintenance pass that creates what is not there yet. The host calls UseExtensions first; the
 * other exports then read the extensions' lists. Texts go out through callbacks and are valid only
 * during each call, so the host copies what it keeps.
 */
#include "extensions/ColumnTypes.h"
#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "host/Userforms.h"
#include "module/ModuleExports.h"
#include "module/Schema.h"
#include "platform/data/DataSet.h"

#include <QThread>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct FreeText {
  void operator()(char* text) const { std::free(text); }
};
// A caption the host allocated; released however the call ends.
using HostText = std::unique_ptr<char, FreeText>;

std::string captionOf(TCaptionCallback caption, void* data, const char* key, const char* defaultCaption)
{
  // The text is copied before HostText frees it, and a null answer becomes an empty string.
  const HostText text(caption(data, key, defaultCaption));
  return text ? std::string(text.get()) : std::string();
}

} // namespace

extern "C" {

void UseExtensions()
{
  ext::switchExtensionsOn();
}

// Under the module's own menu, in the same protocol: each item followed by a separator.
void ExtensionInterface(TLineCallback line, void* lineData, TCaptionCallback caption, void* captionData)
{
  const auto items = ext::extensionItems();
  if (items.empty())
    return;
  // Asked once for all items. With the default captions, the statistics item gives
  // "专家库|专家统计=StatisticsForm", then "专家库|-".
  const std::string menu = captionOf(caption, captionData, "Expert", "专家库");
  for (const auto& item : items) {
    const std::string itemLine =
        menu + "|" + captionOf(caption, captionData, item.key, item.defaultCaption) + "=" + item.exportName;
    line(lineData, itemLine.c_str());
    const std::string separatorLine = menu + "|-";
    line(lineData, separatorLine.c_str());
  }
}

void ExtensionTableList(TLineCallback name, void* nameData)
{
  for (const auto& table : ext::extensionTables())
    name(nameData, table.name);
}

// As TableMaintenance runs, one step per extension table and per index; on a database without
// the module's own tables nothing is created and the answer is false.
bool ExtensionMaintenance(TUserForm* form)
{
  const auto tables = ext::extensionTables();
  const QString kind = form->OnGetDatabaseKind();
  const QStringList indexes = indexStatements(kind);
  const auto maintainers = ext::extensionMaintainers();
  const int steps = static_cast<int>(tables.size()) + static_cast<int>(indexes.size()) +
                    static_cast<int>(maintainers.size());
  // A negative value announces the number of steps: 3 tables, 5 indexes and 1 maintainer send -9,
  // then 1 to 9, and 0 at the end.
  form->OnProgress(form, -steps);

  const ext::ColumnTypes types = ext::askColumnTypes(*form);
  auto statement = std::make_unique<plat::Query>(form);
  statement->setConnectionString(form->OnGetConnectionString());
  statement->setParamCheck(false);

  // Once false it stays false: later steps do no work but still report progress, so the count
  // reaches its total.
  bool ok = true;
  for (const QString& table : createdTableNames())
    if (ok && !form->OnTableExists(table))
      ok = false;
  int step = 0;
  for (const auto& table : tables) {
    ++step;
    if (ok && !form->OnTableExists(QLatin1String(table.name))) {
      statement->clearSql();
      for (const auto& line : table.lines(types))
        statement->addSql(line);
      ok = form->OnOpenDataSet(statement.get());
      // Only for a table created just now; one that was there already is left as it is.
      if (ok && table.afterCreate) {
        for (const QString& line : table.afterCreate(kind)) {
          statement->setSql({line});
          if (!(ok = form->OnOpenDataSet(statement.get())))
            break;
        }
      }
    }
    form->OnProgress(form, step);
  }
  for (const QString& index : indexes) {
    ++step;
    if (ok) {
      statement->clearSql();
      statement->addSql(index);
      ok = form->OnOpenDataSet(statement.get());
    }
    form->OnProgress(form, step);
  }
  statement.reset();
  // These come last because they may need the tables made above, as the index on the draw picks
  // does.
  for (const auto maintain : maintainers) {
    ++step;
    if (ok)
      ok = maintain(*form);
    form->OnProgress(form, step);
  }

  QThread::msleep(10);
  form->OnProgress(form, 0);
  return ok;
}

} // extern "C"
