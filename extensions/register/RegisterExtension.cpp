// The daily work around the register: finding an expert, suspending him or marking him
// unavailable. Its tables come through the extension maintenance, its commands through the
// windows' hooks.
#include "experts/RegisterHooks.h"
#include "extensions/Extensions.h"
#include "extensions/register/ExpertSearch.h"
#include "extensions/register/ExpertStatus.h"
#include "extensions/register/NameKeys.h"
#include "extensions/register/SheetExtras.h"
#include "extensions/register/StatusDialog.h"
#include "host/Userforms.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/data/Transaction.h"

#include <QDate>
#include <QWidget>

namespace {

// What the question shows of the expert: his name, and the date he is unavailable until.
struct Shown {
  QString name;
  QDate canAttend;
};

// Reads the expert for the form's tenant. If he is no longer there, his number stands in for the
// name; the deletion is then reported by expertstatus::apply().
Shown shownOf(TUserForm& form, const QString& ident)
{
  plat::Query query(&form);
  query.setObjectName(QStringLiteral("StatusName"));
  query.setConnectionString(form.OnGetConnectionString());
  query.setSql({QStringLiteral("SELECT Name, CanAttend FROM TEN_EXPERT WHERE Inc = ") +
                QString::number(form.OnGetInc()) + QStringLiteral(" AND Ident = :Ident")});
  query.setParam(QStringLiteral("Ident"), ident);
  query.open();
  if (query.isEmpty())
    return {ident, {}};
  return {query.fieldByName(QStringLiteral("Name")).asString(),
          query.fieldByName(QStringLiteral("CanAttend")).asDateTime().date()};
}

// Connects the windows of the register with the search, the name readings and the status changes.
// It holds no data of its own and asks the form for tenant and connection on each call.
class Hooks final : public RegisterHooks {
public:
  Clause searchClause(TUserForm& form, const QString& text) override
  {
    // Checked for each search, so the condition never names a table that is not there.
    const bool withReadings = form.OnTableExists(QLatin1String(namekeys::kTable));
    return expertsearch::clause(form.OnGetDatabaseKind(), form.OnGetInc(), withReadings, text);
  }

  void postNamed(TUserForm& form, plat::DataSet& expert, const std::function<void()>& post) override
  {
    // Wraps the readings and the caller's post in one transaction. namekeys::write() opens none
    // itself and joins the one open on its connection, so the form and the data set need to name
    // the same connection.
    plat::Transaction transaction(plat::Connection::forString(expert.connectionString()));
    // A table the database refused leaves the search to names, numbers and the rest.
    if (form.OnTableExists(QLatin1String(namekeys::kTable)))
      namekeys::write(form.OnGetConnectionString(), form.OnGetInc(),
                      expert.fieldByName(QStringLiteral("Ident")).asString(),
                      expert.fieldByName(QStringLiteral("Name")).asString());
    // Runs after the readings are written. If it throws, the commit is not reached, and the
    // readings do not get ahead of the name.
    post();
    transaction.commit();
  }

  std::unique_ptr<RegisterSheet::Extras> sheetOpened(RegisterSheet& sheet) override
  {
    // The caller owns the extras. They are given this object, a static that lives until the
    // program ends.
    return std::make_unique<SheetExtras>(sheet, *this);
  }

  bool changeStatus(TUserForm& form, QWidget* parent, const QString& ident, Status status) override
  {
    // Checked before the dialog opens, so the user does not fill in a change that could not be
    // recorded.
    if (!form.OnTableExists(QLatin1String(expertstatus::kTable)))
      throw std::runtime_error("记录抽取状态的表 EXT_EXPERT_STATUS 不存在，未修改。请先运行数据表维护。");
    statusdialog::Request request;
    request.owner = parent;
    const Shown shown = shownOf(form, ident);
    request.expert = shown.name + QStringLiteral("（") + ident + QStringLiteral("）");
    request.current = shown.canAttend;
    expertstatus::Change change;
    // Suspend and Resume leave disabledChange at its default of true. Only Unavailable turns it
    // off, which sends apply() to the CanAttend column.
    switch (status) {
    case Status::Suspend:
      request.title = QStringLiteral("暂停抽取");
      change.disabled = true;
      break;
    case Status::Resume:
      request.title = QStringLiteral("恢复抽取");
      change.disabled = false;
      break;
    case Status::Unavailable:
      request.title = QStringLiteral("暂不能出席");
      request.withDate = true;
      change.disabledChange = false;
      break;
    }
    // The question is asked before apply() opens its transaction, so the expert's row is not
    // locked while the user thinks. No answer means cancelled, and nothing is written.
    const std::optional<statusdialog::Answer> answer = statusdialog::ask(request);
    if (!answer)
      return false;
    // When the user chooses to clear the date, canAttend stays empty, and apply() takes that as
    // clearing the column.
    if (request.withDate && !answer->clear)
      change.canAttend = answer->until;
    change.reason = answer->reason;
    expertstatus::apply(form, ident, change);
    return true;
  }

  QString lastChange(TUserForm& form, const QString& ident) override
  {
    // Without the table there is no history, so the answer is empty; changeStatus() treats the
    // same case as an error.
    if (!form.OnTableExists(QLatin1String(expertstatus::kTable)))
      return {};
    return expertstatus::lastChange(form, ident);
  }
};

// Runs for all tenants, as the form supplies only the connection. A failure becomes false instead
// of an exception, and since rebuild() commits at its end, no partial result is committed.
bool rebuildNames(TUserForm& form)
{
  try {
    namekeys::rebuild(form.OnGetConnectionString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Must stand before the installer: objects in one source file are destroyed in reverse order, so
// the pointer is withdrawn while the hooks still exist.
Hooks hooks;

const struct Installer {
  Installer() { RegisterHooks::install(&hooks); }
  ~Installer() { RegisterHooks::install(nullptr); }
} installer;

// Pairs each table's name with the function that gives its CREATE TABLE lines, and adds the
// rebuild of the names.
const ext::Extension registerExtension{
    {},
    {{namekeys::kTable, namekeys::tableLines}, {expertstatus::kTable, expertstatus::tableLines}},
    rebuildNames,
};

// Its construction at program start registers the extension, so it has to follow the object it is
// built from.
const ext::ExtensionRegistration registration(registerExtension);

} // namespace
