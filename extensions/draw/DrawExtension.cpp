// The kept draw: its record tables, its records window, and the browser's "抽取" through the
// project step and the sealed record.
#include "extensions/ExtensionSwitch.h"
#include "extensions/Extensions.h"
#include "extensions/draw/DrawFlow.h"
#include "extensions/draw/DrawRecord.h"
#include "extensions/draw/DrawRecords.h"
#include "extensions/draw/DrawSchema.h"
#include "extensions/draw/DrawStore.h"
#include "extensions/draw/ReportPreview.h"
#include "host/ModuleExports.h"
#include "platform/data/DatabaseError.h"
#include "query/DrawHooks.h"

namespace {

const ext::Extension drawExtension{
    {{"DrawRecords", "抽取记录", "DrawRecordsForm"}},
    draw::DrawSchema::tables(),
};

const ext::ExtensionRegistration registration(drawExtension);

// Set at load; the browser uses it only once the host has switched the extensions on.
const bool openerSet = [] {
  DrawHooks::setOpener([](TUserForm* opener, const QString& categoryId) {
    // The report is there to print or save the moment the panel is kept.
    const draw::DrawRecord written = draw::DrawFlow::run(opener, categoryId);
    if (written.seq > 0)
      draw::ReportPreview::show(opener, written);
  });
  return true;
}();

} // namespace

extern "C" Q_DECL_EXPORT TUserForm* DrawRecordsForm(QObject* owner)
{
  if (!ext::extensionsOn())
    return nullptr;
  auto* form = plat::create<draw::DrawRecords>(owner);
  form->showForm();
  return form;
}

extern "C" Q_DECL_EXPORT int CheckDraws(TUserForm* form, int seq, const char* hash, TLineCallback line,
                                        void* lineData)
{
  auto say = [&](const QString& text) { line(lineData, text.toUtf8().constData()); };
  if (!ext::extensionsOn() || !form->OnTableExists(QStringLiteral("TEN_DRAW"))) {
    say(QStringLiteral("数据库中没有抽取记录表, 无从校验。"));
    return 2;
  }
  std::optional<draw::DrawStore::Known> known;
  if (seq > 0)
    known = draw::DrawStore::Known{seq, QString::fromUtf8(hash ? hash : "")};
  try {
    const auto result = draw::DrawStore(form->OnGetConnectionString(), form->OnGetInc()).check(known);
    say(result.text);
    return result.ok ? 0 : 1;
  } catch (const plat::DatabaseError& error) {
    say(QStringLiteral("读取抽取记录失败: ") + error.text());
    return 2;
  }
}
